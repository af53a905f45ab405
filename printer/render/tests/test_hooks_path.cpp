// The path and blend hooks: a rectangle stroked exactly on a rectangular clip
// keeps its right and bottom edges, a stroke without a brush origin is drawn,
// fills keep the page's pattern phase across bands, and every hook fails on
// an aborted job.
#include <gtest/gtest.h>

#include "hooks_path.h"
#include "render_job_fixture.h"

namespace {

// Draws through the hooks into a band buffer preset to white, then reads pixels straight from the
// buffer's bits. Make builds the device record and locks the surface that the hooks take; it does
// not unlock an earlier one, so a test calls it once. Box supplies the figures and Black judges
// the outcome. Between drawings the band is filled with 0xFF again, as black left from one would
// satisfy the checks of the next. TearDown unlocks the surface before the base fixture's own
// teardown.
class HooksPathTest : public rendertest::JobFixture {
protected:
    render::DeviceRecord& Make() {
        auto& r = Build(Settings());
        r.flags &= ~render::kFlagOneBand;
        surface_ = EngLockSurface(r.deviceSurface);
        std::fill(r.bandBuffer.begin(), r.bandBuffer.end(), BYTE{0xFF});
        return r;
    }
    void TearDown() override {
        if (surface_ != nullptr) EngUnlockSurface(surface_);
        JobFixture::TearDown();
    }
    static bool Black(const render::DeviceRecord& r, LONG x, LONG y) {
        // The leftmost pixel is the high bit of its byte and a 0 bit is black. Pixel 10 is in byte
        // 1, shifted down by 7 - 2 = 5.
        return !((r.bandBuffer[static_cast<size_t>(y) * r.bandBytesPerLine + static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1);
    }
    SURFOBJ* surface_ = nullptr;
};

// Path points are in sixteenths of a pixel, so pixel 10 is passed as 160. Closing the figure draws
// the fourth side, and the caller deletes the path.
PATHOBJ* Box(LONG l, LONG t, LONG r, LONG b) {
    PATHOBJ* p = plat::CreatePathObject();
    plat::PathMoveTo(p, {l * 16, t * 16});
    plat::PathLineTo(p, {r * 16, t * 16});
    plat::PathLineTo(p, {r * 16, b * 16});
    plat::PathLineTo(p, {l * 16, b * 16});
    plat::PathCloseFigure(p);
    return p;
}

TEST_F(HooksPathTest, ARectangleStrokedOnItsClipKeepsItsRightAndBottomEdges) {
    auto& r = Make();
    BRUSHOBJ* black = plat::CreateSolidBrushObject(0);
    CLIPOBJ* clip = EngCreateClip();
    // The right and bottom of a clip are exclusive: taken as given, this one would cut off column
    // 100 and row 60, where two sides of the box run.
    const RECTL bounds{10, 10, 100, 60};
    plat::SetClipRects(clip, &bounds, 1);
    PATHOBJ* box = Box(10, 10, 100, 60);
    POINTL origin{0, 0};
    ASSERT_TRUE(render::DrvStrokePath(surface_, box, clip, nullptr, black, &origin, nullptr, R2_COPYPEN));
    for (LONG x = 10; x <= 100; ++x) {
        EXPECT_TRUE(Black(r, x, 10)) << x;
        EXPECT_TRUE(Black(r, x, 60)) << x;
    }
    for (LONG y = 10; y <= 60; ++y) {
        EXPECT_TRUE(Black(r, 10, y)) << y;
        EXPECT_TRUE(Black(r, 100, y)) << y;
    }
    // The clip gives way by one pixel and no more.
    EXPECT_FALSE(Black(r, 101, 60));
    EXPECT_EQ(clip->rclBounds.right, 100);  // the caller's clip is as it was
    // A path that does not meet the clip's left and top is clipped as given.
    std::fill(r.bandBuffer.begin(), r.bandBuffer.end(), BYTE{0xFF});
    // The left side is at 20 while the clip starts at 10, so the edge is not kept: column 100
    // stays white here, though it was black for the first box.
    PATHOBJ* inner = Box(20, 10, 100, 60);
    ASSERT_TRUE(render::DrvStrokePath(surface_, inner, clip, nullptr, black, &origin, nullptr, R2_COPYPEN));
    EXPECT_FALSE(Black(r, 100, 30));
    EXPECT_TRUE(Black(r, 20, 30));
    // Without a brush origin the stroke is still drawn.
    std::fill(r.bandBuffer.begin(), r.bandBuffer.end(), BYTE{0xFF});
    ASSERT_TRUE(render::DrvStrokePath(surface_, box, nullptr, nullptr, black, nullptr, nullptr, R2_COPYPEN));
    EXPECT_TRUE(Black(r, 50, 10));
    plat::DeletePathObject(box);
    plat::DeletePathObject(inner);
    EngDeleteClip(clip);
    plat::DeleteBrushObject(black);
}

TEST_F(HooksPathTest, FillsKeepThePagePhaseAcrossBands) {
    auto& r = Make();
    BYTE rows[8 * 4] = {};
    // Each row has its one set bit in a different column, so a shift of the pattern by any number
    // of rows from 1 to 7 changes the pixels.
    for (int i = 0; i < 8; ++i) rows[i * 4] = static_cast<BYTE>(0x80 >> i);
    BRUSHOBJ* brush = plat::CreatePatternBrushObject({8, 8, rows}, 6, nullptr, nullptr, nullptr, nullptr);
    PATHOBJ* box = Box(0, 0, 64, 200);
    ASSERT_TRUE(render::DrvFillPath(surface_, box, nullptr, brush, nullptr, R2_COPYPEN, FP_ALTERNATEMODE));
    std::vector<bool> first;
    for (LONG y = 100; y < 132; ++y)
        for (LONG x = 0; x < 64; ++x) first.push_back(Black(r, x, y));
    std::fill(r.bandBuffer.begin(), r.bandBuffer.end(), BYTE{0xFF});
    // Page row 100 is now band row 0. As 100 % 8 is 4, a fill that ignored the band's origin would
    // come out four rows off.
    r.bandOriginY = 100;
    ASSERT_TRUE(render::DrvFillPath(surface_, box, nullptr, brush, nullptr, R2_COPYPEN, FP_ALTERNATEMODE));
    size_t i = 0;
    for (LONG y = 0; y < 32; ++y)
        for (LONG x = 0; x < 64; ++x) ASSERT_EQ(Black(r, x, y), first[i++]) << x << "," << y;
    plat::DeletePathObject(box);
    plat::DeleteBrushObject(brush);
}

TEST_F(HooksPathTest, EveryHookFailsOnAnAbortedJob) {
    auto& r = Make();
    // Set directly in the record, so the hooks must look at the flag themselves without the engine
    // reporting an abort.
    r.flags |= render::kFlagAborted;
    BRUSHOBJ* black = plat::CreateSolidBrushObject(0);
    PATHOBJ* box = Box(0, 0, 10, 10);
    RECTL rect{0, 0, 8, 8};
    BLENDOBJ blend{{AC_SRC_OVER, 0, 255, 0}};
    // Both corners are black, so the gradient is a plain black 8 x 8 square whose pixels are easy
    // to check at the end.
    TRIVERTEX v[2] = {{0, 0, 0, 0, 0, 0}, {8, 8, 0, 0, 0, 0}};
    GRADIENT_RECT mesh{0, 1};
    // Fixed-point corners again: 128 is 8 pixels.
    POINTFIX pts[3] = {{0, 0}, {128, 0}, {0, 128}};
    EXPECT_FALSE(render::DrvFillPath(surface_, box, nullptr, black, nullptr, R2_COPYPEN, FP_ALTERNATEMODE));
    EXPECT_FALSE(render::DrvStrokePath(surface_, box, nullptr, nullptr, black, nullptr, nullptr, R2_COPYPEN));
    EXPECT_FALSE(render::DrvStrokeAndFillPath(surface_, box, nullptr, nullptr, black, nullptr, black, nullptr, R2_COPYPEN,
                                              FP_ALTERNATEMODE));
    EXPECT_FALSE(render::DrvAlphaBlend(surface_, surface_, nullptr, nullptr, &rect, &rect, &blend));
    EXPECT_FALSE(render::DrvGradientFill(surface_, nullptr, nullptr, v, 2, &mesh, 1, &rect, nullptr, GRADIENT_FILL_RECT_H));
    EXPECT_FALSE(render::DrvTransparentBlt(surface_, surface_, nullptr, nullptr, &rect, &rect, 0, 0));
    EXPECT_FALSE(render::DrvPlgBlt(surface_, surface_, nullptr, nullptr, nullptr, nullptr, nullptr, pts, &rect, nullptr, 0));
    EXPECT_TRUE(std::all_of(r.bandBuffer.begin(), r.bandBuffer.end(), [](BYTE b) { return b == 0xFF; }));
    r.flags &= ~render::kFlagAborted;
    // The same gradient call was refused above. That it now draws shows that the flag, and not its
    // arguments, caused the refusal.
    EXPECT_TRUE(render::DrvGradientFill(surface_, nullptr, nullptr, v, 2, &mesh, 1, &rect, nullptr, GRADIENT_FILL_RECT_H));
    EXPECT_TRUE(Black(r, 0, 0));
    plat::DeletePathObject(box);
    plat::DeleteBrushObject(black);
}

}  // namespace
