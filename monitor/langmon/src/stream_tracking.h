// Packet tracking of the printer stream that passes through the write core:
// which packets the buffer completes and where its pass ends.
#pragma once

#include "win/types.h"

namespace langmon {

// Packet commands the write core acts on.
inline constexpr BYTE kBandHeader = 0x0C;
inline constexpr BYTE kJobStart = 0x11;
inline constexpr BYTE kPageHeader = 0x12;
inline constexpr BYTE kJobEnd = 0x17;
inline constexpr BYTE kPageEnd = 0x18;
inline constexpr BYTE kManualDuplexPause = 0x30;
inline constexpr BYTE kLastPage = 0x31;
inline constexpr BYTE kPageStart = 0x32;

// How many of the buffer's bytes this call passes on. Outside the raster it
// scans for packets (0x0B, length 4..18, byte sum 0) and ends the pass at
// the slot of a band header or page boundary packet; inside it compares
// only the slot starts with the page-end packet. A packet begun at the end
// of one buffer is kept and completed from the next. `completed` tells
// whether a whole packet was recognised; the job state holds the last
// command, the pause flag, the raster and the assembly buffer.
DWORD TrackPackets(const BYTE* buffer, DWORD count, bool& completed);

}  // namespace langmon
