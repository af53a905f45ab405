// The forwarding drawing hooks: each reaches the engine on the band (or work)
// surface, brush and halftone origins stay in phase across bands, colour
// sources are halftoned, and colour sources under a raster operation go
// through strips that give the same result as one whole halftone.
#include <gtest/gtest.h>

#include <random>

#include "brush_origin.h"
#include "hooks_draw.h"
#include "render_job_fixture.h"
#include "win/error.h"
#include "win/testing/gdi.h"

namespace {

class HooksDrawTest : public rendertest::JobFixture {
protected:
    render::DeviceRecord& Banded(LONG bandY) {
        auto& r = Build(Settings());
        r.flags &= ~render::kFlagOneBand;
        r.bandOriginY = bandY;
        r.bandLayout = (r.bandLayout & ~0xFFu) | render::kLayoutStraight | render::kLayoutPortrait;
        surface_ = EngLockSurface(r.deviceSurface);
        EXPECT_NE(surface_, nullptr);
        std::fill(r.bandBuffer.begin(), r.bandBuffer.end(), BYTE{0xFF});
        return r;
    }
    void TearDown() override {
        if (surface_ != nullptr) EngUnlockSurface(surface_);
        JobFixture::TearDown();
    }
    static int Pixel(const render::DeviceRecord& r, LONG x, LONG y) {
        return (r.bandBuffer[static_cast<size_t>(y) * r.bandBytesPerLine + static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1;
    }
    SURFOBJ* surface_ = nullptr;
};

TEST_F(HooksDrawTest, PatternBrushesStayInPhaseAcrossBands) {
    // The same page rows drawn in two bands whose origins differ by 100 lines
    // (not a multiple of the 8-line pattern) give the same pixels.
    BYTE rows[8 * 4] = {};
    for (int i = 0; i < 8; ++i) rows[i * 4] = static_cast<BYTE>(0x80 >> i | 0x01);
    plat::BrushPattern shape{8, 8, rows};
    BRUSHOBJ* brush = plat::CreatePatternBrushObject(shape, 6, nullptr, nullptr, nullptr, nullptr);
    auto& r = Banded(0);
    ASSERT_EQ(r.ditherWidth, 16u);
    RECTL area{0, 0, 64, 200};
    ASSERT_TRUE(render::DrvBitBlt(surface_, nullptr, nullptr, nullptr, nullptr, &area, nullptr, nullptr, brush, nullptr, 0xF0F0));
    std::vector<int> first;
    for (LONG y = 100; y < 132; ++y)
        for (LONG x = 0; x < 64; ++x) first.push_back(Pixel(r, x, y));
    std::fill(r.bandBuffer.begin(), r.bandBuffer.end(), BYTE{0xFF});
    r.bandOriginY = 100;  // page row 100 is now band row 0
    ASSERT_TRUE(render::DrvBitBlt(surface_, nullptr, nullptr, nullptr, nullptr, &area, nullptr, nullptr, brush, nullptr, 0xF0F0));
    size_t i = 0;
    for (LONG y = 0; y < 32; ++y)
        for (LONG x = 0; x < 64; ++x) ASSERT_EQ(Pixel(r, x, y), first[i++]) << x << "," << y;
    plat::DeleteBrushObject(brush);
}

TEST_F(HooksDrawTest, PaintLineAndTextReachTheBand) {
    auto& r = Banded(0);
    BRUSHOBJ* black = plat::CreateSolidBrushObject(0);
    CLIPOBJ* clip = EngCreateClip();
    const RECTL box{10, 10, 50, 20};
    plat::SetClipRects(clip, &box, 1);
    ASSERT_TRUE(render::DrvPaint(surface_, clip, black, nullptr, R2_COPYPEN));
    EXPECT_EQ(Pixel(r, 10, 10), 0);
    EXPECT_EQ(Pixel(r, 49, 19), 0);
    EXPECT_EQ(Pixel(r, 50, 19), 1);
    ASSERT_TRUE(render::DrvLineTo(surface_, nullptr, black, 0, 30, 40, 30, nullptr, R2_COPYPEN));
    EXPECT_EQ(Pixel(r, 39, 30), 0);
    EXPECT_EQ(Pixel(r, 40, 30), 1);

    // One glyph of 3 x 2 at (100, 40): rows 111 and 101.
    alignas(GLYPHBITS) BYTE glyphBytes[sizeof(GLYPHBITS) + 4] = {};
    auto* glyph = reinterpret_cast<GLYPHBITS*>(glyphBytes);
    glyph->sizlBitmap = {3, 2};
    glyph->ptlOrigin = {0, -2};
    glyph->aj[0] = 0xE0;
    glyphBytes[offsetof(GLYPHBITS, aj) + 1] = 0xA0;
    GLYPHPOS pos{0, glyph, {100, 42}};
    STROBJ str{};
    str.cGlyphs = 1;
    str.pgp = &pos;
    ASSERT_TRUE(render::DrvTextOut(surface_, &str, nullptr, nullptr, nullptr, nullptr, black, nullptr, nullptr, R2_COPYPEN));
    EXPECT_EQ(Pixel(r, 100, 40), 0);
    EXPECT_EQ(Pixel(r, 102, 40), 0);
    EXPECT_EQ(Pixel(r, 101, 41), 1);
    EXPECT_EQ(Pixel(r, 102, 41), 0);

    // An aborted job makes every hook fail.
    plat::test::SetEngineAbort(r.engineDevice, true);
    EXPECT_FALSE(render::DrvPaint(surface_, clip, black, nullptr, R2_COPYPEN));
    plat::test::SetEngineAbort(r.engineDevice, false);
    EngDeleteClip(clip);
    plat::DeleteBrushObject(black);
}

TEST_F(HooksDrawTest, ColourSourcesAreHalftonedAndCutToTheSource) {
    auto& r = Banded(0);
    plat::SetDeviceHalftone(r.engineDevice, plat::HalftoneCellsOf(gdi_));
    // A 24-bit source of 40 x 10: left half black, right half white; the
    // target rectangle reaches 20 pixels past it.
    std::vector<BYTE> pixels(40 * 3 * 10, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 20; x < 40; ++x)
            for (int c = 0; c < 3; ++c) pixels[static_cast<size_t>((y * 40 + x) * 3 + c)] = 255;
    HSURF src = reinterpret_cast<HSURF>(EngCreateBitmap({40, 10}, 120, BMF_24BPP, BMF_TOPDOWN, pixels.data()));
    SURFOBJ* so = EngLockSurface(src);
    XLATEOBJ* x = plat::CreateXlateToMono(nullptr, 0);
    RECTL to{64, 0, 124, 10};
    POINTL at{0, 0};
    ASSERT_TRUE(render::DrvCopyBits(surface_, so, nullptr, x, &to, &at));
    EXPECT_EQ(Pixel(r, 64, 5), 0);
    EXPECT_EQ(Pixel(r, 83, 5), 0);
    EXPECT_EQ(Pixel(r, 84, 5), 1);
    EXPECT_EQ(Pixel(r, 103, 5), 1);
    // Past the source nothing was drawn; draw black there first to see it.
    ASSERT_TRUE(render::DrvBitBlt(surface_, so, nullptr, nullptr, x, &to, &at, nullptr, nullptr, nullptr, 0xCCCC));
    EXPECT_EQ(Pixel(r, 110, 5), 1);

    // 0x8888 (target and source): white source leaves the target, black clears it.
    RECTL down{64, 20, 104, 30};
    BRUSHOBJ* black = plat::CreateSolidBrushObject(0);
    CLIPOBJ* clip = EngCreateClip();
    const RECTL inside{70, 20, 100, 30};
    plat::SetClipRects(clip, &inside, 1);
    const ULONG uniq = clip->iUniq;
    ASSERT_TRUE(render::DrvBitBlt(surface_, so, nullptr, clip, x, &down, &at, nullptr, black, nullptr, 0x8888));
    EXPECT_EQ(Pixel(r, 69, 25), 1);   // outside the clip
    EXPECT_EQ(Pixel(r, 70, 25), 0);
    EXPECT_EQ(Pixel(r, 83, 25), 0);
    EXPECT_EQ(Pixel(r, 84, 25), 1);
    // The caller's clip is as it was.
    EXPECT_EQ(clip->iUniq, uniq);
    EXPECT_EQ(clip->rclBounds.left, 70);
    EXPECT_EQ(clip->iDComplexity, DC_RECT);
    EngDeleteClip(clip);
    plat::DeleteBrushObject(black);
    plat::DeleteXlate(x);
    EngUnlockSurface(so);
    EngDeleteSurface(src);
    plat::ForgetDeviceHalftone(r.engineDevice);
}

TEST_F(HooksDrawTest, StripsOfAGreyPhotographMatchOneWholeHalftone) {
    auto& r = Banded(0);
    plat::SetDeviceHalftone(r.engineDevice, plat::HalftoneCellsOf(gdi_));
    std::mt19937 rng(5);
    EXPECT_EQ(render::StripHeight(4000, 600), 600);  // 500 bytes a line: 2098 lines, cut to the height
    EXPECT_EQ(render::StripHeight(4672, 6000), 1800);
    EXPECT_EQ(render::StripHeight(10000000, 50), 8);
    // A photograph across the band through StripStretchBlt (two strips, of
    // 1800 and 200 lines) equals the direct halftone.
    std::vector<BYTE> grey(64 * 64);
    for (BYTE& b : grey) b = static_cast<BYTE>(rng());
    ULONG pal[256];
    for (ULONG i = 0; i < 256; ++i) pal[i] = i * 0x010101;
    HSURF src = reinterpret_cast<HSURF>(EngCreateBitmap({64, 64}, 64, BMF_8BPP, BMF_TOPDOWN, grey.data()));
    SURFOBJ* so = EngLockSurface(src);
    XLATEOBJ* x = plat::CreateXlateToMono(pal, 256);
    RECTL to{0, 3, 4672, 2003}, from{0, 0, 64, 64};
    POINTL origin = render::AdjustBrushOrigin(r, nullptr);
    ASSERT_TRUE(EngStretchBlt(r.bandSurface, so, nullptr, nullptr, x, nullptr, &origin, &to, &from, nullptr, HALFTONE));
    const std::vector<BYTE> whole = r.bandBuffer;
    std::fill(r.bandBuffer.begin(), r.bandBuffer.end(), BYTE{0xFF});
    ASSERT_TRUE(render::StripStretchBlt(r, r.bandSurface, so, nullptr, nullptr, x, to, from, nullptr, nullptr, nullptr, 0xCCCC));
    EXPECT_EQ(r.bandBuffer, whole);
    plat::DeleteXlate(x);
    EngUnlockSurface(so);
    EngDeleteSurface(src);
    plat::ForgetDeviceHalftone(r.engineDevice);
}

}  // namespace
