// The driver's own realisation of 8 x 8 pattern and hatch brushes at device
// resolution: 32 x 32 patterns (96 x 96 for colour brushes at 1200 dpi),
// most significant bit first, 0 = black, as the band surface draws them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "win/types.h"

namespace render {

inline constexpr int kNoSignature = 7;
inline constexpr int kHatchCount = 6;  // horizontal, vertical, two diagonals, cross, diagonal cross

struct RealizedPattern {
    DWORD width = 32;
    DWORD height = 32;
    int signature = kNoSignature;
    std::array<BYTE, 96 * 12> bits{};  // rows of width / 8 bytes

    bool Pixel(DWORD x, DWORD y) const { return (bits[y * (width / 8) + x / 8] >> (7 - x % 8)) & 1; }
};

// The signature of an 8 x 8 pattern's rows (0, 1, 2, 255-258, or kNoSignature).
int PatternSignature(const std::array<BYTE, 8>& rows);
// The 8 x 8 hatch of index 0-5 (bit 0 = black).
std::array<BYTE, 8> Hatch8(int index);
// The 16 x 16 hatch of index 0-5, row r's pixel 0 in bit 15.
std::array<std::uint16_t, 16> Hatch16(int index);
// The brush halftone thresholds.
int Threshold16(int x, int y);
int Threshold24(int x, int y);
// The grey of a palette entry (red in the lowest byte).
int Grey(ULONG colour);

// A hatch brush (index 0-5) or, for any other index, the 8 x 8 pattern's rows
// (top row first) at 300, 600 or 1200 dpi; with colours {c0 for 0 bits, c1
// for 1 bits}, the pattern is turned into grey halftones.
RealizedPattern RealizePattern(const std::array<BYTE, 8>& rows, ULONG hatch, int dpi,
                               std::optional<std::array<ULONG, 2>> colours);

}  // namespace render
