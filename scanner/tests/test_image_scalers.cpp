// The host image operations on small lines: the scalers' fixed-point steps
// and sums (no overflow for large reductions), replication without reading
// past the line, the threshold, and the resolution table's refusals.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "image_scalers.h"
#include "scan_batch.h"
#include "scan_settings.h"

namespace {

using namespace rt552c;
using Line = std::vector<BYTE>;

TEST(ImageScalers, HorizontalKeepsPixelZeroAndUniformLevels) {
    Line in(2400);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = i < 1200 ? 40 : 200;
    Line out(2000);
    ScaleLineHorizontal(out.data(), in.data(), 1, 2000, 2400);
    EXPECT_EQ(out[0], 40);
    EXPECT_EQ(out[500], 40);
    EXPECT_EQ(out[1500], 200);
    EXPECT_EQ(out[1999], 200);
    // Between the two levels only values between them.
    for (BYTE v : out) EXPECT_TRUE(v >= 40 && v <= 200);
}

TEST(ImageScalers, HorizontalColourWalksThreeSamplesFromPixelOne) {
    Line in(6 * 3, 7);
    for (int i = 0; i < 6; ++i) {
        in[3 * i] = BYTE(10 * i);
        in[3 * i + 1] = BYTE(100 + i);
    }
    Line out(3 * 3);
    ScaleLineHorizontal(out.data(), in.data(), 3, 3, 6);
    EXPECT_EQ((Line{out.begin(), out.begin() + 3}), (Line{0, 100, 7}));
    for (int k = 1; k < 3; ++k) EXPECT_EQ(out[3 * k + 2], 7);
}

TEST(ImageScalers, LargeReductionsDoNotOverflow) {
    // 40000 pixels of 255 to 100: 32-bit sums of 1,000,000 x 255 would wrap.
    Line in(40000, 255), out(100, 0);
    ScaleLineHorizontal(out.data(), in.data(), 1, 100, 40000);
    EXPECT_EQ(out, Line(100, 255));
    LineScaler scaler;
    ASSERT_TRUE(scaler.Init(5000, 10, 1));
    Line line{255}, result{0};
    int written = 0;
    for (int i = 0; i < 5000; ++i)
        if (scaler.Feed(result.data(), line.data())) {
            ++written;
            EXPECT_EQ(result[0], 255) << i;
        }
    EXPECT_EQ(written, 10);
}

TEST(ImageScalers, VerticalStepAndFirstLine) {
    LineScaler scaler;
    ASSERT_TRUE(scaler.Init(3004, 3000, 2));
    EXPECT_EQ(scaler.Step(), 999000u);
    Line first{17, 230}, out{0, 0};
    EXPECT_TRUE(scaler.Feed(out.data(), first.data()));
    EXPECT_EQ(out, first);
    int written = 1;
    Line other{100, 100};
    for (int i = 1; i < 3004; ++i) written += scaler.Feed(out.data(), other.data());
    EXPECT_EQ(written, 3000);
    // It only reduces.
    EXPECT_FALSE(scaler.Init(10, 11, 1));
    EXPECT_FALSE(scaler.Init(0, 0, 1));
}

TEST(ImageScalers, ReplicationRepeatsPixelsAndStaysInsideTheLine) {
    Line colour;
    for (int i = 0; i < 100; ++i) colour.insert(colour.end(), {BYTE(i), BYTE(i + 1), BYTE(i + 2)});
    Line out(400 * 3);
    ReplicatePixels(out.data(), colour.data(), 100, 400, 4, 3, false);
    for (int j = 0; j < 400; ++j)
        ASSERT_EQ((Line{out.begin() + 3 * j, out.begin() + 3 * j + 3}), (Line{BYTE(j / 4), BYTE(j / 4 + 1), BYTE(j / 4 + 2)}));
    // Grey is shifted by one input pixel; the last group and the pixels past
    // the whole groups repeat the line's last pixel instead of reading past it.
    Line grey(10);
    std::iota(grey.begin(), grey.end(), BYTE{1});
    Line greyOut(43, 0);
    ReplicatePixels(greyOut.data(), grey.data(), 10, 43, 4, 1, true);
    EXPECT_EQ((Line{greyOut.begin(), greyOut.begin() + 4}), Line(4, 2));
    EXPECT_EQ((Line{greyOut.begin() + 32, greyOut.begin() + 36}), Line(4, 10));
    EXPECT_EQ((Line{greyOut.begin() + 36, greyOut.end()}), Line(7, 10));
}

TEST(ImageScalers, ThresholdMakesDarkSamplesBlackAndDropsPartialBytes) {
    Line in(12);
    const BYTE samples[12] = {0, 126, 127, 255, 10, 200, 126, 127, 0, 0, 0, 0};
    std::copy(samples, samples + 12, in.begin());
    Line out(2, 0xEE);
    ThresholdLine(out.data(), in.data(), 127, 12);
    EXPECT_EQ(out[0], 0xCA);  // 1100 1010
    EXPECT_EQ(out[1], 0xEE);  // pixels 8..11 do not make a byte
}

struct RowCase {
    WORD dpi;
    bool feeder, colour, lowRes;
    BYTE k;
    std::optional<ResolutionChoice> row;
};

TEST(ScanResolutionTable, RowsAndRefusals) {
    const RowCase cases[] = {
        {300, true, true, false, 1, ResolutionChoice{200, 400, 2, 0, false}},
        {1200, true, false, false, 1, ResolutionChoice{200, 1200, 6, 0, false}},
        {600, true, true, false, 1, ResolutionChoice{200, 800, 4, 4, false}},
        {600, false, false, false, 1, ResolutionChoice{600, 600, 1, 0, false}},
        {250, false, false, false, 1, ResolutionChoice{300, 300, 1, 0, true}},
        {120, false, false, false, 1, ResolutionChoice{200, 200, 1, 0, true}},
        {40, false, false, false, 1, ResolutionChoice{100, 100, 1, 0, true}},
        {40, false, false, true, 1, ResolutionChoice{75, 75, 1, 0, true}},
        {1200, false, false, false, 2, ResolutionChoice{600, 1200, 2, 0, false}},
        {0, false, false, false, 1, std::nullopt},
        {1201, true, false, false, 1, std::nullopt},
        {1200, false, false, false, 0, std::nullopt},
        {800, false, true, false, 3, std::nullopt},
    };
    for (const RowCase& c : cases) {
        auto row = ChooseResolution(c.dpi, c.feeder, c.colour, c.lowRes, c.k);
        ASSERT_EQ(row.has_value(), c.row.has_value()) << c.dpi;
        if (!row) continue;
        EXPECT_EQ(row->window, c.row->window) << c.dpi;
        EXPECT_EQ(row->replication, c.row->replication) << c.dpi;
        EXPECT_EQ(row->factor, c.row->factor) << c.dpi;
        EXPECT_EQ(row->extraLines, c.row->extraLines) << c.dpi;
        EXPECT_EQ(row->lowerHalf, c.row->lowerHalf) << c.dpi;
    }
}

}  // namespace

namespace {

TEST(ScanBatchRing, SizedFromMemoryWithACapAndWholeLines) {
    using rt552c::SizeBatchRing;
    // Half of 16 GiB would be 8 GiB: capped at 64 MiB.
    auto big = SizeBatchRing(16ull << 30, 2550, false);
    EXPECT_EQ(big.blockBytes, 0x80000u / 2550 * 2550);
    EXPECT_EQ(big.slotCount, (64u << 20) / big.blockBytes & ~1u);
    EXPECT_EQ(SizeBatchRing(16ull << 30, 100, true).blockBytes, 0x10000u / 100 * 100);
    // A line longer than a block still makes a block of one line.
    EXPECT_EQ(SizeBatchRing(16ull << 30, 600000, false).blockBytes, 600000u);
    // No lines, or too little memory for 6 slots: no ring.
    EXPECT_EQ(SizeBatchRing(16ull << 30, 0, false).slotCount, 0u);
    EXPECT_EQ(SizeBatchRing(4u << 20, 2550, false).slotCount, 0u);
}

}  // namespace
