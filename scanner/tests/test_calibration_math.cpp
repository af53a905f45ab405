// The calibration arithmetic: the trimmed mean and the limits of the gains,
// computed without overflow for large targets.
#include <gtest/gtest.h>

#include <vector>

#include "calibration_math.h"

namespace {

TEST(CalibrationMath, TrimmedMeanAndGainLimits) {
    std::vector<WORD> levels{10, 90, 20, 80, 30, 70};
    EXPECT_EQ(rt552c::TrimmedMean(levels), 50);
    std::vector<WORD> two{5, 9};
    EXPECT_EQ(rt552c::TrimmedMean(two), 0);
    EXPECT_EQ(rt552c::LimitedGain(61440, 30720), 32768);
    EXPECT_EQ(rt552c::LimitedGain(61440, 65535), 16384);
    EXPECT_EQ(rt552c::LimitedGain(61440, 7680), 65535);
    // A target word of 0x1000 (x 256) would overflow 32 bits times 16384.
    EXPECT_EQ(rt552c::LimitedGain(0x1000ull * 256, 60000), 65535);
    EXPECT_EQ(rt552c::LimitedGain(0x0400ull * 256, 65535), 65535);
    EXPECT_EQ(rt552c::WhiteOnlyGain(61440, 30720), 32768);
    EXPECT_EQ(rt552c::WhiteOnlyGain(61440, 16383), 0);
    EXPECT_EQ(rt552c::WhiteOnlyGain(61440, 61441), 0);
}

}  // namespace
