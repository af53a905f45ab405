// Each byte with its bit order reversed: the engine's 1-bit pixels run from
// the most significant bit of a byte, cairo's A1 pixels (on this
// little-endian machine) and packed threshold masks from the least.
#pragma once

#include <array>

#include "win/types.h"

namespace plat {

constexpr std::array<BYTE, 256> MakeBitReversed() {
    std::array<BYTE, 256> t{};
    for (int i = 0; i < 256; ++i) {
        int r = 0;
        for (int b = 0; b < 8; ++b)
            if (i & (1 << b)) r |= 0x80 >> b;
        t[static_cast<size_t>(i)] = static_cast<BYTE>(r);
    }
    return t;
}

inline constexpr std::array<BYTE, 256> kBitReversed = MakeBitReversed();

}  // namespace plat
