// The consumer side of a scan: takes the reader's blocks in order and hands
// whole output lines to the caller, replicating, scaling and thresholding
// them as the scan settings ask. A both-sides scan delivers the front's
// lines, then the back's; lines past a side's requested count are dropped.
// Blocks of a later side that arrive before the current side is complete
// (the interleaved layout) are kept aside until their side's turn.
#pragma once

#include <deque>
#include <vector>

#include "image_scalers.h"
#include "scan_reader.h"
#include "scan_settings.h"

namespace rt552c {

class ScanConsumer {
public:
    // Takes the work buffers and prepares the vertical scaler; false when
    // that cannot be done. In batch mode every side is a page of its own:
    // a read ends at the page's end, and NextPage moves on to the next.
    bool Prepare(const ScanSettings& settings, bool batch = false);
    void NextPage();

    // Delivers count / output line size whole lines into buffer (a
    // remainder is ignored). True when all were delivered or the scan (every
    // side) has ended; false when the device failed.
    bool Read(ScanReader& reader, BYTE* buffer, DWORD count);

private:
    // Fetches the next input line of the current side; false at the end.
    enum class Input { Line, SideEnd, End, Failed };
    Input NextInputLine(ScanReader& reader, const BYTE** line);
    void StartSide(DWORD side);
    // Turns one input line into the horizontally scaled line in lineBuffer_.
    void PrepareLine(const BYTE* line);
    void Deliver(BYTE* out, const BYTE* line);

    struct Deferred {
        DWORD side;
        DWORD count;
        DWORD next;
        std::vector<BYTE> lines;
    };

    const ScanSettings* s_ = nullptr;
    std::deque<Deferred> deferred_;
    DWORD inputSeen_ = 0;    // input lines of the current side taken so far
    DWORD pendingSide_ = 0;  // the side a SideEnd moves to
    ScanReader::Block block_;
    bool haveBlock_ = false;
    bool batch_ = false;
    DWORD lineInBlock_ = 0;
    DWORD side_ = 0;
    DWORD delivered_ = 0;   // output lines of the current side
    DWORD feedsLeft_ = 0;   // copies of the prepared line still to feed
    DWORD bytesPerPixel_ = 1;
    DWORD scalerInput_ = 0;
    std::vector<BYTE> lineBuffer_;
    std::vector<BYTE> replicationBuffer_;
    std::vector<BYTE> lineArtBuffer_;
    LineScaler scaler_;
};

}  // namespace rt552c
