// Copy sheet composition as a table of cases at 1, 8 and 24 bits: the
// pieces' sizes and places are written out in each case, and the sheet is
// compared pixel by pixel with a reference painted one pixel at a time
// from those numbers (white, then each piece by nearest pixel, turned for
// two-up, then the white rectangle after piece 2).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "copy_compose.h"
#include "imaging/page_ops.h"

namespace {

using velto::CopySheetState;
using velto::PageImage;
using velto::SheetLayout;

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
        break;
    case 8: row[x] = BYTE(v); break;
    default: row[3 * x] = BYTE(v >> 16), row[3 * x + 1] = BYTE(v >> 8), row[3 * x + 2] = BYTE(v); break;
    }
}

// The scanner's palettes: 1 bit {white, black} (white 0), 8-bit grey (white 255).
int White(int bits) { return bits == 1 ? 0 : bits == 8 ? 255 : 0xFFFFFF; }

// A page whose pixels differ from page to page and from place to place, never white.
PageImage Page(int bits, int w, int h, int seed) {
    PageImage page;
    EXPECT_TRUE(plat::imaging::CreateBitmap(w, h, bits, page));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            Set(page, x, y,
                bits == 1    ? ((x / 3 + y / 2 + seed) % 3 != 0)
                : bits == 8  ? (x * 7 + y * 13 + seed * 50) % 250
                             : ((x & 0xFF) << 16) | ((y & 0xFF) << 8) | (seed * 40 % 250));
    page.XResolution = page.YResolution = 200;
    return page;
}

struct Piece {
    int w, h;      // the page's size
    int sw, sh;    // scaled size (before a turn)
    int x, y;      // where the (turned) piece lies on the sheet
};

struct Case {
    const char* name;
    SheetLayout layout;
    int sheetW, sheetH;
    std::vector<Piece> pieces;
    int recordW, recordH;  // the page record after the last piece
    int clearX = 0, clearY = 0;  // the white rectangle after piece 2 (piece 2's size)
};

// The sheet painted one pixel at a time from the case's numbers.
std::vector<int> Reference(const Case& c, int bits, const std::vector<PageImage>& pages) {
    std::vector<int> sheet(std::size_t(c.sheetW) * c.sheetH, White(bits));
    for (std::size_t n = 0; n < c.pieces.size(); ++n) {
        const Piece& p = c.pieces[n];
        const bool turned = c.layout == SheetLayout::TwoUp;
        const int pw = turned ? p.sh : p.sw, ph = turned ? p.sw : p.sh;
        for (int ty = 0; ty < ph; ++ty)
            for (int tx = 0; tx < pw; ++tx) {
                const int X = p.x + tx, Y = p.y + ty;
                if (X < 0 || Y < 0 || X >= c.sheetW || Y >= c.sheetH) continue;
                // A quarter turn clockwise: the scaled piece's (u, v) lies at (sh - 1 - v, u).
                const int u = turned ? ty : tx, v = turned ? p.sh - 1 - tx : ty;
                sheet[std::size_t(Y) * c.sheetW + X] = Get(pages[n], u * p.w / p.sw, v * p.h / p.sh);
            }
        if (n == 2 && c.layout != SheetLayout::TwoUp)
            for (int y = c.clearY; y < c.clearY + p.sh && y < c.sheetH; ++y)
                for (int x = c.clearX; x < c.clearX + p.sw && x < c.sheetW; ++x)
                    sheet[std::size_t(y) * c.sheetW + x] = White(bits);
    }
    return sheet;
}

void Compose(const Case& c, int bits) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(bits) + " bits");
    std::vector<PageImage> pages;
    for (std::size_t n = 0; n < c.pieces.size(); ++n)
        pages.push_back(Page(bits, c.pieces[n].w, c.pieces[n].h, int(n) + 1));
    CopySheetState state;
    PageImage record;
    for (std::size_t n = 0; n < pages.size(); ++n) {
        ASSERT_TRUE(plat::imaging::CopyBitmap(pages[n], record));
        ASSERT_TRUE(velto::ComposeNUpPage(c.layout, state, record));
        EXPECT_EQ(state.SheetPieces, int(n) + 1);
    }
    ASSERT_EQ(state.CopySheet.Width(), c.sheetW);
    ASSERT_EQ(state.CopySheet.Height(), c.sheetH);
    ASSERT_EQ(record.Width(), c.recordW);
    ASSERT_EQ(record.Height(), c.recordH);
    EXPECT_EQ(record.BitsPerPixel(), bits);
    EXPECT_EQ(record.Palette(), pages[0].Palette());
    const std::vector<int> expected = Reference(c, bits, pages);
    int wrong = 0;
    for (int y = 0; y < c.sheetH; ++y)
        for (int x = 0; x < c.sheetW; ++x) {
            const int want = expected[std::size_t(y) * c.sheetW + x];
            if (Get(state.CopySheet, x, y) != want && wrong++ < 3)
                ADD_FAILURE() << "sheet pixel (" << x << ", " << y << ") is " << Get(state.CopySheet, x, y)
                              << ", not " << want;
            if (x < c.recordW && y < c.recordH && Get(record, x, y) != want && wrong++ < 3)
                ADD_FAILURE() << "record pixel (" << x << ", " << y << ") differs from the sheet";
        }
}

// Small pages at every depth.
const std::vector<Case> kSmallCases = {
    // half = 143; r = 143 / 203; the piece 135 x 192 turned to 192 x 135 at x = 5.
    {"two-up", SheetLayout::TwoUp, 203, 287, {{203, 287, 135, 192, 5, 0}, {203, 287, 135, 192, 5, 143}}, 203, 287},
    // A sheet completed early: the lower half stays white.
    {"two-up, one piece", SheetLayout::TwoUp, 203, 287, {{203, 287, 135, 192, 5, 0}}, 203, 287},
    // A larger second page is scaled from its own size: 135 x trunc(400 x 0.572 x 0.95) = 217,
    // wider than the sheet once turned, so x = (203 - 217) / 2 = -7.
    {"two-up, larger second page", SheetLayout::TwoUp, 203, 287,
     {{203, 287, 135, 192, 5, 0}, {250, 400, 135, 217, -7, 143}}, 203, 287},
    {"four-up", SheetLayout::FourUp, 203, 287,
     {{203, 287, 95, 135, 17, 17}, {203, 287, 95, 135, 118, 17}, {203, 287, 95, 135, 17, 160},
      {203, 287, 95, 135, 118, 160}},
     203, 287, 101, 143},
    // Three pieces, the second larger than the sheet's quarter: it reaches
    // the last quarter, which the white rectangle after piece 2 clears in part;
    // 200 x 0.95 gives 189.
    {"four-up, three pieces, larger second page", SheetLayout::FourUp, 203, 287,
     {{203, 287, 95, 135, 17, 17}, {400, 500, 189, 237, 118, 17}, {203, 287, 95, 135, 17, 160}}, 203, 287, 101, 143},
    // Cards of 160 x 100: 160 x 0.95 and 100 x 0.95 fall just below 152 and
    // 95, so the card is 151 x 94 on a sheet of 302 x 188; the record is the
    // first cell, then the top half, then the whole sheet.
    {"one card", SheetLayout::Card, 302, 188, {{160, 100, 151, 94, 0, 0}}, 151, 94},
    {"two cards", SheetLayout::Card, 302, 188, {{160, 100, 151, 94, 0, 0}, {160, 100, 151, 94, 151, 0}}, 302, 94},
    {"three cards", SheetLayout::Card, 302, 188,
     {{160, 100, 151, 94, 0, 0}, {160, 100, 151, 94, 151, 0}, {160, 100, 151, 94, 0, 94}}, 302, 188, 151, 94},
    {"four cards", SheetLayout::Card, 302, 188,
     {{160, 100, 151, 94, 0, 0}, {160, 100, 151, 94, 151, 0}, {160, 100, 151, 94, 0, 94},
      {160, 100, 151, 94, 151, 94}},
     302, 188, 151, 94},
};

class ComposeDepth : public ::testing::TestWithParam<int> {};

TEST_P(ComposeDepth, SheetsMatchTheReference) {
    for (const Case& c : kSmallCases) Compose(c, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Depths, ComposeDepth, ::testing::Values(1, 8, 24),
                         [](const auto& info) { return std::to_string(info.param) + "bit"; });

TEST(ComposeNUpPage, PageSizedCasesGiveTheKnownPiecesAndPlaces) {
    const std::vector<Case> cases = {
        // An A4 page at 200 dpi: half = 1169, pieces 1110 x 1569, turned 1569 x 1110 at x = 42.
        {"A4 two-up", SheetLayout::TwoUp, 1654, 2338, {{1654, 2338, 1110, 1569, 42, 0}, {1654, 2338, 1110, 1569, 42, 1169}},
         1654, 2338},
        {"A4 four-up", SheetLayout::FourUp, 1654, 2338,
         {{1654, 2338, 785, 1110, 17, 17}, {1654, 2338, 785, 1110, 844, 17}, {1654, 2338, 785, 1110, 17, 1186},
          {1654, 2338, 785, 1110, 844, 1186}},
         1654, 2338, 827, 1169},
        // 0.95 as a double lies just below 0.95: 580 x 0.95 gives 550 and 1200 x 0.95 gives 1139.
        {"four-up of 1160 x 2400", SheetLayout::FourUp, 1160, 2400, {{1160, 2400, 550, 1139, 17, 17}}, 1160, 2400},
        {"two-up, half of 1200", SheetLayout::TwoUp, 1700, 2400, {{1700, 2400, 1139, 1609, 45, 0}}, 1700, 2400},
        {"cards of 580 x 1200", SheetLayout::Card, 1100, 2278, {{580, 1200, 550, 1139, 0, 0}}, 550, 1139},
    };
    for (const Case& c : cases) Compose(c, 8);
}

TEST(ComposeNUpPage, AFullSheetTakesNoMorePieces) {
    CopySheetState state;
    PageImage page = Page(8, 40, 60, 1);
    for (int n = 0; n < 2; ++n) {
        PageImage copy;
        ASSERT_TRUE(plat::imaging::CopyBitmap(page, copy));
        ASSERT_TRUE(velto::ComposeNUpPage(SheetLayout::TwoUp, state, copy));
    }
    PageImage third = Page(8, 40, 60, 3);
    ASSERT_TRUE(velto::ComposeNUpPage(SheetLayout::TwoUp, state, third));
    EXPECT_EQ(state.SheetPieces, 2);
    EXPECT_EQ(Get(third, 5, 5), Get(Page(8, 40, 60, 3), 5, 5));  // the page record untouched

    state.Reset();
    EXPECT_TRUE(state.CopySheet.Empty());
    EXPECT_EQ(state.SheetPieces, 0);
}

}  // namespace
