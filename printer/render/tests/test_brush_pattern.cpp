// Pattern and hatch brushes realised at device resolution, and colour
// brushes turned into grey halftones.
#include <gtest/gtest.h>

#include "brush_origin.h"
#include "brush_pattern.h"

namespace {

using render::RealizePattern;
using Rows = std::array<BYTE, 8>;

constexpr Rows kGrey50 = {0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD};
constexpr Rows kSignature0 = {0x77, 0xBB, 0xDD, 0xEE, 0x77, 0xBB, 0xDD, 0xEE};
constexpr Rows kPlain = {0x81, 0x42, 0x24, 0x18, 0x0F, 0xF0, 0x33, 0xCC};
constexpr ULONG kWhite = 0xFFFFFF, kBlack = 0, kBlue = 0xFF0000, kRed = 0x0000FF;

// Reads a line as four bytes, which fits only patterns 32 pixels wide; the 96-pixel halftones are
// compared through Pixel instead.
std::array<BYTE, 4> Row(const render::RealizedPattern& p, int y) {
    return {p.bits[y * 4], p.bits[y * 4 + 1], p.bits[y * 4 + 2], p.bits[y * 4 + 3]};
}

// The high bit is the leftmost pixel and a set bit means white. Both coordinates wrap at 8, so (9,
// 0) in kPlain reads bit 6 of 0x81, which is clear: black.
bool SourceWhite(const Rows& rows, int x, int y) { return (rows[y % 8] >> (7 - x % 8)) & 1; }

TEST(BrushPattern, SignaturesFollowTheTable) {
    const struct {
        Rows rows;
        int signature;
    } cases[] = {{kGrey50, 258},
                 {kSignature0, 0},
                 {{0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE}, 0},
                 {{0xF7, 0xFB, 0xFD, 0xFE, 0x7F, 0xBF, 0xDF, 0xEF}, 1},
                 {{0x7E, 0xAD, 0xDA, 0xE7, 0xE7, 0xDA, 0xAD, 0x7E}, 2},
                 {{0x7F, 0xFF, 0xFF, 0xFF, 0xF7, 0xFF, 0xFF, 0xFF}, 255},
                 {kPlain, render::kNoSignature}};
    for (const auto& c : cases) EXPECT_EQ(render::PatternSignature(c.rows), c.signature) << int(c.rows[0]);
}

TEST(BrushPattern, PatternBrushesScaleWithResolution) {
    for (const int dpi : {300, 600, 1200}) {
        const auto p = RealizePattern(kPlain, 6, dpi, std::nullopt);
        ASSERT_EQ(p.width, 32u);
        ASSERT_EQ(p.height, 32u);
        // Each source pixel becomes a square 1, 2 or 4 device pixels wide, so the 32-pixel cell
        // holds four, two or one repeats across. kPlain has no signature, so it is plainly
        // enlarged even at 1200 dpi.
        const int scale = dpi / 300;
        long wrong = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) wrong += p.Pixel(x, y) != SourceWhite(kPlain, x / scale, y / scale);
        EXPECT_EQ(wrong, 0) << dpi;
    }
}

TEST(BrushPattern, PredefinedPatternsAt1200Dpi) {
    // A pattern with a signature is not enlarged at 1200 dpi: scaling 0x77 by four would give 0F
    // FF 0F FF. Row 0 is black at columns 31, 0 and 1 instead, and row 1 at 0 to 2. The line moves
    // one column right per row, and row 31 (30, 31, 0) meets row 0 without a break.
    const auto zero = RealizePattern(kSignature0, 6, 1200, std::nullopt);
    EXPECT_EQ(Row(zero, 0), (std::array<BYTE, 4>{0x3F, 0xFF, 0xFF, 0xFE}));
    EXPECT_EQ(Row(zero, 1), (std::array<BYTE, 4>{0x1F, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Row(zero, 2), (std::array<BYTE, 4>{0x8F, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Row(zero, 31), (std::array<BYTE, 4>{0x7F, 0xFF, 0xFF, 0xFC}));
    const auto one = RealizePattern({0xF7, 0xFB, 0xFD, 0xFE, 0x7F, 0xBF, 0xDF, 0xEF}, 6, 1200, std::nullopt);
    EXPECT_EQ(Row(one, 0), (std::array<BYTE, 4>{0x7F, 0xFF, 0xFF, 0xFC}));
    EXPECT_EQ(Row(one, 1), (std::array<BYTE, 4>{0xFF, 0xFF, 0xFF, 0xF8}));
    // Two arms close in on the middle: row 0 is black in the two outermost columns on each side,
    // row 7 at 6 to 8 and 23 to 25, row 15 at 14 to 17.
    const auto two = RealizePattern({0x77, 0xAA, 0xDD, 0xAA, 0x77, 0xAA, 0xDD, 0xAA}, 6, 1200, std::nullopt);
    EXPECT_EQ(Row(two, 0), (std::array<BYTE, 4>{0x3F, 0xFF, 0xFF, 0xFC}));
    EXPECT_EQ(Row(two, 7), (std::array<BYTE, 4>{0xFC, 0x7F, 0xFE, 0x3F}));
    EXPECT_EQ(Row(two, 15), (std::array<BYTE, 4>{0xFF, 0xFC, 0x3F, 0xFF}));
}

TEST(BrushPattern, HatchesRepeatAtTheirPeriod) {
    // Cross at 300 dpi: period 8, line in row 4 and column 4.
    const auto cross300 = RealizePattern({}, 4, 300, std::nullopt);
    // Cross at 600 dpi: period 16, row 8 and column 8.
    const auto cross600 = RealizePattern({}, 4, 600, std::nullopt);
    // Forward diagonal at 1200 dpi: the dot of row r at column r mod 16.
    const auto forward = RealizePattern({}, 2, 1200, std::nullopt);
    // Diagonal cross at 300 dpi as its rows give it.
    const auto diag = RealizePattern({}, 5, 300, std::nullopt);
    long wrong = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Pixel is true for white, so a place on a hatch line must read false; hence the outer
            // negation.
            wrong += cross300.Pixel(x, y) != !(y % 8 == 4 || x % 8 == 4);
            wrong += cross600.Pixel(x, y) != !(y % 16 == 8 || x % 16 == 8);
            wrong += forward.Pixel(x, y) != (x % 16 != y % 16);
            wrong += diag.Pixel(x, y) != SourceWhite({0x7E, 0xBD, 0xDB, 0xE7, 0xE7, 0xDB, 0xBD, 0x7E}, x, y);
        }
    EXPECT_EQ(wrong, 0);
    const auto horizontal = RealizePattern({}, 0, 600, std::nullopt);
    EXPECT_EQ(Row(horizontal, 8), (std::array<BYTE, 4>{0, 0, 0, 0}));
    const auto vertical = RealizePattern({}, 1, 300, std::nullopt);
    EXPECT_EQ(Row(vertical, 3), (std::array<BYTE, 4>{0xF7, 0xF7, 0xF7, 0xF7}));
}

TEST(BrushPattern, ColourBrushesBecomeGreyHalftones) {
    EXPECT_EQ(render::Grey(kBlue), 27);
    EXPECT_EQ(render::Grey(kRed), 76);
    EXPECT_EQ(render::Grey(kWhite), 255);
    const struct {
        Rows rows;
        int dpi;
        ULONG c0, c1;
        int grey0, grey1;
        DWORD size;
    } cases[] = {
        // Signature 258 at 600 dpi: blue's grey 27 scaled by 0.7 to 18; white stays 255.
        {kGrey50, 600, kWhite, kBlue, 255, 18, 32},
        // 300 dpi takes no signature: red's grey 76 as it is.
        {kPlain, 300, kRed, kWhite, 76, 255, 32},
        // 1200 dpi with signature 258 keeps the 16 x 16 thresholds.
        {kGrey50, 1200, kBlack, kBlue, 0, 18, 32},
        // Any other signature at 1200 dpi: 96 x 96 with the 24 x 24 thresholds.
        {kPlain, 1200, kRed, kBlue, 76, 27, 96},
    };
    for (const auto& c : cases) {
        // The same brush without colours serves as the mask: its black pixels take the first
        // colour's grey, its white ones the second's.
        const auto plain = RealizePattern(c.rows, 6, c.dpi, std::nullopt);
        const auto p = RealizePattern(c.rows, 6, c.dpi, std::array<ULONG, 2>{c.c0, c.c1});
        ASSERT_EQ(p.width, c.size) << c.dpi;
        ASSERT_EQ(p.height, c.size) << c.dpi;
        long wrong = 0;
        for (DWORD y = 0; y < c.size; ++y)
            for (DWORD x = 0; x < c.size; ++x) {
                const int g = plain.Pixel(x % 32, y % 32) ? c.grey1 : c.grey0;
                // 96 is the smallest size that both the 32-pixel pattern and the 24-pixel
                // thresholds divide, so the larger cell tiles without a seam.
                const int t = c.size == 96 ? render::Threshold24(x % 24, y % 24) : render::Threshold16(x % 16, y % 16);
                // A grey equal to its threshold is white. In the last case pixel (0, 0) is white
                // in the mask, so it takes grey 27, and 27 >= 8 leaves it white.
                wrong += p.Pixel(x, y) != (g >= t);
            }
        EXPECT_EQ(wrong, 0) << c.dpi << " " << c.c1;
    }
}

TEST(BrushPattern, ThresholdMatricesAsStored) {
    EXPECT_EQ(render::Threshold16(0, 0), 28);
    EXPECT_EQ(render::Threshold16(15, 15), 9);
    EXPECT_EQ(render::Threshold24(0, 0), 8);
    EXPECT_EQ(render::Threshold24(23, 11), 19);
    // Rows 12-23: rows 0-11 with their halves exchanged.
    EXPECT_EQ(render::Threshold24(0, 12), 9);
    // Arguments are column, then row. Column 12 of row 12 is column 0 of row 0, the 8 checked
    // above.
    EXPECT_EQ(render::Threshold24(12, 12), 8);
    EXPECT_EQ(render::Threshold24(19, 17), 2);
}

}  // namespace

namespace {

TEST(BrushOrigin, OriginsFollowTheBandOrigin) {
    // The brush origin is the negated remainder and the pattern origin the positive one: 3007 % 16
    // gives -15, while 3007 % 96 gives 31. Without a point only the band origin counts, so 3000 %
    // 16 gives -8.
    render::DeviceRecord r;
    r.ditherWidth = r.ditherHeight = 16;
    r.bandOriginX = 0;
    r.bandOriginY = 3000;
    const POINTL point{5, 7};
    const POINTL brush = render::AdjustBrushOrigin(r, &point);
    EXPECT_EQ(brush.x, -5);
    EXPECT_EQ(brush.y, -((3000 + 7) % 16));
    const POINTL none = render::AdjustBrushOrigin(r, nullptr);
    EXPECT_EQ(none.x, 0);
    EXPECT_EQ(none.y, -(3000 % 16));
    const POINTL pattern = render::AdjustPatternOrigin(r, &point, 96, 96);
    EXPECT_EQ(pattern.x, 5);
    EXPECT_EQ(pattern.y, 3007 % 96);
    // A negative sum still gives a place inside the cell.
    const POINTL back{-3, 0};
    EXPECT_EQ(render::AdjustPatternOrigin(r, &back, 32, 32).x, 29);
}

}  // namespace
