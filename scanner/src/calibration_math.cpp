/*
 * Reduces a set of samples to one robust level and turns levels into fixed-point gains.
 */
#include "calibration_math.h"

#include <algorithm>

namespace rt552c {

WORD TrimmedMean(std::vector<WORD>& levels) {
    const std::size_t t = levels.size() / 3;
    if (t == 0) return 0;
    std::sort(levels.begin(), levels.end());
    std::uint64_t sum = 0;
    // Seven levels give t = 2, so positions 2 and 3 are averaged.
    for (std::size_t i = t; i < 2 * t; ++i) sum += levels[i];
    return static_cast<WORD>(sum / t);
}

WORD LimitedGain(std::uint64_t target, WORD white) {
    // Avoids dividing by zero.
    if (white == 0) white = 1;
    std::uint64_t g = kUnitGain * target / white;
    return static_cast<WORD>(std::clamp<std::uint64_t>(g, kUnitGain, 65535));
}

WORD WhiteOnlyGain(std::uint64_t target, WORD white) {
    if (white < kUnitGain || white > target) return 0;
    // Adding 0.5 makes the later truncation round to nearest.
    double g = double(target) * kUnitGain / white + 0.5;
    return static_cast<WORD>(std::min(g, 65535.0));
}

}  // namespace rt552c
