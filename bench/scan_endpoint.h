// The scanner endpoint read straight, without the driver library: the SCAN
// command and image READs of whole ring slots on one open handle, as the
// driver's reader thread would ask for them. The benches' measure of what
// the transport itself can carry.
#pragma once

#include <algorithm>
#include <vector>

#include "win/files.h"
#include "win/handles.h"

namespace bench {

// The driver's ring (8 MB in 6 slots) and the link's largest piece of a read.
inline constexpr DWORD kRingBytes = 8388608;
inline constexpr DWORD kRingSlots = 6;
inline constexpr DWORD kReadPiece = 0xF000;

// One command on an open handle: the block, the data phase, the status.
inline bool Exchange(HANDLE h, const BYTE* block, BYTE* data, DWORD length) {
    DWORD done = 0;
    if (!WriteFile(h, block, 10, &done, nullptr) || done != 10) return false;
    DWORD got = 0;
    for (DWORD have = 0; have < length; have += got)
        if (!ReadFile(h, data + have, std::min(kReadPiece, length - have), &got, nullptr) || got == 0) return false;
    BYTE status = 0xFF;
    return ReadFile(h, &status, 1, &got, nullptr) && got == 1 && status == 0;
}

// One page of `lines` lines of `lineBytes` bytes, with the window already
// set: SCAN, then image READs of a ring slot's lines each into `block`.
// Null when the page was read, else what failed.
inline const char* ReadPageStraight(HANDLE h, DWORD lineBytes, DWORD lines, std::vector<BYTE>& block) {
    const DWORD slotLines = std::max<DWORD>(kRingBytes / lineBytes / kRingSlots, 1);
    block.resize(std::size_t{slotLines} * lineBytes);
    const BYTE scan[10] = {0x1B, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    if (!Exchange(h, scan, nullptr, 0)) return "SCAN failed";
    for (DWORD line = 0; line < lines; line += slotLines) {
        const DWORD bytes = std::min(slotLines, lines - line) * lineBytes;
        const BYTE read[10] = {0x28, 0, 0, 0, 0x0A, 0x0D, BYTE(bytes >> 24), BYTE(bytes >> 16), BYTE(bytes >> 8),
                               BYTE(bytes)};
        if (!Exchange(h, read, block.data(), bytes)) return "image READ failed";
    }
    return nullptr;
}

}  // namespace bench
