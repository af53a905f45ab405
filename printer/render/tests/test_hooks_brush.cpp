// The driver's brushes: DrvRealizeBrush against the realisation tables for
// hatches and patterns at each resolution, its refusals and colouring, and
// DrvBitBlt's pattern path against the engine's own blit of the same
// realised pattern, with the clip cache enumerated once per clip.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "brush_origin.h"
#include "brush_pattern.h"
#include "hooks_brush.h"
#include "hooks_draw.h"
#include "page_entries.h"
#include "render_job_fixture.h"

namespace {

// An 8 x 8 one-bit pattern bitmap, top-down or bottom-up.
struct PatternSurface {
    // Rows are padded to 4 bytes: 16 one-bit pixels take (16 + 31) / 32 * 4 = 4 bytes. Formats
    // other than BMF_1BPP are sized at 4 bits a pixel, so only BMF_4BPP fits the second formula.
    PatternSurface(const std::array<BYTE, 8>& rows, bool topDown, LONG width = 8, LONG height = 8,
                   ULONG format = BMF_1BPP) {
        const LONG stride = format == BMF_1BPP ? (width + 31) / 32 * 4 : (width * 4 + 31) / 32 * 4;
        bits.assign(static_cast<size_t>(stride * height), 0);
        for (LONG y = 0; y < height; ++y) {
            const LONG at = topDown ? y : height - 1 - y;  // memory row of top row y
            // Only the first byte of a row is filled, and the eight rows repeat when the bitmap is
            // taller; pixels from column 8 on stay 0.
            bits[static_cast<size_t>(at * stride)] = rows[static_cast<size_t>(y % 8)];
        }
        // The bitmap is made over the vector's own memory, so bits must be neither resized nor
        // freed while the surface exists.
        handle = reinterpret_cast<HSURF>(EngCreateBitmap({width, height}, stride, format, topDown ? BMF_TOPDOWN : 0,
                                                         bits.data()));
        so = EngLockSurface(handle);
    }
    ~PatternSurface() {
        EngUnlockSurface(so);
        EngDeleteSurface(handle);
    }
    std::vector<BYTE> bits;
    HSURF handle = nullptr;
    SURFOBJ* so = nullptr;
};

// A two-entry colour translation that lives as long as the object: c0 is the colour of the
// pattern's 0 bits, c1 that of its 1 bits.
struct Xlate {
    Xlate(ULONG c0, ULONG c1) {
        const ULONG palette[2] = {c0, c1};
        obj = plat::CreateXlateToMono(palette, 2);
    }
    ~Xlate() { plat::DeleteXlate(obj); }
    XLATEOBJ* obj = nullptr;
};

// Gives the tests a device record at a chosen resolution and band position, and brushes to realise
// on it. Realize calls the hook directly, while DriverBrush further down lets the engine make the
// call.
class HooksBrushTest : public rendertest::SurfaceJobFixture {
protected:
    render::DeviceRecord& Make(int dpi, LONG bandY = 0) {
        // Tests call Make once for each resolution, so the previous job and its surface are let go
        // before the next is built.
        Release();
        auto& r = Build(Settings([dpi](render::SettingsRecord& s) { s.dm.dmPrintQuality = static_cast<SHORT>(dpi); }));
        r.flags &= ~render::kFlagOneBand;
        r.bandOriginY = bandY;
        surface_ = EngLockSurface(r.deviceSurface);
        EXPECT_NE(surface_, nullptr);
        return r;
    }
    // Realises through the driver; null when refused.
    render::RealizedBrush* Realize(BRUSHOBJ* brush, SURFOBJ* pattern, XLATEOBJ* xlate, ULONG hatch,
                                   SURFOBJ* mask = nullptr) {
        // pvRbrush is read only after the hook reports success; a refusal comes back as null,
        // which the refusal test relies on.
        if (!render::DrvRealizeBrush(brush, surface_, pattern, mask, xlate, hatch)) return nullptr;
        return static_cast<render::RealizedBrush*>(brush->pvRbrush);
    }
    BRUSHOBJ* NewBrush() {
        static const BYTE kRows[32] = {};
        // No pattern surface and no realise callback are given, so this brush is only a holder for
        // what Realize puts into pvRbrush. A new one for each call keeps results from different
        // cases apart.
        BRUSHOBJ* b = plat::CreatePatternBrushObject({8, 8, kRows}, 6, nullptr, nullptr, nullptr, nullptr);
        brushes_.push_back(b);
        return b;
    }
    ~HooksBrushTest() override {
        // The fixture is destroyed after the test body and TearDown, so the brushes, and what
        // Realize returned from them, last for the whole test.
        for (BRUSHOBJ* b : brushes_) plat::DeleteBrushObject(b);
    }
    std::vector<BRUSHOBJ*> brushes_;
};

void ExpectSame(const render::RealizedBrush& rb, const render::RealizedPattern& want, const char* what) {
    // The sizes are asserted first because the loop takes its length from want: 32 x 32 is 128
    // bytes, 96 x 96 is 1152. With a smaller realised pattern it would read past the end. A failed
    // assertion leaves only this helper, and the test goes on.
    ASSERT_EQ(rb.width, want.width) << what;
    ASSERT_EQ(rb.height, want.height) << what;
    for (DWORD i = 0; i < want.width / 8 * want.height; ++i) ASSERT_EQ(rb.pattern[i], want.bits[i]) << what << " byte " << i;
}

TEST_F(HooksBrushTest, EveryRealisationPathGivesTheTablesPattern) {
    // Hatches 0-5 and patterns of each signature (and none) at each
    // resolution, from top-down and bottom-up sources.
    const std::vector<std::array<BYTE, 8>> patterns = {
        {0xEE, 0xDD, 0xBB, 0x77, 0x77, 0xBB, 0xDD, 0xEE},  // 1
        {0x77, 0xAA, 0xDD, 0xAA, 0x77, 0xAA, 0xDD, 0xAA},  // 2
        {0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD},  // 258
        {0x7E, 0xAD, 0xDA, 0xE7, 0xE7, 0xDA, 0xAD, 0x7E},  // 2
        {0x77, 0xBB, 0xDD, 0xEE, 0x77, 0xBB, 0xDD, 0xEE},  // 0
        {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE},  // 0
        {0xF7, 0xFB, 0xFD, 0xFE, 0x7F, 0xBF, 0xDF, 0xEF},  // 1
        {0x77, 0xFF, 0xDD, 0xFF, 0x77, 0xFF, 0xDD, 0xFF},  // 257
        {0x7F, 0xFF, 0xF7, 0xFF, 0x7F, 0xFF, 0xF7, 0xFF},  // 256
        {0x7F, 0xFF, 0xFF, 0xFF, 0xF7, 0xFF, 0xFF, 0xFF},  // 255
        {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0},  // none
    };
    // Runs parallel to patterns, entry by entry, so both lists must change together. The loops
    // also use patterns[10], the one without a signature, by its index.
    const std::array<int, 11> signatures = {1, 2, 258, 2, 0, 0, 1, 257, 256, 255, render::kNoSignature};
    for (int dpi : {300, 600, 1200}) {
        SCOPED_TRACE(dpi);
        Make(dpi);
        for (bool topDown : {true, false}) {
            // Values below 6 choose a hatch; 6, used for the other brushes, means that the bitmap
            // itself is the pattern.
            for (ULONG hatch = 0; hatch < 6; ++hatch) {
                PatternSurface p(patterns[10], topDown);
                auto* rb = Realize(NewBrush(), p.so, nullptr, hatch);
                ASSERT_NE(rb, nullptr);
                EXPECT_EQ(rb->hatch, hatch);
                ExpectSame(*rb, render::RealizePattern(patterns[10], hatch, dpi, std::nullopt), "hatch");
            }
            for (size_t i = 0; i < patterns.size(); ++i) {
                // Checked before realising, so that a wrong signature is reported as such and not
                // as a difference in the pattern's bytes.
                ASSERT_EQ(render::PatternSignature(patterns[i]), signatures[i]) << i;
                PatternSurface p(patterns[i], topDown);
                auto* rb = Realize(NewBrush(), p.so, nullptr, 6);
                ASSERT_NE(rb, nullptr);
                EXPECT_EQ(rb->kind, 2u);
                EXPECT_EQ(rb->sourceWidth, 8);
                EXPECT_EQ(rb->sourceHeight, 8);
                EXPECT_EQ(rb->sourceFormat, BMF_1BPP);
                EXPECT_EQ(rb->sourceStride, 4);
                EXPECT_EQ(rb->sourceFlags, topDown ? BMF_TOPDOWN : 0u);
                // The kept rows are in top-first order for bottom-up sources too, while
                // sourceFlags still tells how the source was stored. Each row takes 4 bytes, hence
                // y * 4.
                for (size_t y = 0; y < 8; ++y) ASSERT_EQ(rb->SourceRows()[y * 4], patterns[i][y]) << "row " << y;
                ExpectSame(*rb, render::RealizePattern(patterns[i], 6, dpi, std::nullopt), "pattern");
            }
        }
        // Colour patterns: 96 x 96 at 1200 dpi unless the signature is 256-258.
        PatternSurface p(patterns[10], true);
        // Colours have red in the low byte, so 0xFF0000 is blue. The 0 bits become a halftone of
        // blue and the 1 bits stay white.
        Xlate blue(0xFF0000, 0xFFFFFF);
        auto* rb = Realize(NewBrush(), p.so, blue.obj, 6);
        ASSERT_NE(rb, nullptr);
        EXPECT_EQ(rb->width, dpi == 1200 ? 96u : 32u);
        ExpectSame(*rb, render::RealizePattern(patterns[10], 6, dpi, std::array<ULONG, 2>{0xFF0000, 0xFFFFFF}), "colour");
    }
}

TEST_F(HooksBrushTest, EdgeCasesOfTheColouring) {
    // Blue 50 % at 600 dpi: grey 27 scaled by 0.7 to 18; red at 300 dpi: 76,
    // its white entry a white halftone.
    struct Case {
        int dpi;
        std::array<BYTE, 8> rows;
        ULONG c0;
        int grey;
    };
    // For the first row 27 x 0.7 is 18.9, which is cut to 18 and not rounded. The second row takes
    // its grey of 76 unscaled, since the scaling does not apply at 300 dpi.
    const Case cases[] = {
        {600, {0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD}, 0xFF0000, 18},
        {300, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}, 0x0000FF, 76},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        Make(c.dpi);
        PatternSurface p(c.rows, true);
        Xlate x(c.c0, 0xFFFFFF);
        auto* rb = Realize(NewBrush(), p.so, x.obj, 6);
        ASSERT_NE(rb, nullptr);
        ASSERT_EQ(rb->width, 32u);
        // At 600 dpi each source pixel becomes a 2 x 2 block, so the 8 x 8 source repeats every 16
        // pixels. Pixel (18, 5) comes from column 18 / 2 % 8 = 1 and row 5 / 2 = 2.
        const int scale = c.dpi == 600 ? 2 : 1;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const int sx = (x / scale) % 8, sy = (y / scale) % 8;
                const bool one = (c.rows[static_cast<size_t>(sy)] >> (7 - sx)) & 1;
                // A 1 bit is white whatever the grey. A 0 bit is white only where the grey reaches
                // the threshold of its cell, and the cells repeat every 16 pixels in device space,
                // not in source pixels.
                const bool white = one || c.grey >= render::Threshold16(x % 16, y % 16);
                ASSERT_EQ((rb->pattern[y * 4 + x / 8] >> (7 - x % 8)) & 1, white ? 1 : 0) << x << "," << y;
            }
        // An exact {black, white} palette is not coloured.
        Xlate bw(0xFF000000, 0x00FFFFFF);
        auto* plain = Realize(NewBrush(), p.so, bw.obj, 6);
        ASSERT_NE(plain, nullptr);
        ExpectSame(*plain, render::RealizePattern(c.rows, 6, c.dpi, std::nullopt), "black and white");
    }
}

TEST_F(HooksBrushTest, RefusedBrushesAreLeftToTheEngine) {
    auto& r = Make(600);
    const std::array<BYTE, 8> rows{0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD};
    // Each of the last three breaks one condition: width, height or pixel format. The first is
    // acceptable and serves for the mask and flag cases.
    PatternSurface ok(rows, true), wide(rows, true, 16, 8), tall(rows, true, 8, 16), colour(rows, true, 8, 8, BMF_4BPP);
    EXPECT_EQ(Realize(NewBrush(), nullptr, nullptr, 6), nullptr);
    EXPECT_EQ(Realize(NewBrush(), ok.so, nullptr, 6, ok.so), nullptr);
    EXPECT_EQ(Realize(NewBrush(), wide.so, nullptr, 6), nullptr);
    EXPECT_EQ(Realize(NewBrush(), tall.so, nullptr, 6), nullptr);
    EXPECT_EQ(Realize(NewBrush(), colour.so, nullptr, 6), nullptr);
    // The flag alone turns away a pattern that is otherwise accepted. The last call, with the flag
    // cleared, shows that nothing else was wrong with it.
    r.flags |= render::kFlagBrushRefused;
    EXPECT_EQ(Realize(NewBrush(), ok.so, nullptr, 6), nullptr);
    r.flags &= ~render::kFlagBrushRefused;
    EXPECT_NE(Realize(NewBrush(), ok.so, nullptr, 6), nullptr);
}

// With pattern F0 and target AA, 0xFA is their OR and 0x5A their XOR. These are the twelve
// functions of pattern and target in which the pattern matters; none reads a source. Both bytes of
// each code are equal, so no mask is needed.
constexpr std::array<ROP4, 12> kRops = {0xF0F0, 0x0F0F, 0xFAFA, 0xAFAF, 0x5F5F, 0xF5F5,
                                        0x5A5A, 0xA5A5, 0x0505, 0x5050, 0xA0A0, 0x0A0A};

// A pattern brush the engine realises through the driver.
struct DriverBrush {
    DriverBrush(const std::array<BYTE, 8>& rows, SURFOBJ* target) : pattern(rows, true) {
        for (size_t y = 0; y < 8; ++y) engineRows[y * 4] = rows[y];
        // The row copy has to be complete before this call. The target surface and the callback
        // are what let the engine reach DrvRealizeBrush when the realised brush is asked for.
        obj = plat::CreatePatternBrushObject({8, 8, engineRows}, 6, pattern.so, nullptr, target, &render::DrvRealizeBrush);
    }
    // The brush is deleted here, before the members go, so the pattern surface it was made with
    // outlives it.
    ~DriverBrush() { plat::DeleteBrushObject(obj); }
    PatternSurface pattern;
    BYTE engineRows[32] = {};
    BRUSHOBJ* obj = nullptr;
};

TEST_F(HooksBrushTest, TwelvePatternOperationsEqualTheEnginesBlit) {
    // Random band contents, unaligned rectangles, trivial, rectangle and
    // complex clips; the engine blits the same realised pattern as a 32 x 32
    // brush with the opposite row phase.
    auto& r = Make(600, 1000);
    const std::array<BYTE, 8> rows{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    DriverBrush brush(rows, surface_);
    render::RealizedBrush* rb = render::RealizedBrushOf(brush.obj);
    ASSERT_NE(rb, nullptr);
    // Built from the driver's own realised bits, so the comparison tests only the drawing, not the
    // realisation. At 600 dpi the pattern is 32 x 32, as the size given here requires.
    BRUSHOBJ* same = plat::CreatePatternBrushObject({32, 32, rb->pattern}, 6, nullptr, nullptr, nullptr, nullptr);
    // The fixed seed repeats the same contents, areas and origins on each run, so a failure can be
    // reproduced.
    std::mt19937 random(17);
    // 300 rows are enough for all the drawing: the areas end at row 289 at the latest and the clip
    // rectangles at 299.
    const size_t bytes = static_cast<size_t>(r.bandBytesPerLine) * 300;
    std::vector<BYTE> expected(bytes);
    CLIPOBJ* rect = EngCreateClip();
    CLIPOBJ* complex = EngCreateClip();
    const RECTL rects[] = {{3, 5, 77, 40}, {100, 7, 161, 90}, {50, 60, 250, 61}, {0, 100, 33, 299}};
    plat::SetClipRects(complex, rects, 4);
    const RECTL one{13, 2, 200, 250};
    plat::SetClipRects(rect, &one, 1);
    // The counter is not reset, so the checks below use differences from this value.
    const size_t before = render::ClipEnumerations();
    for (ROP4 rop : kRops)
        for (CLIPOBJ* clip : {static_cast<CLIPOBJ*>(nullptr), rect, complex}) {
            for (size_t i = 0; i < bytes; ++i) r.bandBuffer[i] = static_cast<BYTE>(random());
            RECTL area{static_cast<LONG>(random() % 40), static_cast<LONG>(random() % 30),
                       static_cast<LONG>(180 + random() % 100), static_cast<LONG>(200 + random() % 90)};
            POINTL origin{static_cast<LONG>(random() % 50), static_cast<LONG>(random() % 50)};
            // Both sides must start from the same random contents, because most of the operations
            // combine the pattern with what is already there.
            std::copy_n(r.bandBuffer.begin(), bytes, expected.begin());
            // The copy draws straight into expected, so the vector holds the engine's result once
            // EngBitBlt returns.
            HSURF copy = reinterpret_cast<HSURF>(EngCreateBitmap({surface_->sizlBitmap.cx, 300}, static_cast<LONG>(r.bandBytesPerLine),
                                                                 BMF_1BPP, BMF_TOPDOWN, expected.data()));
            SURFOBJ* cs = EngLockSurface(copy);
            const POINTL at = render::AdjustPatternOrigin(r, &origin, 32, 32);
            // The pattern keeps the target's 32-pixel grid: a pattern one word
            // wide takes no x phase from the origin.
            POINTL engineOrigin{0, -at.y};
            ASSERT_TRUE(EngBitBlt(cs, nullptr, nullptr, clip, nullptr, &area, nullptr, nullptr, same, &engineOrigin, rop));
            EngUnlockSurface(cs);
            EngDeleteSurface(copy);
            ASSERT_TRUE(render::DrvBitBlt(surface_, nullptr, nullptr, clip, nullptr, &area, nullptr, nullptr, brush.obj,
                                          &origin, rop));
            // All 300 rows are compared, so a pixel changed outside the area or the clip fails as
            // well.
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), r.bandBuffer.begin()))
                << std::hex << rop << " clip " << (clip == complex ? "complex" : clip == rect ? "rect" : "none");
        }
    // The complex clip's rectangles were read once for all twelve operations.
    EXPECT_EQ(render::ClipEnumerations() - before, 1u);
    plat::SetClipRects(complex, rects, 3);  // a new unique number
    RECTL area{0, 0, 300, 300};
    ASSERT_TRUE(render::DrvBitBlt(surface_, nullptr, nullptr, complex, nullptr, &area, nullptr, nullptr, brush.obj, nullptr, 0xF0F0));
    ASSERT_TRUE(render::DrvBitBlt(surface_, nullptr, nullptr, complex, nullptr, &area, nullptr, nullptr, brush.obj, nullptr, 0x5A5A));
    // Two draws with the new clip add one enumeration: the first refills the cache and the second
    // uses it.
    EXPECT_EQ(render::ClipEnumerations() - before, 2u);
    ASSERT_NE(r.clipCache, nullptr);
    // A clip of unique number 0 is read every time and frees the cache.
    complex->iUniq = 0;
    ASSERT_TRUE(render::DrvBitBlt(surface_, nullptr, nullptr, complex, nullptr, &area, nullptr, nullptr, brush.obj, nullptr, 0xF0F0));
    ASSERT_TRUE(render::DrvBitBlt(surface_, nullptr, nullptr, complex, nullptr, &area, nullptr, nullptr, brush.obj, nullptr, 0xF0F0));
    // Two draws add two enumerations this time, 2 + 2 = 4, since neither may use a stored list.
    EXPECT_EQ(render::ClipEnumerations() - before, 4u);
    EXPECT_EQ(r.clipCache, nullptr);
    // A new unique number lets the cache fill again, so that there is something for the aborted
    // document to free.
    plat::SetClipRects(complex, rects, 4);
    ASSERT_TRUE(render::DrvBitBlt(surface_, nullptr, nullptr, complex, nullptr, &area, nullptr, nullptr, brush.obj, nullptr, 0xF0F0));
    ASSERT_NE(r.clipCache, nullptr);
    render::DrvEndDoc(surface_, ED_ABORTDOC);
    EXPECT_EQ(r.clipCache, nullptr);
    EngDeleteClip(rect);
    EngDeleteClip(complex);
    plat::DeleteBrushObject(same);
}

TEST_F(HooksBrushTest, NoMemoryForTheClipListFailsWithoutDrawing) {
    auto& r = Make(600);
    DriverBrush brush({0, 0, 0, 0, 0, 0, 0, 0}, surface_);
    CLIPOBJ* complex = EngCreateClip();
    const RECTL rects[] = {{0, 0, 40, 10}, {50, 0, 90, 10}};
    plat::SetClipRects(complex, rects, 2);
    // The brush is all black and the band all white, so a single drawn pixel would show up in the
    // check after the failure.
    std::fill(r.bandBuffer.begin(), r.bandBuffer.end(), BYTE{0xFF});
    // Only the next clip list fails. The same DrvBitBlt call then succeeds, which shows that the
    // failure left nothing behind to block it.
    render::test::FailClipLists(1);
    RECTL area{0, 0, 100, 10};
    EXPECT_FALSE(render::DrvBitBlt(surface_, nullptr, nullptr, complex, nullptr, &area, nullptr, nullptr, brush.obj, nullptr, 0xF0F0));
    EXPECT_TRUE(std::all_of(r.bandBuffer.begin(), r.bandBuffer.end(), [](BYTE b) { return b == 0xFF; }));
    EXPECT_EQ(r.clipCache, nullptr);
    EXPECT_TRUE(render::DrvBitBlt(surface_, nullptr, nullptr, complex, nullptr, &area, nullptr, nullptr, brush.obj, nullptr, 0xF0F0));
    EXPECT_EQ(r.bandBuffer[0], 0x00);
    EngDeleteClip(complex);
}

TEST_F(HooksBrushTest, FillFromZeroToTwentyOneKeepsTheRestOfTheWord) {
    auto& r = Make(300);
    DriverBrush brush({0, 0, 0, 0, 0, 0, 0, 0}, surface_);
    std::fill(r.bandBuffer.begin(), r.bandBuffer.end(), BYTE{0xFF});
    // The right edge is exclusive, so columns 0 to 21 are filled. Byte 2 holds columns 16 to 23:
    // its six high bits are cleared and the low two stay, giving 0x03.
    RECTL area{0, 0, 22, 1};
    ASSERT_TRUE(render::DrvBitBlt(surface_, nullptr, nullptr, nullptr, nullptr, &area, nullptr, nullptr, brush.obj, nullptr, 0xF0F0));
    EXPECT_EQ(r.bandBuffer[0], 0x00);
    EXPECT_EQ(r.bandBuffer[1], 0x00);
    EXPECT_EQ(r.bandBuffer[2], 0x03);  // pixels 22 and 23 kept
    EXPECT_EQ(r.bandBuffer[3], 0xFF);
}

TEST_F(HooksBrushTest, OtherOperationsGoToTheEngine) {
    // A mask operation and a rop without a pattern half draw as the engine
    // draws them, not as nothing.
    auto& r = Make(600);
    DriverBrush brush({0, 0, 0, 0, 0, 0, 0, 0}, surface_);
    // 0x5555 inverts the target and 0x0000 clears it, so both turn the white band to 0x00; a call
    // that drew nothing would leave 0xFF.
    for (ROP4 rop : {ROP4{0x5555}, ROP4{0x0000}}) {
        std::fill(r.bandBuffer.begin(), r.bandBuffer.end(), BYTE{0xFF});
        RECTL area{0, 0, 32, 1};
        ASSERT_TRUE(render::DrvBitBlt(surface_, nullptr, nullptr, nullptr, nullptr, &area, nullptr, nullptr, brush.obj, nullptr, rop));
        EXPECT_EQ(r.bandBuffer[0], 0x00) << std::hex << rop;
    }
    BYTE maskBits[4] = {0xF0, 0, 0, 0};
    HSURF mh = reinterpret_cast<HSURF>(EngCreateBitmap({32, 1}, 4, BMF_1BPP, BMF_TOPDOWN, maskBits));
    SURFOBJ* mask = EngLockSurface(mh);
    std::fill(r.bandBuffer.begin(), r.bandBuffer.end(), BYTE{0xFF});
    RECTL area{0, 0, 32, 1};
    // The low byte, F0, applies where the mask is 1 and paints the black pattern; the high byte,
    // AA, keeps the target where it is 0. A mask of 0xF0 over 0xFF therefore leaves 0x0F.
    ASSERT_TRUE(render::DrvBitBlt(surface_, nullptr, mask, nullptr, nullptr, &area, nullptr, nullptr, brush.obj, nullptr, 0xAAF0));
    EXPECT_EQ(r.bandBuffer[0], 0x0F);
    EngUnlockSurface(mask);
    EngDeleteSurface(mh);
}

}  // namespace
