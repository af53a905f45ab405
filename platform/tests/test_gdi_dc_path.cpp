// Shapes, paths and blends through a memory DC: rectangles by GDI's pixel
// rules, both fill modes, the path bracket, geometric pens and the blend
// calls from a memory DC source.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "win/gdi_dc_path.h"
#include "memory_page.h"

namespace {

// Defaults to 256 by 200 pixels, so a Count over (0, 0, 256, 200) takes in the whole page.
struct Page : mfptest::MemoryPage {
    Page(LONG w = 256, LONG h = 200) : MemoryPage(w, h) {}
};

TEST(GdiDcPath, RectanglesFillInsideAndOutlineTheirLastRowAndColumn) {
    Page fill;
    SelectObject(fill.dc, GetStockObject(BLACK_BRUSH));
    SelectObject(fill.dc, GetStockObject(NULL_PEN));
    ASSERT_TRUE(Rectangle(fill.dc, 10, 10, 50, 30));
    EXPECT_EQ(fill.Count(0, 0, 256, 200), 40 * 20);
    // The same total inside the rectangle as on the whole page means no pixel landed outside it:
    // 40 columns by 20 rows.
    EXPECT_EQ(fill.Count(10, 10, 50, 30), 40 * 20);
    Page outline;
    SelectObject(outline.dc, GetStockObject(NULL_BRUSH));
    SelectObject(outline.dc, GetStockObject(BLACK_PEN));
    ASSERT_TRUE(Rectangle(outline.dc, 10, 10, 50, 30));
    // Two rows of 40 pixels and two columns of 18, since the corners already belong to the rows:
    // 116 in all.
    EXPECT_EQ(outline.Count(0, 0, 256, 200), 2 * 40 + 2 * 18);
    EXPECT_TRUE(outline.Black(49, 29));
    EXPECT_FALSE(outline.Black(50, 29));
    EXPECT_FALSE(outline.Black(30, 20));
}

TEST(GdiDcPath, TheStarsMiddleIsFilledOnlyInWindingMode) {
    POINT star[5];
    for (int i = 0; i < 5; ++i) {
        // Each step turns by 144 degrees and skips a neighbouring corner, so the edges cross and
        // run twice round the middle: an even count for ALTERNATE, a nonzero one for WINDING.
        const double a = -M_PI / 2 + i * 4 * M_PI / 5;
        star[i] = {static_cast<LONG>(std::lround(128 + 90 * std::cos(a))), static_cast<LONG>(std::lround(100 + 90 * std::sin(a)))};
    }
    for (int mode : {ALTERNATE, WINDING}) {
        Page p;
        SelectObject(p.dc, GetStockObject(BLACK_BRUSH));
        SelectObject(p.dc, GetStockObject(NULL_PEN));
        // The setter returns the mode it replaces, so this call also shows that a fresh DC starts
        // in ALTERNATE.
        EXPECT_EQ(SetPolyFillMode(p.dc, mode), ALTERNATE);
        SetPolyFillMode(p.dc, mode);
        ASSERT_TRUE(Polygon(p.dc, star, 5));
        EXPECT_EQ(p.Black(128, 100), mode == WINDING);
        EXPECT_TRUE(p.Black(128, 20));
    }
}

TEST(GdiDcPath, ThePathBracketCollectsLinesAndShapes) {
    Page p;
    SelectObject(p.dc, GetStockObject(BLACK_BRUSH));
    EXPECT_FALSE(FillPath(p.dc));  // no path yet
    ASSERT_TRUE(BeginPath(p.dc));
    MoveToEx(p.dc, 10, 10, nullptr);
    LineTo(p.dc, 110, 10);
    LineTo(p.dc, 10, 110);
    EXPECT_EQ(p.Count(0, 0, 256, 200), 0);  // recorded, not drawn
    EXPECT_FALSE(FillPath(p.dc));           // still open
    ASSERT_TRUE(EndPath(p.dc));
    ASSERT_TRUE(FillPath(p.dc));
    EXPECT_TRUE(p.Black(20, 20));
    EXPECT_FALSE(p.Black(100, 100));
    // FillPath closes the open figure itself. The triangle has legs of 100 and so an area of 5000;
    // the tolerance leaves about one pixel per row along the slanted edge.
    EXPECT_NEAR(p.Count(0, 0, 256, 200), 100 * 100 / 2, 120);
    EXPECT_FALSE(StrokePath(p.dc));  // the path is used up
}

TEST(GdiDcPath, GeometricPensDrawWideLinesWithTheirCaps) {
    for (DWORD cap : {DWORD{PS_ENDCAP_FLAT}, DWORD{PS_ENDCAP_SQUARE}}) {
        Page p;
        LOGBRUSH lb{BS_SOLID, 0, 0};
        HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | cap | PS_JOIN_MITER, 10, &lb, 0, nullptr);
        ASSERT_NE(pen, nullptr);
        SelectObject(p.dc, pen);
        const POINT line[2] = {{20, 100}, {200, 100}};
        ASSERT_TRUE(Polyline(p.dc, line, 2));
        EXPECT_EQ(p.Count(100, 0, 101, 200), 10);
        // The square cap adds half the pen width, 5 pixels, past x = 200 and so covers 203; the
        // flat one ends at 200.
        EXPECT_EQ(p.Black(203, 100), cap == PS_ENDCAP_SQUARE);
        // The pen has to leave the DC first, because GDI does not delete a pen that is still
        // selected.
        SelectObject(p.dc, GetStockObject(BLACK_PEN));
        DeleteObject(pen);
    }
    LOGBRUSH lb{BS_SOLID, 0, 0};
    EXPECT_EQ(ExtCreatePen(PS_COSMETIC | PS_SOLID, 3, &lb, 0, nullptr), nullptr);
    EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE, 3, &lb, 0, nullptr), nullptr);
}

TEST(GdiDcPath, BlendsFromAMemoryDc) {
    Page source(16, 16);
    PatBlt(source.dc, 0, 0, 16, 16, BLACKNESS);
    Page p;
    ASSERT_TRUE(AlphaBlend(p.dc, 0, 0, 64, 64, source.dc, 0, 0, 16, 16, {AC_SRC_OVER, 0, 255, 0}));
    EXPECT_EQ(p.Count(0, 0, 64, 64), 64 * 64);
    ASSERT_TRUE(TransparentBlt(p.dc, 100, 0, 32, 32, source.dc, 0, 0, 16, 16, RGB(0, 0, 0)));
    EXPECT_EQ(p.Count(100, 0, 132, 32), 0);  // every pixel is the key
    // Targets of the source's upper left, upper right and lower left corners. The source's rows
    // run down the page and its columns run left, a quarter turn into columns 184-199 and rows
    // 0-15.
    const POINT quarter[3] = {{200, 0}, {200, 16}, {184, 0}};
    ASSERT_TRUE(PlgBlt(p.dc, quarter, source.dc, 0, 0, 16, 16, nullptr, 0, 0));
    EXPECT_EQ(p.Count(184, 0, 200, 16), 256);
    TRIVERTEX v[2] = {{0, 100, 0, 0, 0, 0}, {256, 200, 0xFF00, 0xFF00, 0xFF00, 0}};
    GRADIENT_RECT mesh{0, 1};
    ASSERT_TRUE(GradientFill(p.dc, v, 2, &mesh, 1, GRADIENT_FILL_RECT_H));
    // The first 32 of 256 columns are at most an eighth of the way to white, so well over 80% of
    // them stay black.
    EXPECT_GT(p.Count(0, 100, 32, 200), 32 * 100 * 8 / 10);
    EXPECT_LT(p.Count(224, 100, 256, 200), 32 * 100 * 2 / 10);
}

}  // namespace
