// The arithmetic of shading calibration: robust column levels and gains.
#pragma once

#include <cstdint>
#include <vector>

#include "win/types.h"

namespace rt552c {

// The gain that stands for a factor of 1.
inline constexpr DWORD kUnitGain = 16384;

// The integer mean of the middle third of the levels (sorted ascending,
// positions count / 3 to 2 * count / 3 - 1); 0 for fewer than 3 levels.
// Sorts the levels in place.
WORD TrimmedMean(std::vector<WORD>& levels);

// 16384 x target / white, limited to 16384..65535 (computed in 64 bits).
WORD LimitedGain(std::uint64_t target, WORD white);

// Gain for white levels alone: 0 outside 16384..target, else
// target x 16384 / white rounded to nearest, at most 65535.
WORD WhiteOnlyGain(std::uint64_t target, WORD white);

}  // namespace rt552c
