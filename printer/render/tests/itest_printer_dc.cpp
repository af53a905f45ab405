// The printer device context on a queue whose port is a file: CreateDC loads
// the installed driver, the drawing calls reach its hooks, and each page the
// simulated printer decodes equals the same drawing made on a memory DC.
// Banded pages (Legal at 1200 dpi with little free memory) are replayed band
// by band and come out as the one-band page would.
#include "printer_dc_fixture.h"

namespace {

using namespace rendertest;

TEST_F(PrinterDcTest, APageIsDecodedAsTheMemoryDcDrewIt) {
    struct Case {
        const char* name;
        SHORT paper;
        SHORT dpi;
        const char* avail;
        bool negative;
    };
    for (const Case c : {Case{"A4 600 one band", 9, 600, "67108864", false}, Case{"A4 600 negative", 9, 600, "67108864", true},
                         Case{"Legal 1200 in bands", 5, 1200, "6291456", false}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(plat::SetRootSetting("memory.avail", c.avail));
        render::SettingsRecord s = Settings(c.paper, c.dpi);
        s.priv.Negative = c.negative ? 1 : 0;
        HDC dc = CreateDCW(nullptr, kQueue, nullptr, &s.dm);
        ASSERT_NE(dc, nullptr) << GetLastError();
        const LONG w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), c.dpi);
        EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 8);
        HFONT font = TestFont(c.dpi * 10 / 72);
        DOCINFOW doc{20, u"dc test", nullptr, nullptr, 0};
        ASSERT_GT(StartDocW(dc, &doc), 0);
        ASSERT_GT(StartPage(dc), 0);
        Draw(dc, w, h, font);
        ASSERT_GT(EndPage(dc), 0);
        ASSERT_GT(EndDoc(dc), 0);
        EXPECT_TRUE(DeleteDC(dc));

        const auto bytes = Stream();
        const auto report = mfpsim::print::CheckJob(bytes);
        ASSERT_FALSE(report.error) << report.error->rule << " at " << report.error->offset;
        ASSERT_TRUE(report.complete);
        ASSERT_EQ(report.pages.size(), 1u);
        const auto& page = report.pages[0];
        ASSERT_EQ(page.rasterWidth, w);
        // A 1200-dpi page carries 4 more (white) lines.
        ASSERT_EQ(page.rasterHeight, h + (c.dpi == 1200 ? 4 : 0));

        MemoryPage reference(w, h);
        Draw(reference.dc, w, h, font, [&] { PaintRealizedFills(reference, c.dpi); });
        const LONG rowBytes = page.paddedWidth / 8;
        long mismatches = 0, black = 0;
        for (LONG y = 0; y < h; ++y)
            for (LONG x = 0; x < w; ++x) {
                // A negative print sends the band as drawn: white as 1 bits.
                const bool decoded = (((page.bitmap[static_cast<size_t>(y * rowBytes + x / 8)] >> (7 - x % 8)) & 1) != 0) != c.negative;
                mismatches += decoded != reference.Black(x, y);
                black += decoded;
            }
        EXPECT_EQ(mismatches, 0);
        EXPECT_GT(black, 10000);
        DeleteObject(font);
    }
}

}  // namespace

namespace {

using namespace rendertest;

// A 2 x 2 poster: one page drawn at twice the size comes out as four pages,
// each the tile of the drawing at its place.
TEST_F(PrinterDcTest, APosterPageComesOutAsItsFourTiles) {
    ASSERT_TRUE(plat::SetRootSetting("memory.avail", "67108864"));
    render::SettingsRecord s = Settings(9, 300);
    s.priv.Poster = 1;
    HDC dc = CreateDCW(nullptr, kQueue, nullptr, &s.dm);
    ASSERT_NE(dc, nullptr);
    const LONG w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
    HFONT font = TestFont(60);
    DOCINFOW doc{20, u"poster", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &doc), 0);
    ASSERT_GT(StartPage(dc), 0);
    Draw(dc, w, h, font);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);

    const auto report = mfpsim::print::CheckJob(Stream());
    ASSERT_FALSE(report.error) << report.error->rule;
    ASSERT_EQ(report.pages.size(), 4u);
    MemoryPage reference(w, h);
    Draw(reference.dc, w, h, font);
    for (size_t t = 0; t < 4; ++t) {
        SCOPED_TRACE(t);
        const auto& page = report.pages[t];
        const LONG tw = page.rasterWidth, th = page.rasterHeight;
        EXPECT_EQ(tw * 2, w);
        EXPECT_EQ(th * 2, h);
        const LONG ox = static_cast<LONG>(t % 2) * tw, oy = static_cast<LONG>(t / 2) * th;
        const LONG rowBytes = page.paddedWidth / 8;
        long mismatches = 0;
        for (LONG y = 0; y < th; ++y)
            for (LONG x = 0; x < tw; ++x) {
                const bool decoded = (page.bitmap[static_cast<size_t>(y * rowBytes + x / 8)] >> (7 - x % 8)) & 1;
                mismatches += decoded != reference.Black(ox + x, oy + y);
            }
        EXPECT_EQ(mismatches, 0);
    }
    DeleteObject(font);
}

}  // namespace
