// Turned and synthesised text on a memory DC: the escapement turns the
// baseline and the glyphs about the reference point, the extent stays the
// unturned run's, and a face without bold or italic is emboldened or
// slanted; the DC's default font can be selected back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "win/gdi_dc.h"
#include "memory_page.h"

namespace {

using Page = mfptest::MemoryPage;

struct Ink {
    long count = 0;
    LONG left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

Ink InkOf(const Page& p, LONG y0 = 0, LONG y1 = -1) {
    Ink ink;
    if (y1 < 0) y1 = p.height;
    for (LONG y = y0; y < y1; ++y)
        for (LONG x = 0; x < p.width; ++x)
            if (p.Black(x, y)) {
                ++ink.count;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x + 1);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y + 1);
            }
    return ink;
}

HFONT FontOf(const char16_t* face, LONG pixels, LONG escapement, LONG weight = FW_NORMAL, BYTE italic = 0) {
    LOGFONTW lf{};
    lf.lfHeight = -pixels;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfEscapement = lf.lfOrientation = escapement;
    std::u16string name = face;
    std::copy(name.begin(), name.end(), lf.lfFaceName);
    return CreateFontIndirectW(&lf);
}

TEST(GdiTextTurned, TheEscapementTurnsTheRunAboutItsReferencePoint) {
    const std::u16string text = u"HHHHHH";
    SIZE flat{};
    {
        Page page(16, 16);
        HFONT f = FontOf(u"DejaVu Sans", 40, 0);
        SelectObject(page.dc, f);
        ASSERT_TRUE(GetTextExtentPointW(page.dc, text.c_str(), 6, &flat));
        DeleteObject(f);
    }
    const LONG x0 = 400, y0 = 400;
    struct Case {
        LONG tenths;
        // The box the turned run fills, from the reference point, in units
        // of the extent's cx and cy.
        int left_cx, left_cy, right_cx, right_cy, top_cx, top_cy, bottom_cx, bottom_cy;
    };
    for (const Case c : {Case{0, 0, 0, 1, 0, 0, 0, 0, 1}, Case{900, 0, 0, 0, 1, -1, 0, 0, 0},
                         Case{1800, -1, 0, 0, 0, 0, -1, 0, 0}, Case{2700, 0, -1, 0, 0, 0, 0, 1, 0},
                         Case{-900, 0, -1, 0, 0, 0, 0, 1, 0}}) {
        SCOPED_TRACE(c.tenths);
        Page page(800, 800);
        HFONT f = FontOf(u"DejaVu Sans", 40, c.tenths);
        ASSERT_NE(f, nullptr);
        SelectObject(page.dc, f);
        SIZE extent{};
        ASSERT_TRUE(GetTextExtentPointW(page.dc, text.c_str(), 6, &extent));
        // The extent is the unturned run's.
        EXPECT_NEAR(extent.cx, flat.cx, 3);
        EXPECT_EQ(extent.cy, flat.cy);
        SetBkMode(page.dc, TRANSPARENT);
        ASSERT_TRUE(ExtTextOutW(page.dc, x0, y0, 0, nullptr, text.c_str(), 6, nullptr));
        const Ink ink = InkOf(page);
        const LONG cx = extent.cx, cy = extent.cy;
        const LONG left = x0 + c.left_cx * cx + c.left_cy * cy, right = x0 + c.right_cx * cx + c.right_cy * cy;
        const LONG top = y0 + c.top_cx * cx + c.top_cy * cy, bottom = y0 + c.bottom_cx * cx + c.bottom_cy * cy;
        EXPECT_GE(ink.left, left - 2);
        EXPECT_LE(ink.right, right + 2);
        EXPECT_GE(ink.top, top - 2);
        EXPECT_LE(ink.bottom, bottom + 2);
        // The ink runs along the turned baseline.
        const LONG along = c.tenths % 1800 == 0 ? ink.right - ink.left : ink.bottom - ink.top;
        EXPECT_GT(along, cx * 8 / 10);
        DeleteObject(f);
    }
}

TEST(GdiTextTurned, AHalfTurnedRunFillsItsTurnedBox) {
    Page page(900, 900);
    HFONT f = FontOf(u"DejaVu Sans", 48, 450);
    SelectObject(page.dc, f);
    const std::u16string text = u"COPY";
    SIZE e{};
    ASSERT_TRUE(GetTextExtentPointW(page.dc, text.c_str(), 4, &e));
    SetBkMode(page.dc, TRANSPARENT);
    ExtTextOutW(page.dc, 300, 600, 0, nullptr, text.c_str(), 4, nullptr);
    const Ink ink = InkOf(page);
    const double s = std::sqrt(0.5);
    // Top-left corner of the box at the reference point, its top edge rising.
    EXPECT_GE(ink.left, 300 - 2);
    EXPECT_LE(ink.right, 300 + static_cast<LONG>((e.cx + e.cy) * s) + 2);
    EXPECT_GE(ink.top, 600 - static_cast<LONG>(e.cx * s) - 2);
    EXPECT_LE(ink.bottom, 600 + static_cast<LONG>(e.cy * s) + 2);
    EXPECT_GT(ink.right - ink.left, static_cast<LONG>(e.cx * s * 0.8));
    DeleteObject(f);
}

// A face with only a regular style: bold and italic are made from it.
TEST(GdiTextTurned, BoldAndItalicAreSynthesisedForAFaceWithoutThem) {
    const char16_t* face = u"DejaVu Math TeX Gyre";
    const std::u16string text = u"IIIIII";
    auto draw = [&](LONG weight, BYTE italic, Ink* top, Ink* bottom) {
        Page page(600, 120);
        HFONT f = FontOf(face, 60, 0, weight, italic);
        SelectObject(page.dc, f);
        SetBkMode(page.dc, TRANSPARENT);
        ExtTextOutW(page.dc, 20, 20, 0, nullptr, text.c_str(), 6, nullptr);
        const Ink all = InkOf(page);
        const LONG mid = (all.top + all.bottom) / 2;
        *top = InkOf(page, all.top, mid);
        *bottom = InkOf(page, mid, all.bottom);
        DeleteObject(f);
        return all;
    };
    Ink rt, rb, bt, bb, it, ib;
    const Ink regular = draw(FW_NORMAL, 0, &rt, &rb);
    const Ink bold = draw(FW_BOLD, 0, &bt, &bb);
    const Ink italic = draw(FW_NORMAL, 1, &it, &ib);
    ASSERT_GT(regular.count, 500);
    EXPECT_GT(bold.count, regular.count * 12 / 10);
    // Upright strokes: the upper half starts where the lower half does;
    // slanted ones lean right.
    EXPECT_NEAR(rt.left, rb.left, 1);
    EXPECT_GT(it.left, ib.left + 3);
    EXPECT_NEAR(italic.count, regular.count, regular.count / 5);
}

TEST(GdiTextTurned, SelectObjectAnswersTheDefaultFontSoItCanBeSelectedBack) {
    Page page(64, 16);
    SIZE before{}, after{};
    ASSERT_TRUE(GetTextExtentPointW(page.dc, u"Wide", 4, &before));
    LOGFONTW lf{};
    lf.lfHeight = -40;
    HFONT big = CreateFontIndirectW(&lf);
    ASSERT_NE(big, nullptr);
    HGDIOBJ old = SelectObject(page.dc, big);
    ASSERT_NE(old, nullptr);
    EXPECT_NE(old, static_cast<HGDIOBJ>(big));
    SelectObject(page.dc, old);
    DeleteObject(big);
    ASSERT_TRUE(GetTextExtentPointW(page.dc, u"Wide", 4, &after));
    EXPECT_EQ(after.cx, before.cx);
}

}  // namespace
