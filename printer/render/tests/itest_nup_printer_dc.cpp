// Sheets of several pages printed through the printer DC on the installed
// driver: each decoded sheet equals the sheet composed from its pages drawn
// on memory DCs of the page's size.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "nup_composer.h"
#include "printer_dc_fixture.h"

namespace {

using namespace rendertest;

// The test page with its number as a row of squares at the top.
void DrawNumbered(HDC dc, LONG w, LONG h, HFONT font, int number) {
    Draw(dc, w, h, font);
    for (int i = 0; i < number; ++i) PatBlt(dc, 60 + i * 60, 60, 30, 30, BLACKNESS);
}

TEST_F(PrinterDcTest, SheetsEqualTheSheetComposedFromTheirPages) {
    ASSERT_TRUE(plat::SetRootSetting("memory.avail", "67108864"));
    const struct {
        LONG perSheet;
        LONG order;
        bool landscape;
        int pages;
        LONG border;
    } cases[] = {
        {4, 1, false, 3, 0},
        {2, 1, false, 2, 0},  // turned pages, composed in memory
        {9, 2, true, 4, 0},   // turned pages on byte-wide lines
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.perSheet << " up, order " << c.order << (c.landscape ? ", landscape" : ""));
        Stream();  // the earlier job has reached the port
        std::filesystem::remove(root_.c() / "job.prn");
        render::SettingsRecord s = Settings(9, 600);
        s.priv.PagesPerSheet = c.perSheet;
        s.priv.NupOrder = c.order;
        s.priv.Border = c.border;
        if (c.landscape) s.dm.dmOrientation = DMORIENT_LANDSCAPE;
        HDC dc = CreateDCW(nullptr, kQueue, nullptr, &s.dm);
        ASSERT_NE(dc, nullptr);
        const LONG w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
        HFONT font = TestFont(40);
        DOCINFOW doc{20, u"sheets", nullptr, nullptr, 0};
        ASSERT_GT(StartDocW(dc, &doc), 0);
        for (int p = 1; p <= c.pages; ++p) {
            ASSERT_GT(StartPage(dc), 0);
            DrawNumbered(dc, w, h, font, p);
            ASSERT_GT(EndPage(dc), 0);
        }
        ASSERT_GT(EndDoc(dc), 0);
        DeleteDC(dc);

        const auto report = mfpsim::print::CheckJob(Stream());
        ASSERT_FALSE(report.error) << report.error->rule;
        ASSERT_EQ(report.pages.size(), 1u);
        const auto& sheet = report.pages[0];

        std::vector<std::unique_ptr<MemoryPage>> refs;
        for (int p = 1; p <= c.pages; ++p) {
            refs.push_back(std::make_unique<MemoryPage>(w, h));
            DrawNumbered(refs.back()->dc, w, h, font, p);
            PaintRealizedFills(*refs.back(), 600);
        }
        // Where each page lies on the sheet, and which way it is turned.
        const bool turned = c.perSheet == 2 ? !c.landscape : c.landscape;
        const LONG slotW = turned ? h : w, slotH = turned ? w : h;
        const LONG across = c.perSheet == 9 ? 3 : c.perSheet == 4 ? 2 : 1;
        const LONG down = c.perSheet == 2 ? 2 : across;
        std::vector<int> table{0, 1};
        if (c.perSheet != 2)
            table = render::NupOrderTable(static_cast<DWORD>(c.perSheet), c.landscape, false, static_cast<DWORD>(c.order));
        ASSERT_EQ(static_cast<LONG>(sheet.rasterHeight), slotH * down);
        const LONG rowBytes = sheet.paddedWidth / 8;
        long mismatches = 0, black = 0;
        for (LONG y = 0; y < slotH * down; ++y)
            for (LONG x = 0; x < static_cast<LONG>(sheet.paddedWidth); ++x) {
                const bool decoded = (sheet.bitmap[static_cast<size_t>(y * rowBytes + x / 8)] >> (7 - x % 8)) & 1;
                black += decoded;
                bool expected = false;
                const LONG col = x / slotW, row = y / slotH;
                if (col < across) {
                    const int page = table[static_cast<size_t>(row * across + col)];
                    const LONG dx = x % slotW, dy = y % slotH;
                    // A turned page is a quarter turn clockwise: a device line is a page column.
                    const LONG px = turned ? dy : dx, py = turned ? h - 1 - dx : dy;
                    if (page < c.pages) expected = refs[static_cast<size_t>(page)]->Black(px, py);
                }
                mismatches += decoded != expected;
            }
        EXPECT_EQ(mismatches, 0);
        EXPECT_GT(black, 10000);
        EXPECT_EQ(sheet.dotCount, sheet.decodedBlack);
        DeleteObject(font);
    }
}

}  // namespace
