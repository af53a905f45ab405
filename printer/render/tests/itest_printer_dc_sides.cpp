// Printer DC pages on the installed driver, decoded by the simulated
// printer: landscape pages and duplex backs against the memory DC's drawing
// turned as the paper carries it, the scale, and a blank page equal to the
// stream writer's own blank job.
#include "child_process.h"
#include "printer_dc_fixture.h"

namespace {

using namespace rendertest;

bool DecodedBlack(const mfpsim::print::PageReport& page, LONG x, LONG y) {
    const LONG rowBytes = page.paddedWidth / 8;
    return (page.bitmap[static_cast<size_t>(y * rowBytes + x / 8)] >> (7 - x % 8)) & 1;
}

// The reference page: the test page with the driver's fills.
void DrawReference(MemoryPage& page, HFONT font, int dpi) {
    Draw(page.dc, page.width, page.height, font, [&] { PaintRealizedFills(page, dpi); });
}

class PrinterDcSides : public PrinterDcTest {
protected:
    // One job of `pages` test pages; false when a call of the job fails.
    bool Print(render::SettingsRecord s, int pages, LONG* w, LONG* h, HFONT font) {
        HDC dc = CreateDCW(nullptr, kQueue, nullptr, &s.dm);
        if (dc == nullptr) return false;
        *w = GetDeviceCaps(dc, HORZRES);
        *h = GetDeviceCaps(dc, VERTRES);
        DOCINFOW doc{20, u"sides", nullptr, nullptr, 0};
        bool ok = StartDocW(dc, &doc) > 0;
        for (int p = 0; ok && p < pages; ++p) {
            ok = StartPage(dc) > 0;
            if (ok) Draw(dc, *w, *h, font);
            ok = ok && EndPage(dc) > 0;
        }
        ok = ok && EndDoc(dc) > 0;
        DeleteDC(dc);
        return ok;
    }
};

// Decoded page (X, Y) as a point of the page drawn: a landscape page is
// carried a quarter turn clockwise, a turned back side half a turn more.
TEST_F(PrinterDcSides, LandscapePagesAndDuplexBacksAreThePageTurnedAsThePaperCarriesIt) {
    ASSERT_TRUE(plat::SetRootSetting("memory.avail", "67108864"));
    struct Case {
        const char* name;
        bool landscape;
        SHORT duplex;
        int pages;
        bool backTurned;  // page 2 turned by 180 degrees
    };
    for (const Case c : {Case{"landscape", true, 1, 1, false}, Case{"portrait, short-edge backs", false, 3, 2, true},
                         Case{"landscape, long-edge backs", true, 2, 2, true},
                         Case{"portrait, long-edge backs", false, 2, 2, false},
                         Case{"one duplex page gets a blank back", false, 3, 1, false}}) {
        SCOPED_TRACE(c.name);
        Stream();
        std::filesystem::remove(root_.c() / "job.prn");
        render::SettingsRecord s = Settings(9, 600);
        if (c.landscape) s.dm.dmOrientation = DMORIENT_LANDSCAPE;
        s.dm.dmDuplex = c.duplex;
        HFONT font = TestFont(60);
        LONG w = 0, h = 0;
        ASSERT_TRUE(Print(s, c.pages, &w, &h, font));
        const auto report = mfpsim::print::CheckJob(Stream());
        ASSERT_FALSE(report.error) << report.error->rule << " at " << report.error->offset;
        const size_t sides = c.duplex != 1 ? static_cast<size_t>((c.pages + 1) / 2 * 2) : static_cast<size_t>(c.pages);
        ASSERT_EQ(report.pages.size(), sides);
        MemoryPage reference(w, h);
        DrawReference(reference, font, 600);
        for (size_t p = 0; p < sides; ++p) {
            SCOPED_TRACE(p + 1);
            const auto& page = report.pages[p];
            if (static_cast<int>(p) >= c.pages) {  // the blank back
                EXPECT_EQ(page.decodedBlack, 0u);
                continue;
            }
            const bool half = p == 1 && c.backTurned;
            const LONG rw = c.landscape ? h : w, rh = c.landscape ? w : h;
            ASSERT_EQ(page.rasterWidth, rw);
            ASSERT_EQ(page.rasterHeight, rh);
            long mismatches = 0, black = 0;
            for (LONG y = 0; y < rh; ++y)
                for (LONG x = 0; x < rw; ++x) {
                    const LONG X = half ? rw - 1 - x : x, Y = half ? rh - 1 - y : y;
                    const LONG px = c.landscape ? Y : X, py = c.landscape ? h - 1 - X : Y;
                    const bool decoded = DecodedBlack(page, x, y);
                    mismatches += decoded != reference.Black(px, py);
                    black += decoded;
                }
            EXPECT_EQ(mismatches, 0);
            EXPECT_GT(black, 10000);
        }
        DeleteObject(font);
    }
}

// The scale makes the drawing smaller or larger on the paper: the page has
// the scale's logical resolution and size, and each logical dot is a dot of
// the paper. At 50 % the whole page fills half the paper's extent; at 200 %
// the paper shows the page's top-left quarter, twice as large.
TEST_F(PrinterDcSides, TheScaleDrawsThePageHalfOrTwiceAsLargeOnThePaper) {
    ASSERT_TRUE(plat::SetRootSetting("memory.avail", "67108864"));
    const struct {
        SHORT scale;
        int logicalDpi;
        LONG pageW, pageH;  // logical page size
    } cases[] = {{50, 300, 2336, 3376}, {200, 1200, 9344, 13504}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        Stream();
        std::filesystem::remove(root_.c() / "job.prn");
        render::SettingsRecord s = Settings(9, 600);
        s.dm.dmScale = c.scale;
        HFONT font = TestFont(60);
        HDC dc = CreateDCW(nullptr, kQueue, nullptr, &s.dm);
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), c.logicalDpi);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), c.logicalDpi);
        DeleteDC(dc);
        LONG w = 0, h = 0;
        ASSERT_TRUE(Print(s, 1, &w, &h, font));
        EXPECT_EQ(w, c.pageW);
        EXPECT_EQ(h, c.pageH);
        const auto report = mfpsim::print::CheckJob(Stream());
        ASSERT_FALSE(report.error) << report.error->rule << " at " << report.error->offset;
        ASSERT_EQ(report.pages.size(), 1u);
        const auto& page = report.pages[0];
        // The paper's raster: the page's size at 50 %, the 100 % page at 200 %.
        ASSERT_EQ(page.rasterWidth, std::min<LONG>(w, 4672));
        ASSERT_EQ(page.rasterHeight, std::min<LONG>(h, 6752));
        MemoryPage reference(w, h);
        DrawReference(reference, font, 600);
        long mismatches = 0, black = 0;
        for (LONG y = 0; y < page.rasterHeight; ++y)
            for (LONG x = 0; x < page.rasterWidth; ++x) {
                const bool decoded = DecodedBlack(page, x, y);
                mismatches += decoded != reference.Black(x, y);
                black += decoded;
            }
        EXPECT_EQ(mismatches, 0);
        EXPECT_GT(black, 10000);
        DeleteObject(font);
    }
}

// A page with nothing drawn leaves the DC as the stream writer's own blank
// page: the job equals printblank's on the same queue byte for byte.
TEST_F(PrinterDcSides, ABlankPageIsTheStreamWritersBlankJob) {
    ASSERT_TRUE(plat::SetRootSetting("memory.avail", "67108864"));
    const std::string queue = "DC Printer";
    ASSERT_EQ(mfptest::WaitPid(mfptest::Spawn((mfptest::BinDir() / "printblank").string(), {queue})), 0);
    const auto blank = Stream();
    std::filesystem::remove(root_.c() / "job.prn");
    ASSERT_FALSE(blank.empty());

    // printblank's settings: the queue's defaults for this country.
    render::SetMetricFlag(render::IsMetricCountry() != 0);
    render::SettingsRecord s;
    render::SetDefaultDevmode(&s, kQueue);
    HDC dc = CreateDCW(nullptr, kQueue, nullptr, &s.dm);
    ASSERT_NE(dc, nullptr);
    DOCINFOW doc{20, u"printblank", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &doc), 0);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    const auto page = Stream();
    EXPECT_EQ(page.size(), blank.size());
    EXPECT_TRUE(page == blank) << "the DC's blank page differs from printblank's";
    const auto report = mfpsim::print::CheckJob(page);
    ASSERT_FALSE(report.error) << report.error->rule;
    ASSERT_EQ(report.pages.size(), 1u);
    EXPECT_EQ(report.pages[0].decodedBlack, 0u);
}

}  // namespace
