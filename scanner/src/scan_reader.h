// The reader thread of a scan and the ring of slots it fills. The ring is a
// whole number of slots, each a whole number of lines; the reader fills
// them in order with one image READ per slot, the consumer takes them in
// the same order and gives each back when it has used it.
//
// The two sides meet on the slots' filled flags under one mutex, with a
// condition variable each way, so no wake-up is lost. The reader's device
// reads end within the transport's own time-out, so stopping always joins
// the thread before the ring can go.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "device_link.h"
#include "win/types.h"

namespace rt552c {

struct RingLayout {
    BYTE* base = nullptr;
    DWORD lineBytes = 0;    // window bytes per line
    DWORD linesPerSlot = 0;
    DWORD slotCount = 0;
    DWORD linesPerSide = 0;  // the window lines of one side
    DWORD sides = 1;         // 2 for a both-sides scan: the front, then the back
    // Both sides in turn, a front block then a back block of the same lines
    // (the device's interleaved layout), instead of one side after the other.
    bool interleaved = false;
    // Batch scans: run by the reader after each page; true to read another
    // page into the ring behind it.
    std::function<bool()> nextPage;
    // Run by the reader as its last act.
    std::function<void()> ended;
    DWORD BlockBytes() const { return linesPerSlot * lineBytes; }
    // The bytes from the base that one page's blocks reach: the whole ring
    // once the page has a block for every slot, otherwise up to the end of
    // its last block.
    std::size_t PageExtent() const;
};

class ScanReader {
public:
    ScanReader(DeviceLink& link, RingLayout layout);
    ~ScanReader();
    ScanReader(const ScanReader&) = delete;
    ScanReader& operator=(const ScanReader&) = delete;

    // Starts the thread; false when it cannot be started.
    bool Start();
    // Asks the reader to end and waits until it has.
    void Stop();

    struct Block {
        const BYTE* data = nullptr;
        DWORD lines = 0;
        DWORD side = 0;  // counts on over the pages of a batch: page x sides + side
    };
    enum class Next { Block, End, Failed };
    // The next filled slot in ring order; waits while the reader may still
    // fill it. End: the reader ended and every block was taken; Failed: it
    // ended on a failed READ.
    Next Take(Block& block);
    // Gives the slot of the last Take back to the reader.
    void Release();

    // A stop was asked for, or the reader has ended.
    bool StopRequested();
    // The link's result of the last image READ (1 for success).
    int LastLinkResult();

private:
    void Run();
    // Reads the sides of one page; false when the reader must end.
    bool ReadPage(DWORD page);
    // Reads lines into the next slot, tagged with the side; false when the
    // reader must end.
    bool ReadBlock(DWORD lines, DWORD side);
    // Waits for the write slot to be free; false when asked to stop.
    bool WaitFree(std::unique_lock<std::mutex>& lock);

    DeviceLink& link_;
    const RingLayout layout_;
    std::mutex mutex_;
    std::condition_variable filledChanged_;  // the reader filled a slot or ended
    std::condition_variable freed_;          // the consumer freed a slot, or stop
    std::vector<BYTE> filled_;
    std::vector<DWORD> slotLines_;
    std::vector<DWORD> slotSide_;
    DWORD writeSlot_ = 0;
    DWORD readSlot_ = 0;
    bool stop_ = false;
    bool ended_ = false;
    int lastLinkResult_ = 1;
    std::thread thread_;
};

}  // namespace rt552c
