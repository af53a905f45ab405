// The page bitmap operations at 1, 8 and 24 bits, pixel by pixel against a
// plain per-pixel reference: scaling, the quarter turn, placing with
// clipping on every side, rectangles reaching outside their source, and
// white by each depth's palette.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "imaging/page_ops.h"

namespace {

using namespace plat::imaging;

// A pixel as one number: the bit, the level, or red << 16 | green << 8 | blue.
int Get(const PageImage& image, int x, int y) {
    const BYTE* row = image.Row(y);
    switch (image.BitsPerPixel()) {
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
    case 8: return row[x];
    default: return (row[3 * x] << 16) | (row[3 * x + 1] << 8) | row[3 * x + 2];
    }
}

void Set(PageImage& image, int x, int y, int v) {
    BYTE* row = image.Row(y);
    switch (image.BitsPerPixel()) {
    case 1:
        if (v) row[x / 8] = BYTE(row[x / 8] | (0x80 >> (x % 8)));
        else row[x / 8] = BYTE(row[x / 8] & ~(0x80 >> (x % 8)));
        break;
    case 8: row[x] = BYTE(v); break;
    default: row[3 * x] = BYTE(v >> 16), row[3 * x + 1] = BYTE(v >> 8), row[3 * x + 2] = BYTE(v); break;
    }
}

int White(int bits) { return bits == 1 ? 0 : bits == 8 ? 255 : 0xFFFFFF; }

// A pattern that tells every pixel's position apart (as far as the depth allows).
PageImage Pattern(int bits, int w, int h, int seed = 0) {
    PageImage image;
    EXPECT_TRUE(CreateBitmap(w, h, bits, image));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = bits == 1 ? ((x * 7 + y * 3 + seed) % 5 < 2) : bits == 8 ? (x * 31 + y * 17 + seed) & 0xFF
                                                                           : ((x & 0xFF) << 16) | ((y & 0xFF) << 8) | seed;
            Set(image, x, y, v);
        }
    image.XResolution = 300;
    image.YResolution = 200;
    return image;
}

void ExpectPixels(const PageImage& image, int w, int h, const std::function<int(int, int)>& expected) {
    ASSERT_EQ(image.Width(), w);
    ASSERT_EQ(image.Height(), h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (Get(image, x, y) != expected(x, y)) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << Get(image, x, y) << ", not "
                              << expected(x, y);
                return;
            }
}

class PageOps : public ::testing::TestWithParam<int> {};

TEST_P(PageOps, CreateCopyAndWhiteKeepDepthPaletteAndRows) {
    const int bits = GetParam();
    PageImage image;
    ASSERT_TRUE(CreateBitmap(37, 5, bits, image));
    EXPECT_EQ(image.BytesPerLine() % 4, 0);
    FillWhite(image);
    ExpectPixels(image, 37, 5, [&](int, int) { return White(bits); });

    const PageImage source = Pattern(bits, 37, 9);
    PageImage copy;
    ASSERT_TRUE(CopyBitmap(source, copy));
    EXPECT_EQ(copy.Palette(), source.Palette());
    EXPECT_EQ(copy.XResolution, 300);
    ExpectPixels(copy, 37, 9, [&](int x, int y) { return Get(source, x, y); });

    FillWhiteRect(copy, 30, -2, 20, 5);  // clipped on the right and the top
    ExpectPixels(copy, 37, 9, [&](int x, int y) { return x >= 30 && y < 3 ? White(bits) : Get(source, x, y); });
}

TEST_P(PageOps, ScaleTakesTheNearestPixelDownAndUp) {
    const int bits = GetParam();
    const PageImage source = Pattern(bits, 53, 41);
    for (const auto& [w, h] : {std::pair{25, 19}, std::pair{53, 41}, std::pair{120, 7}, std::pair{1, 90}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        PageImage scaled;
        ASSERT_TRUE(ScaleNearest(source, w, h, scaled));
        EXPECT_EQ(scaled.YResolution, 200);
        ExpectPixels(scaled, w, h, [&](int x, int y) { return Get(source, x * 53 / w, y * 41 / h); });
    }
}

// Every source width from 1 to 100 pixels, shrunk as the two-up and the
// four-up pieces are and to less than a third, kept and stretched: rows are
// gathered in blocks of pixels where they can be, pixel by pixel near the
// row's end. Widths of a multiple of four leave no slack after the last
// row, whose end is the end of the bitmap's memory.
TEST_P(PageOps, ScaleTakesTheNearestPixelAtEveryWidth) {
    const int bits = GetParam();
    for (int w = 1; w <= 100; ++w) {
        const PageImage source = Pattern(bits, w, 2, w);
        for (const int to : {w * 2 / 3, w * 95 / 200, w * 3 / 10, w, 2 * w + 1}) {
            if (to < 1) continue;
            SCOPED_TRACE(std::to_string(w) + " to " + std::to_string(to));
            // A fresh target: its memory ends where its last row does.
            PageImage scaled;
            ASSERT_TRUE(ScaleNearest(source, to, 3, scaled));
            ExpectPixels(scaled, to, 3, [&](int x, int y) { return Get(source, x * w / to, y * 2 / 3); });
        }
    }
}

TEST_P(PageOps, QuarterTurnIsClockwiseWithTheCanvasTurned) {
    const int bits = GetParam();
    // Sizes that leave part tiles and part groups of rows at every edge; the
    // target is reused with another shape.
    PageImage turned;
    for (const auto& [w, h] : {std::pair{70, 45}, std::pair{13, 133}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const PageImage source = Pattern(bits, w, h);
        ASSERT_TRUE(RotateQuarter(source, turned));
        EXPECT_EQ(turned.XResolution, 200);
        EXPECT_EQ(turned.YResolution, 300);
        // The source's top row becomes the right column, read downwards.
        ExpectPixels(turned, h, w, [&](int x, int y) { return Get(source, y, h - 1 - x); });
    }
}

TEST_P(PageOps, ScaleAndTurnMatchesScaleThenTurn) {
    const int bits = GetParam();
    const PageImage source = Pattern(bits, 157, 93, 2);
    // Down and up, a single row or column, more than one tile of columns,
    // and part bands of rows; the target is reused at each new shape.
    PageImage fused;
    for (const auto& [w, h] : {std::pair{105, 66}, std::pair{157, 93}, std::pair{300, 21}, std::pair{1, 77},
                               std::pair{130, 1}, std::pair{64, 8}, std::pair{71, 203}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        PageImage scaled, turned;
        ASSERT_TRUE(ScaleNearest(source, w, h, scaled));
        ASSERT_TRUE(RotateQuarter(scaled, turned));
        ASSERT_TRUE(ScaleAndTurn(source, w, h, fused));
        EXPECT_EQ(fused.XResolution, 200);
        EXPECT_EQ(fused.YResolution, 300);
        EXPECT_EQ(fused.Palette(), turned.Palette());
        ASSERT_EQ(fused.BytesPerLine(), turned.BytesPerLine());
        ExpectPixels(fused, h, w, [&](int x, int y) { return Get(turned, x, y); });
        // Row padding included: the bytes are the same, not only the pixels.
        EXPECT_EQ(std::vector<BYTE>(fused.Bits(), fused.Bits() + fused.Size()),
                  std::vector<BYTE>(turned.Bits(), turned.Bits() + turned.Size()));
    }
}

// Drawn straight onto a bitmap, the scaled (and the scaled and turned)
// piece leaves the same bytes as the piece made first and placed with
// CombineAt: inside, touching each edge, and clipped on each side.
TEST_P(PageOps, ScaledPiecesDrawnOntoASheetMatchThePlacedPiece) {
    const int bits = GetParam();
    const PageImage source = Pattern(bits, 61, 47, 3);
    const PageImage ground = Pattern(bits, 70, 60, 9);
    struct Case {
        int x, y;
    };
    const Case cases[] = {{0, 0}, {5, 3}, {33, 31}, {41, 23}, {-4, 7}, {9, -5}, {50, 40}, {-40, 0}};
    // Scaled pieces of 37 x 29 and 36 x 28 (rows that end in a part group
    // of pixels and rows that do not); turned, 29 x 37 and 28 x 36.
    for (const auto& [w, h] : {std::pair{37, 29}, std::pair{36, 28}})
    for (const bool turn : {false, true}) {
        const int pw = turn ? h : w, ph = turn ? w : h;
        PageImage piece;
        ASSERT_TRUE(turn ? ScaleAndTurn(source, w, h, piece) : ScaleNearest(source, w, h, piece));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(turn ? "turned" : "scaled") + " at " + std::to_string(c.x) + ", " +
                         std::to_string(c.y));
            PageImage placed, drawn;
            ASSERT_TRUE(CopyBitmap(ground, placed));
            ASSERT_TRUE(CopyBitmap(ground, drawn));
            ASSERT_TRUE(CombineAt(placed, piece, c.x, c.y, pw, ph));
            ASSERT_TRUE(turn ? ScaleAndTurnOnto(source, w, h, drawn, c.x, c.y)
                             : ScaleOnto(source, w, h, drawn, c.x, c.y));
            EXPECT_EQ(std::vector<BYTE>(drawn.Bits(), drawn.Bits() + drawn.Size()),
                      std::vector<BYTE>(placed.Bits(), placed.Bits() + placed.Size()));
        }
    }
    PageImage other;
    ASSERT_TRUE(CreateBitmap(70, 60, bits == 8 ? 24 : 8, other));
    EXPECT_FALSE(ScaleOnto(source, 37, 29, other, 0, 0));
    EXPECT_FALSE(ScaleAndTurnOnto(source, 37, 29, other, 0, 0));
}

TEST_P(PageOps, CombineClipsToBothBitmapsOnEverySide) {
    const int bits = GetParam();
    const PageImage piece = Pattern(bits, 23, 17, 1);
    struct Case {
        int x, y, w, h;
    };
    // Inside; over each edge; a rectangle larger than the piece; outside.
    const Case cases[] = {{5, 4, 23, 17},  {-9, 3, 23, 17}, {3, -11, 23, 17}, {30, 25, 23, 17},
                          {-3, -2, 60, 60}, {2, 1, 10, 5},  {50, 3, 23, 17},  {-30, 0, 23, 17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y) + " " + std::to_string(c.w) + " x " +
                     std::to_string(c.h));
        PageImage sheet;
        ASSERT_TRUE(CreateBitmap(41, 33, bits, sheet));
        FillWhite(sheet);
        ASSERT_TRUE(CombineAt(sheet, piece, c.x, c.y, c.w, c.h));
        ExpectPixels(sheet, 41, 33, [&](int x, int y) {
            const int px = x - c.x, py = y - c.y;
            const bool inside = px >= 0 && py >= 0 && px < c.w && py < c.h && px < 23 && py < 17;
            return inside ? Get(piece, px, py) : White(bits);
        });
    }
    PageImage other;
    ASSERT_TRUE(CreateBitmap(4, 4, bits == 8 ? 24 : 8, other));
    PageImage sheet = Pattern(bits, 8, 8);
    EXPECT_FALSE(CombineAt(sheet, other, 0, 0, 4, 4));
}

TEST_P(PageOps, RectangleOutsideItsSourceIsWhite) {
    const int bits = GetParam();
    const PageImage source = Pattern(bits, 29, 21);
    struct Case {
        int left, top, w, h;
    };
    const Case cases[] = {{0, 0, 29, 21}, {3, 5, 10, 7}, {0, 0, 58, 42}, {-4, -6, 20, 20}, {25, 15, 10, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + ", " + std::to_string(c.top));
        PageImage part;
        ASSERT_TRUE(CopyRect(source, c.left, c.top, c.w, c.h, part));
        EXPECT_EQ(part.Palette(), source.Palette());
        ExpectPixels(part, c.w, c.h, [&](int x, int y) {
            const int sx = x + c.left, sy = y + c.top;
            return sx >= 0 && sy >= 0 && sx < 29 && sy < 21 ? Get(source, sx, sy) : White(bits);
        });
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, PageOps, ::testing::Values(1, 8, 24),
                         [](const auto& info) { return std::to_string(info.param) + "bit"; });

TEST(PageOpsWhite, WhiteIsThePalettesWhiteEntry) {
    PageImage inverted;
    // A 1-bit palette with white at index 1: white fills set bits.
    ASSERT_TRUE(CreateBitmap(9, 2, 1, inverted, {{0, 0, 0}, {255, 255, 255}}));
    EXPECT_EQ(WhiteValue(inverted), 1);
    FillWhite(inverted);
    EXPECT_EQ(inverted.Row(1)[0], 0xFF);

    PageImage plain;
    ASSERT_TRUE(CreateBitmap(9, 2, 1, plain, {}, false));
    EXPECT_EQ(WhiteValue(plain), 0);
    PageImage grey;
    ASSERT_TRUE(CreateBitmap(3, 3, 8, grey, {{255, 255, 255}, {0, 0, 0}}));
    EXPECT_EQ(WhiteValue(grey), 0);

    PageImage bad;
    EXPECT_FALSE(CreateBitmap(3, 3, 4, bad));
    EXPECT_FALSE(CreateBitmap(0, 3, 8, bad));
    EXPECT_TRUE(bad.Empty());
}

}  // namespace
