// Batch scanning from the feeder: the reader thread goes on with the next
// sheet by itself while the feeder has paper, and the caller's StopScan of
// each page ends only that page. The window and tone tables are kept so
// that they can be sent again before each further sheet when the device
// does not keep them itself.
#pragma once

#include <array>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "win/types.h"

namespace rt552c {

// The batch ring is sized from memory but never above this, and its blocks
// are whole lines of at most 64 KiB (line art, halftone) or 512 KiB.
inline constexpr DWORD kBatchRingCap = 64u * 1024 * 1024;
inline constexpr DWORD kBatchMinSlots = 6;

struct BatchRingSize {
    DWORD blockBytes = 0;
    DWORD slotCount = 0;
};

// The block and slot count for a batch ring: memory / 2 (at most the cap)
// in blocks of whole lines, an even slot count of at least 6. Zero slots
// when no such ring fits.
BatchRingSize SizeBatchRing(std::uint64_t physicalMemory, DWORD lineBytes, bool oneBitImage);

// What SET WINDOW and the tone tables leave for a batch, and the page
// counts the reader and the caller meet on.
class BatchState {
public:
    // Decided at each successful SET WINDOW.
    bool enabled = false;
    std::vector<BYTE> windowCommand;
    std::vector<BYTE> windowData;
    struct ToneTable {
        WORD qualifier;
        std::vector<BYTE> bytes;
    };
    std::map<BYTE, ToneTable> toneTables;  // by channel

    // A scan's pages: the reader announces each page it starts, the caller
    // consumes each page it has read.
    void Begin(DWORD firstPages);
    void Announce(DWORD pages);
    void LoopEnded();
    // Counts a consumed page. False when that was the last page of the
    // batch: every announced page is consumed and the reader has ended.
    bool ConsumePage();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    DWORD announced_ = 0;
    DWORD consumed_ = 0;
    bool loopEnded_ = false;
};

}  // namespace rt552c
