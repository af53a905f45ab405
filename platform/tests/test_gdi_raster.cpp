// The engine's 1-bit raster services against per-pixel truth tables: every
// rop3 at unaligned edges, masks, 1-32-bit sources through the translation,
// pattern brushes with an origin, clip enumeration, paint and lines.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "win/gdi.h"

namespace {

// A 1-bit bitmap the test owns, with a locked surface over it.
struct Bitmap {
    // The surface wraps the vector's own storage, so bits must keep its address and size while the
    // handle lives. Later code refills it only with contents of equal size, which leaves the
    // storage in place.
    Bitmap(LONG w, LONG h, ULONG format = BMF_1BPP, int bpp = 1) : width(w), height(h), bpp(bpp) {
        // Rows are padded to whole 32-bit words: 100 pixels at 1 bit give (100 + 31) / 32 = 4
        // words, or 16 bytes; 40 pixels at 24 bits give 30 words, or 120 bytes.
        stride = ((w * bpp + 31) / 32) * 4;
        bits.assign(static_cast<size_t>(stride) * static_cast<size_t>(h), 0);
        handle = reinterpret_cast<HSURF>(EngCreateBitmap({w, h}, stride, format, BMF_TOPDOWN, bits.data()));
        so = EngLockSurface(handle);
    }
    ~Bitmap() {
        // The lock goes before the surface it was taken on.
        EngUnlockSurface(so);
        EngDeleteSurface(handle);
    }
    // The leftmost pixel is the top bit of its byte: x = 10 reads byte 1, shifted right by 5.
    // Holds for 1-bit bitmaps only, and the coordinates are not range-checked.
    int Get(LONG x, LONG y) const { return (bits[static_cast<size_t>(y * stride + x / 8)] >> (7 - x % 8)) & 1; }
    void Set(LONG x, LONG y, int v) {
        BYTE& b = bits[static_cast<size_t>(y * stride + x / 8)];
        b = static_cast<BYTE>(v ? b | (0x80 >> (x % 8)) : b & ~(0x80 >> (x % 8)));
    }
    void Randomize(std::mt19937& rng) {
        for (BYTE& b : bits) b = static_cast<BYTE>(rng());
    }
    LONG width, height, stride;
    int bpp;
    std::vector<BYTE> bits;
    HSURF handle = nullptr;
    SURFOBJ* so = nullptr;
};

// A rop3 code is its own truth table, indexed by pattern, source and destination as a three-bit
// number. For 0xCC with p = 0, s = 1, d = 0 the index is 2 and bit 2 is set, so the result is the
// source.
int RopBit(BYTE rop, int p, int s, int d) { return (rop >> (p << 2 | s << 1 | d)) & 1; }

// The % operator keeps the sign of the dividend, so left of or above the brush origin it would
// give a negative index. Mod(-4, 8) is 4.
LONG Mod(LONG a, LONG n) { return ((a % n) + n) % n; }

struct Pattern8 {
    BYTE rows[8][4] = {};  // 8 x 8, rows padded to 32 bits
    // Takes coordinates already reduced to 0..7; the caller wraps them with Mod.
    int Get(LONG x, LONG y) const { return (rows[y][0] >> (7 - x)) & 1; }
};

class GdiRaster : public ::testing::Test {
protected:
    // The seed is fixed and gtest builds a new fixture for each test, so every test sees the same
    // data on every run, whatever ran before it.
    std::mt19937 rng{1234};
};

TEST_F(GdiRaster, EveryRop3MatchesItsTruthTableAtUnalignedEdges) {
    Bitmap target(100, 7), source(90, 9), before(100, 7);
    Pattern8 pat;
    for (auto& r : pat.rows) r[0] = static_cast<BYTE>(rng());
    plat::BrushPattern shape{8, 8, &pat.rows[0][0]};
    BRUSHOBJ* brush = plat::CreatePatternBrushObject(shape, 6, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(brush, nullptr);
    // The origin lies inside the rectangle's row range, so rows 1 to 4 are above it and wrap
    // backwards: row 1 uses pattern row Mod(1 - 5, 8) = 4.
    const POINTL origin{3, 5};
    const POINTL sp{5, 2};
    // Both edges fall inside a byte (3 and 75 are each 3 past a multiple of 8), while the source
    // starts at bit 5. The blit must therefore shift the source and keep the neighbouring bits of
    // its first and last bytes. The 72 columns read end at source column 76, within its 90.
    RECTL rect{3, 1, 75, 6};
    for (int rop = 0; rop < 256; ++rop) {
        target.Randomize(rng);
        source.Randomize(rng);
        // The rop may depend on the old destination, which the blit overwrites, so the expected
        // value is worked out from this copy.
        before.bits = target.bits;
        // Multiplying by 0x101 puts the same rop in both bytes, as 0xCC becomes 0xCCCC. Foreground
        // and background then agree and no mask is needed.
        ASSERT_TRUE(EngBitBlt(target.so, source.so, nullptr, nullptr, nullptr, &rect, const_cast<POINTL*>(&sp),
                              nullptr, brush, const_cast<POINTL*>(&origin), static_cast<ROP4>(rop * 0x101)));
        // The whole target is checked, not only the rectangle, so a write that spills over an edge
        // is caught as well.
        for (LONG y = 0; y < target.height; ++y)
            for (LONG x = 0; x < target.width; ++x) {
                const int d = before.Get(x, y);
                int want = d;
                if (x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom) {
                    const int s = source.Get(x - rect.left + sp.x, y - rect.top + sp.y);
                    const int p = pat.Get(Mod(x - origin.x, 8), Mod(y - origin.y, 8));
                    want = RopBit(static_cast<BYTE>(rop), p, s, d);
                }
                ASSERT_EQ(target.Get(x, y), want) << "rop " << rop << " at " << x << "," << y;
            }
    }
    plat::DeleteBrushObject(brush);
}

TEST_F(GdiRaster, MaskChoosesForegroundAndBackgroundRops) {
    // The mask is larger than the target because it is read from an offset: 54 columns from 13 and
    // 5 rows from 2 reach column 66 and row 6.
    Bitmap target(70, 5), source(70, 5), mask(80, 8), before(70, 5);
    target.Randomize(rng);
    source.Randomize(rng);
    mask.Randomize(rng);
    before.bits = target.bits;
    BRUSHOBJ* black = plat::CreateSolidBrushObject(0);
    RECTL rect{7, 0, 61, 5};
    POINTL sp{0, 0}, mp{13, 2};
    // Where the mask is 1: source copy; where 0: the pattern (black).
    ASSERT_TRUE(EngBitBlt(target.so, source.so, mask.so, nullptr, nullptr, &rect, &sp, &mp, black, nullptr, 0xF0CC));
    for (LONG y = 0; y < 5; ++y)
        for (LONG x = 0; x < 70; ++x) {
            int want = before.Get(x, y);
            if (x >= 7 && x < 61) {
                // Mask coordinates start at mp for the rectangle's top-left corner: target pixel
                // (7, 0) is governed by mask pixel (13, 2). The low rop byte 0xCC applies where
                // the mask is 1, the high byte 0xF0 where it is 0.
                const int m = mask.Get(x - 7 + 13, y + 2);
                want = m ? source.Get(x - 7, y) : 0;
            }
            ASSERT_EQ(target.Get(x, y), want) << x << "," << y;
        }
    // A mask rop without a mask fails.
    EXPECT_FALSE(EngBitBlt(target.so, source.so, nullptr, nullptr, nullptr, &rect, &sp, nullptr, black, nullptr, 0xF0CC));
    plat::DeleteBrushObject(black);
}

// Sources of every depth go through the translation to black or white.
TEST_F(GdiRaster, ColourSourcesTranslateToBlackAndWhite) {
    struct Case {
        ULONG format;
        int bpp;
    };
    // Red is in the low byte and blue in the third. The grey weights 77, 151 and 28 add up to 256,
    // so white stays 255 after the shift by 8, and red gives 77 * 255 >> 8 = 76, which falls on
    // the black side of 128.
    const ULONG palette[4] = {0x000000, 0xFFFFFF, 0x0000FF /* red: grey 76 */, 0x00FFFF /* yellow: 225 */};
    for (const Case c : {Case{BMF_1BPP, 1}, Case{BMF_4BPP, 4}, Case{BMF_8BPP, 8}, Case{BMF_16BPP, 16},
                         Case{BMF_24BPP, 24}, Case{BMF_32BPP, 32}}) {
        SCOPED_TRACE(c.bpp);
        // The source starts zeroed, which lets the 1-bit and 4-bit cases build their shared bytes
        // by OR.
        Bitmap target(64, 3), source(40, 3, c.format, c.bpp);
        std::vector<int> want(40 * 3);
        for (LONG y = 0; y < 3; ++y)
            for (LONG x = 0; x < 40; ++x) {
                BYTE* row = source.bits.data() + y * source.stride;
                const ULONG v = rng();
                int grey = 0;
                switch (c.bpp) {
                case 1: row[x / 8] = static_cast<BYTE>(row[x / 8] | ((v & 1) << (7 - x % 8))); grey = (v & 1) ? 255 : 0; break;
                // Two pixels share a byte, the even x in the high nibble. Indices stay within 0..3
                // so that the four-entry table covers them.
                case 4: row[x / 2] = static_cast<BYTE>(row[x / 2] | ((v & 3) << (x % 2 ? 0 : 4)));
                    grey = (77 * (palette[v & 3] & 0xFF) + 151 * ((palette[v & 3] >> 8) & 0xFF) + 28 * (palette[v & 3] >> 16)) >> 8;
                    break;
                case 8: row[x] = static_cast<BYTE>(v & 3);
                    grey = (77 * (palette[v & 3] & 0xFF) + 151 * ((palette[v & 3] >> 8) & 0xFF) + 28 * (palette[v & 3] >> 16)) >> 8;
                    break;
                case 16: {
                    // Five bits per channel, stored low byte first with blue in bits 0-4, green in
                    // 5-9 and red in 10-14. Green straddles the two bytes; blue has no part in the
                    // high one.
                    const ULONG r = v & 31, g = (v >> 5) & 31, b = (v >> 10) & 31;
                    row[2 * x] = static_cast<BYTE>((g << 5 | b) & 0xFF);
                    row[2 * x + 1] = static_cast<BYTE>((r << 10 | g << 5) >> 8);
                    // Channels are widened from 0..31 to 0..255 with integer division before
                    // weighting. An even grey of 15 becomes 123 and turns black, one of 16 becomes
                    // 131 and turns white.
                    grey = static_cast<int>((77 * (r * 255 / 31) + 151 * (g * 255 / 31) + 28 * (b * 255 / 31)) >> 8);
                    break;
                }
                default: {
                    // Three or four bytes per pixel in blue, green, red order; at 32 bits the
                    // fourth byte stays zero.
                    const int k = c.bpp / 8;
                    const BYTE b = static_cast<BYTE>(v), g = static_cast<BYTE>(v >> 8), r = static_cast<BYTE>(v >> 16);
                    row[k * x] = b;
                    row[k * x + 1] = g;
                    row[k * x + 2] = r;
                    grey = (77 * r + 151 * g + 28 * b) >> 8;
                }
                }
                want[static_cast<size_t>(y * 40 + x)] = grey >= 128 ? 1 : 0;
            }
        // Indexed sources need a table with an entry for each index used. Deeper ones carry their
        // colour in the pixel and pass none.
        XLATEOBJ* xlate = c.bpp <= 8 ? plat::CreateXlateToMono(palette, c.bpp == 1 ? 2 : 4) : plat::CreateXlateToMono(nullptr, 0);
        // The target starts at bit 3 of a byte while the source starts at bit 0, so converted
        // pixels also have to be shifted into place.
        RECTL rect{11, 0, 51, 3};
        POINTL sp{0, 0};
        ASSERT_TRUE(EngCopyBits(target.so, source.so, nullptr, xlate, &rect, &sp));
        for (LONG y = 0; y < 3; ++y)
            for (LONG x = 0; x < 40; ++x) ASSERT_EQ(target.Get(x + 11, y), want[static_cast<size_t>(y * 40 + x)]) << x;
        plat::DeleteXlate(xlate);
    }
}

TEST_F(GdiRaster, ComplexClipsAreEnumeratedAndLimitTheBlit) {
    CLIPOBJ* clip = EngCreateClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->iDComplexity, DC_TRIVIAL);
    const ULONG trivialUniq = clip->iUniq;
    const RECTL rects[3] = {{0, 0, 10, 2}, {40, 1, 45, 4}, {60, 3, 99, 5}};
    plat::SetClipRects(clip, rects, 3);
    EXPECT_EQ(clip->iDComplexity, DC_COMPLEX);
    // A changed clip must carry a new iUniq, or code that caches by that value would go on using
    // the old region.
    EXPECT_NE(clip->iUniq, trivialUniq);
    EXPECT_EQ(clip->rclBounds.left, 0);
    EXPECT_EQ(clip->rclBounds.right, 99);
    EXPECT_EQ(clip->rclBounds.bottom, 5);

    EXPECT_EQ(CLIPOBJ_cEnumStart(clip, TRUE, CT_RECTANGLES, CD_ANY, 0), 3u);
    // With a limit of 2 the count of 3 can't be reported, and the call answers 0xFFFFFFFF instead.
    EXPECT_EQ(CLIPOBJ_cEnumStart(clip, TRUE, CT_RECTANGLES, CD_ANY, 2), 0xFFFFFFFFu);
    // The count is followed directly by the rectangles, as CLIPOBJ_bEnum fills it. Room for two
    // forces the three rectangles to arrive in two calls.
    struct {
        ULONG c;
        RECTL arcl[2];
    } buffer{};
    std::vector<RECTL> seen;
    // Starts the enumeration afresh before the first rectangles are fetched.
    CLIPOBJ_cEnumStart(clip, TRUE, CT_RECTANGLES, CD_ANY, 0);
    BOOL more = TRUE;
    while (more) {
        more = CLIPOBJ_bEnum(clip, sizeof buffer, reinterpret_cast<ULONG*>(&buffer));
        // The rectangles are taken before the loop looks at more, because the call that returns
        // FALSE still delivers the last ones.
        for (ULONG i = 0; i < buffer.c; ++i) seen.push_back(buffer.arcl[i]);
    }
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].left, 60);

    Bitmap target(100, 6);
    // With the target all white and a black fill, every 0 afterwards marks a pixel the blit wrote.
    target.bits.assign(target.bits.size(), 0xFF);
    BRUSHOBJ* black = plat::CreateSolidBrushObject(0);
    RECTL all{0, 0, 100, 6};
    ASSERT_TRUE(EngBitBlt(target.so, nullptr, nullptr, clip, nullptr, &all, nullptr, nullptr, black, nullptr, 0xF0F0));
    for (LONG y = 0; y < 6; ++y)
        for (LONG x = 0; x < 100; ++x) {
            bool inside = false;
            // The right and bottom edges are exclusive, so the rectangle ending at 10 covers
            // columns 0 to 9.
            for (const RECTL& r : rects) inside |= x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            ASSERT_EQ(target.Get(x, y), inside ? 0 : 1) << x << "," << y;
        }
    // A rectangle clip enumerates as one rectangle.
    const RECTL one{5, 5, 6, 6};
    plat::SetClipRects(clip, &one, 1);
    EXPECT_EQ(clip->iDComplexity, DC_RECT);
    EXPECT_EQ(CLIPOBJ_cEnumStart(clip, TRUE, CT_RECTANGLES, CD_ANY, 0), 1u);
    // FALSE means that nothing is left after this call, not that it returned nothing: the count
    // below is 1.
    EXPECT_FALSE(CLIPOBJ_bEnum(clip, sizeof buffer, reinterpret_cast<ULONG*>(&buffer)));
    EXPECT_EQ(buffer.c, 1u);
    EXPECT_EQ(buffer.arcl[0].left, 5);
    plat::DeleteBrushObject(black);
    EngDeleteClip(clip);
}

TEST_F(GdiRaster, BlitWithinOneBitmapReadsTheSourceAsItWas) {
    Bitmap b(64, 8);
    b.Randomize(rng);
    // Source and destination share these bytes, so the expected values need a copy taken before
    // the call.
    const std::vector<BYTE> before = b.bits;
    RECTL rect{3, 2, 50, 8};
    // The copy moves pixels 3 right and 2 down over themselves. Pixel (6, 4) takes its value from
    // (3, 2), which is itself written, so a plain top-to-bottom copy would read changed data.
    POINTL sp{0, 0};
    ASSERT_TRUE(EngCopyBits(b.so, b.so, nullptr, nullptr, &rect, &sp));
    for (LONG y = 2; y < 8; ++y)
        for (LONG x = 3; x < 50; ++x)
            ASSERT_EQ(b.Get(x, y), (before[static_cast<size_t>((y - 2) * b.stride + (x - 3) / 8)] >> (7 - (x - 3) % 8)) & 1);
}

TEST_F(GdiRaster, PaintAppliesTheMixInsideTheClip) {
    Bitmap target(48, 4);
    target.Randomize(rng);
    const Bitmap* t = &target;
    std::vector<BYTE> before = t->bits;
    CLIPOBJ* clip = EngCreateClip();
    const RECTL r{5, 1, 37, 3};
    plat::SetClipRects(clip, &r, 1);
    BRUSHOBJ* white = plat::CreateSolidBrushObject(1);
    // A MIX holds the foreground mix in its low byte and the background mix in the next; both are
    // set alike here. R2_NOT inverts the destination and ignores the brush colour.
    ASSERT_TRUE(EngPaint(target.so, clip, white, nullptr, R2_NOT | R2_NOT << 8));
    for (LONG y = 0; y < 4; ++y)
        for (LONG x = 0; x < 48; ++x) {
            const int d = (before[static_cast<size_t>(y * target.stride + x / 8)] >> (7 - x % 8)) & 1;
            const bool inside = x >= 5 && x < 37 && y >= 1 && y < 3;
            ASSERT_EQ(target.Get(x, y), inside ? 1 - d : d);
        }
    ASSERT_TRUE(EngPaint(target.so, clip, white, nullptr, R2_COPYPEN | R2_COPYPEN << 8));
    // These are the first and last pixels of the clip rectangle, whose right and bottom edges 37
    // and 3 are exclusive.
    EXPECT_EQ(target.Get(5, 1), 1);
    EXPECT_EQ(target.Get(36, 2), 1);
    plat::DeleteBrushObject(white);
    EngDeleteClip(clip);
}

TEST_F(GdiRaster, LinesLeaveOutTheirLastPixelAndKeepToTheClip) {
    Bitmap target(40, 20);
    target.bits.assign(target.bits.size(), 0xFF);
    BRUSHOBJ* black = plat::CreateSolidBrushObject(0);
    ASSERT_TRUE(EngLineTo(target.so, nullptr, black, 2, 3, 12, 3, nullptr, R2_COPYPEN));
    // The whole row is compared, so pixels 2 to 11 must be black and the end point 12 must not be.
    for (LONG x = 0; x < 40; ++x) EXPECT_EQ(target.Get(x, 3), x >= 2 && x < 12 ? 0 : 1) << x;
    ASSERT_TRUE(EngLineTo(target.so, nullptr, black, 5, 5, 5, 15, nullptr, R2_COPYPEN));
    EXPECT_EQ(target.Get(5, 14), 0);
    EXPECT_EQ(target.Get(5, 15), 1);
    // A diagonal reaches every row once, last pixel left out.
    ASSERT_TRUE(EngLineTo(target.so, nullptr, black, 20, 0, 30, 10, nullptr, R2_COPYPEN));
    for (LONG i = 0; i < 10; ++i) EXPECT_EQ(target.Get(20 + i, i), 0);
    EXPECT_EQ(target.Get(30, 10), 1);
    // Clipped: only the part inside the rectangle is drawn.
    CLIPOBJ* clip = EngCreateClip();
    // The clip ends at column 10, so of a line running to column 39 only pixels 0 to 9 may appear.
    const RECTL r{0, 17, 10, 20};
    plat::SetClipRects(clip, &r, 1);
    ASSERT_TRUE(EngLineTo(target.so, clip, black, 0, 18, 39, 18, nullptr, R2_COPYPEN));
    EXPECT_EQ(target.Get(9, 18), 0);
    EXPECT_EQ(target.Get(10, 18), 1);
    // Off the surface: nothing drawn, no fault.
    ASSERT_TRUE(EngLineTo(target.so, nullptr, black, -50, -50, 100, 100, nullptr, R2_COPYPEN));
    EngDeleteClip(clip);
    plat::DeleteBrushObject(black);
}

TEST_F(GdiRaster, BrushRealisationIsAskedOnceAndARefusalLeavesTheEngine) {
    // The callback is a plain function pointer and its lambda can't capture, so the counter and
    // the answer are static. They are reset below because statics outlive a single run of the
    // test.
    static int calls;
    static BOOL answer;
    calls = 0;
    answer = FALSE;
    auto realize = [](BRUSHOBJ* b, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) -> BOOL {
        ++calls;
        // The realised brush is the memory allocated here; BRUSHOBJ_pvGetRbrush hands it out once
        // the callback returns TRUE.
        if (answer) BRUSHOBJ_pvAllocRbrush(b, 64);
        return answer;
    };
    BYTE rows[8 * 4] = {0xAA, 0, 0, 0};
    plat::BrushPattern shape{8, 8, rows};
    BRUSHOBJ* refused = plat::CreatePatternBrushObject(shape, 6, nullptr, nullptr, nullptr, realize);
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(refused), nullptr);
    // The refusal is remembered: asking again gives null without a second callback, and the engine
    // can still read the 8-wide pattern from the brush.
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(refused), nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(plat::EnginePatternOf(refused).width, 8);
    answer = TRUE;
    // A new brush is needed, since the first one keeps its refusal even though the answer has
    // changed.
    BRUSHOBJ* taken = plat::CreatePatternBrushObject(shape, 6, nullptr, nullptr, nullptr, realize);
    void* rb = BRUSHOBJ_pvGetRbrush(taken);
    EXPECT_NE(rb, nullptr);
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(taken), rb);
    // One call for each of the two pattern brushes; the repeated request returned the same pointer
    // without asking.
    EXPECT_EQ(calls, 2);
    BRUSHOBJ* solid = plat::CreateSolidBrushObject(1);
    // A solid brush was given no callback, so there is nothing to realise.
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(solid), nullptr);
    plat::DeleteBrushObject(refused);
    plat::DeleteBrushObject(taken);
    plat::DeleteBrushObject(solid);
}

}  // namespace
