// Watermarks and overlays through the printer DC on a queue whose port is a
// file: the driver draws the mark into every band through the DC it got
// with escape 6001, and each page the simulated printer decodes equals the
// page and the mark drawn by the test on memory DCs, a dot black where either
// is black. One-band and banded pages, landscape, ResetDC in mid-job, the
// page rule on plain pages and a poster, and the job-start flags.
#include <filesystem>
#include <fstream>
#include <memory>

#include "marks.h"
#include "nup_composer.h"
#include "printer_dc_fixture.h"

namespace {

using namespace rendertest;

// Clears the whole field first, then copies at most width - 1 units, so the text always ends in a
// zero and nothing stale follows it. "COPY" in a field of 32 leaves 28 zeros; longer text is cut
// without a word.
void SetText(WCHAR* field, size_t width, const std::u16string& text) {
    std::fill_n(field, width, 0);
    std::copy_n(text.begin(), std::min(text.size(), width - 1), field);
}

// The record starts zeroed, so whatever is not set here stays 0. Angle is in whole degrees and
// PointSize in whole points; DrawMark passes the size on in tenths of a point, 72 as 720.
render::WATERMARK_RECORD Mark(const std::u16string& text, WORD angle, WORD points, WORD density, WORD style = 0) {
    render::WATERMARK_RECORD m{};
    SetText(m.Name, 32, u"Test mark");
    SetText(m.FaceName, 34, u"DejaVu Sans");
    SetText(m.Text, 32, text);
    m.Angle = angle;
    m.PointSize = points;
    m.Density = density;
    m.Style = style;
    return m;
}

// The mark as the test draws it on a memory DC made for the printer DC: the
// font the driver would make, the grey, the centred reference point.
void DrawMark(HDC printer, HDC page, const render::WATERMARK_RECORD& m, LONG w, LONG h) {
    // The font is made for the printer DC but selected into the page's DC. That ties every caller
    // to an order: DrawMark has to run before DeleteDC on the printer DC, and after ResetDC if the
    // mark belongs to a later page.
    const int e = render::WatermarkEscapement(m.Angle);
    HFONT font = render::CreateWatermarkFont(printer, m.FaceName, m.PointSize * 10, 0, m.Style, e);
    // A failed ASSERT leaves only this function, not the test that called it; the caller goes on
    // with an unfinished reference page. The macro also requires the function to return void.
    ASSERT_NE(font, nullptr);
    HGDIOBJ old = SelectObject(page, font);
    const BYTE g = render::WatermarkGrey(m.Density);
    SetTextColor(page, RGB(g, g, g));
    // Only the glyphs may leave dots: in opaque mode each text cell would be painted with the
    // background colour as well.
    SetBkMode(page, TRANSPARENT);
    const std::u16string text(m.Text);
    SIZE extent{};
    // GDI measures text as if it were horizontal, whatever the font's escapement. The extent is
    // therefore that of the unturned text, and WatermarkOrigin gets the escapement beside it to
    // find the reference point.
    ASSERT_TRUE(GetTextExtentPointW(page, text.c_str(), static_cast<int>(text.size()), &extent));
    const POINT at = render::WatermarkOrigin(e, extent.cx, extent.cy, w, h);
    const RECT whole{0, 0, w, h};
    ExtTextOutW(page, at.x, at.y, ETO_CLIPPED, &whole, text.c_str(), static_cast<UINT>(text.size()), nullptr);
    // The font has to leave the DC before DeleteObject, since GDI objects must not be deleted
    // while selected.
    SelectObject(page, old);
    DeleteObject(font);
}

// Reads one dot of the packed bitmap, where a row takes paddedWidth / 8 bytes and a set bit is
// black. There is no range check; callers keep x and y inside the raster.
bool DecodedBlack(const mfpsim::print::PageReport& page, LONG x, LONG y) {
    const LONG rowBytes = page.paddedWidth / 8;
    // The leftmost dot is the highest bit of its byte. Dot x = 10 lies in byte 1 of its row and is
    // brought down by a shift of 7 - 2 = 5.
    return (page.bitmap[static_cast<size_t>(y * rowBytes + x / 8)] >> (7 - x % 8)) & 1;
}

// Differences between a decoded page (or its tile at ox, oy) and the union
// of the reference pages. A landscape page comes out turned a quarter
// clockwise: decoded (X, Y) is page (Y, H - 1 - X).
long Mismatches(const mfpsim::print::PageReport& page, const MemoryPage& a, const MemoryPage* b, LONG ox = 0, LONG oy = 0,
                bool turned = false) {
    long wrong = 0;
    for (LONG y = 0; y < page.rasterHeight; ++y)
        for (LONG x = 0; x < page.rasterWidth; ++x) {
            // With a reference 100 dots high, the turned dot (0, 5) is compared with page dot (5,
            // 99) and (99, 5) with (5, 0). The tile offsets apply to unturned pages only.
            const LONG px = turned ? y : ox + x, py = turned ? a.height - 1 - x : oy + y;
            // Raster dots that fall outside the reference page are skipped, not counted as wrong,
            // so a result of 0 speaks only for the area both have in common.
            if (px < 0 || py < 0 || px >= a.width || py >= a.height) continue;
            // The expectation is an OR of the two pages, so a mark that wiped out black of the
            // page with white counts as a mismatch just like a mark that is not there.
            const bool expected = a.Black(px, py) || (b != nullptr && b->Black(px, py));
            wrong += DecodedBlack(page, x, y) != expected;
        }
    return wrong;
}

// Number of black dots and their mean position, not a bounding rectangle.
struct InkBox {
    long count = 0;
    double cx = 0, cy = 0;
};
InkBox InkOf(const MemoryPage& p) {
    InkBox box;
    for (LONG y = 0; y < p.height; ++y)
        for (LONG x = 0; x < p.width; ++x)
            if (p.Black(x, y)) {
                ++box.count;
                box.cx += x;
                box.cy += y;
            }
    // On a page without ink the division is left out and the centre stays at 0, 0; callers check
    // count to tell that apart from real ink.
    if (box.count > 0) {
        box.cx /= static_cast<double>(box.count);
        box.cy /= static_cast<double>(box.count);
    }
    return box;
}

// Adds the text watermark to the fixture's settings. The overlay tests start from the plain
// Settings and set MarkKind 1 themselves.
class PrinterMarksTest : public PrinterDcTest {
protected:
    // MarkPages selects the pages that get the mark: 1, the default here, is every page, 2 the
    // first page only and 0 every page but the first.
    render::SettingsRecord MarkSettings(SHORT paper, SHORT dpi, const render::WATERMARK_RECORD& m, LONG pages = 1) {
        render::SettingsRecord s = Settings(paper, dpi);
        s.priv.MarkKind = 0;
        s.priv.Watermark = m;
        s.priv.MarkPages = pages;
        return s;
    }
};

// The test draws only the page's own content on the printer DC. The mark must come from the
// driver, and is drawn on a second memory page so that the two can be compared as a union.
TEST_F(PrinterMarksTest, TheWatermarkIsDrawnIntoEveryBandOverThePagesOwnBlack) {
    struct Case {
        const char* name;
        SHORT paper, dpi;
        bool landscape;
        const char* avail;
        WORD angle, density;
    };
    // The memory setting decides between one band and several. Legal at 1200 dpi is 10200 x 16800
    // dots, about 21 MB at one bit a dot, far over the 6 MiB given to it; A4 at 600 dpi needs
    // under 5 MB of its 64 MiB.
    for (const Case c : {Case{"A4 600 one band", 9, 600, false, "67108864", 45, 25},
                         Case{"A4 600 landscape", 9, 600, true, "67108864", 30, 60},
                         Case{"Legal 1200 in bands", 5, 1200, false, "6291456", 45, 25}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(plat::SetRootSetting("memory.avail", c.avail));
        const auto mark = Mark(u"COPY", c.angle, 72, c.density);
        render::SettingsRecord s = MarkSettings(c.paper, c.dpi, mark);
        if (c.landscape) s.dm.dmOrientation = DMORIENT_LANDSCAPE;
        HDC dc = CreateDCW(nullptr, kQueue, nullptr, &s.dm);
        ASSERT_NE(dc, nullptr) << GetLastError();
        // For landscape these are already the sides of the turned page, so the references are
        // drawn upright and only the comparison with the raster turns the coordinates.
        const LONG w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
        if (c.dpi == 600 && !c.landscape) {
            // A4 portrait at 600 dpi: 72 points at 45 degrees.
            LOGFONTW lf{};
            ASSERT_TRUE(render::WatermarkLogFont(dc, mark.FaceName, 720, 0, 0, 450, &lf));
            // A negative height asks for character height instead of cell height. 72 points at 600
            // dpi are nominally 600 dots; the value the helper gives on this DC is pinned at 602,
            // so a change in its scaling fails here.
            EXPECT_EQ(lf.lfHeight, -602);
            EXPECT_EQ(lf.lfEscapement, 450);
            EXPECT_EQ(lf.lfOrientation, 450);
            EXPECT_EQ(lf.lfWeight, FW_DONTCARE);
        }
        // Ten points in dots, rounded down: 83 at 600 dpi, 166 at 1200. The same font object draws
        // the printed page and its reference, so it is deleted only after both.
        HFONT font = TestFont(c.dpi * 10 / 72);
        DOCINFOW doc{20, u"marks", nullptr, nullptr, 0};
        ASSERT_GT(StartDocW(dc, &doc), 0);
        ASSERT_GT(StartPage(dc), 0);
        Draw(dc, w, h, font);
        ASSERT_GT(EndPage(dc), 0);
        ASSERT_GT(EndDoc(dc), 0);

        // The reference for the mark is made for the printer DC, the one for the page's content is
        // not. Both must be finished before the DC is deleted.
        MemoryPage page(w, h), marked(w, h, dc);
        Draw(page.dc, w, h, font, [&] { PaintRealizedFills(page, c.dpi); });
        DrawMark(dc, marked.dc, mark, w, h);
        EXPECT_TRUE(DeleteDC(dc));
        DeleteObject(font);

        const auto report = mfpsim::print::CheckJob(Stream());
        ASSERT_FALSE(report.error) << report.error->rule;
        // A text watermark sets 0x80 in the job flags and leaves 0x01 clear; an overlay picture
        // does the reverse.
        EXPECT_EQ(report.jobFlags & 0x81, 0x80);
        ASSERT_EQ(report.pages.size(), 1u);
        EXPECT_EQ(Mismatches(report.pages[0], page, &marked, 0, 0, c.landscape), 0);
        // The mark is centred and a halftone, not solid.
        const InkBox ink = InkOf(marked);
        // Without this an empty reference would let a driver that draws no mark pass the
        // comparison above. The centre of the ink may be off by two percent of the side, 100 dots
        // on a width of 5000.
        EXPECT_GT(ink.count, 1000);
        EXPECT_NEAR(ink.cx, w / 2.0, w / 50.0);
        EXPECT_NEAR(ink.cy, h / 2.0, h / 50.0);
    }
}

// The pages are left empty on purpose: black on an output page can then only come from the mark.
TEST_F(PrinterMarksTest, ThePageRuleChoosesThePagesOfAJobAndAPostersTilesShareTheirPage) {
    ASSERT_TRUE(plat::SetRootSetting("memory.avail", "67108864"));
    struct Case {
        LONG markPages;
        bool poster;
        int pages;
        std::vector<bool> marked;  // per output page
    };
    // The third value counts the pages started, the list the pages that come out. A poster turns
    // one page into four tiles, and all four follow the rule for page 1: marked under rule 2,
    // unmarked under rule 0. A job of one page under rule 0 has no mark at all.
    for (const Case& c : {Case{0, false, 3, {false, true, true}}, Case{2, false, 3, {true, false, false}},
                          Case{1, false, 3, {true, true, true}}, Case{0, false, 1, {false}},
                          Case{2, true, 1, {true, true, true, true}}, Case{0, true, 1, {false, false, false, false}}}) {
        SCOPED_TRACE(testing::Message() << "MarkPages " << c.markPages << (c.poster ? " poster" : "") << ", " << c.pages
                                        << " pages");
        const auto mark = Mark(u"XX", 45, 100, 100);
        render::SettingsRecord s = MarkSettings(9, 300, mark, c.markPages);
        s.priv.Poster = c.poster ? 1 : 0;
        HDC dc = CreateDCW(nullptr, kQueue, nullptr, &s.dm);
        ASSERT_NE(dc, nullptr);
        const LONG w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
        DOCINFOW doc{20, u"rule", nullptr, nullptr, 0};
        ASSERT_GT(StartDocW(dc, &doc), 0);
        for (int p = 0; p < c.pages; ++p) {
            ASSERT_GT(StartPage(dc), 0);
            ASSERT_GT(EndPage(dc), 0);
        }
        ASSERT_GT(EndDoc(dc), 0);
        MemoryPage blank(w, h), marked(w, h, dc);
        DrawMark(dc, marked.dc, mark, w, h);
        DeleteDC(dc);

        const auto report = mfpsim::print::CheckJob(Stream());
        ASSERT_FALSE(report.error) << report.error->rule;
        // Has to be fatal, because the loop below indexes the decoded pages by the length of the
        // expected list.
        ASSERT_EQ(report.pages.size(), c.marked.size());
        for (size_t i = 0; i < c.marked.size(); ++i) {
            SCOPED_TRACE(i);
            const auto& page = report.pages[i];
            // A poster's tile i shows its quarter of the enlarged page.
            const LONG ox = c.poster ? static_cast<LONG>(i % 2) * page.rasterWidth : 0;
            const LONG oy = c.poster ? static_cast<LONG>(i / 2) * page.rasterHeight : 0;
            EXPECT_EQ(Mismatches(page, blank, c.marked[i] ? &marked : nullptr, ox, oy), 0);
            EXPECT_EQ(page.decodedBlack > 0, c.marked[i]);
        }
    }
}

// Four pages to a sheet: each small page is marked by the page rule on its
// own number (the pages started, not the sheets), and the decoded sheet shows
// each page with its mark at its place.
TEST_F(PrinterMarksTest, OnAFourUpSheetThePageRuleCountsTheSmallPages) {
    // Three pages on a sheet for four leave one cell empty, which must stay white.
    ASSERT_TRUE(plat::SetRootSetting("memory.avail", "67108864"));
    struct Case {
        LONG markPages;
        std::vector<bool> marked;  // per page of the three
    };
    for (const Case& c : {Case{0, {false, true, true}}, Case{2, {true, false, false}}, Case{1, {true, true, true}}}) {
        SCOPED_TRACE(testing::Message() << "MarkPages " << c.markPages);
        Stream();
        std::filesystem::remove(root_.c() / "job.prn");
        const auto mark = Mark(u"XX", 45, 100, 100);
        render::SettingsRecord s = MarkSettings(9, 300, mark, c.markPages);
        // The same 4 and order 1 go to NupOrderTable below; change them together, or pages are
        // looked for in the wrong cells.
        s.priv.PagesPerSheet = 4;
        s.priv.NupOrder = 1;
        HDC dc = CreateDCW(nullptr, kQueue, nullptr, &s.dm);
        ASSERT_NE(dc, nullptr);
        // On this queue the DC reports the size of one small page, not of the sheet; the height
        // check below relies on the sheet being exactly two of them high.
        const LONG w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
        DOCINFOW doc{20, u"4-up marks", nullptr, nullptr, 0};
        ASSERT_GT(StartDocW(dc, &doc), 0);
        std::vector<std::unique_ptr<MemoryPage>> pages;
        for (int p = 0; p < 3; ++p) {
            ASSERT_GT(StartPage(dc), 0);
            // The page's number as a row of squares.
            for (int i = 0; i <= p; ++i) PatBlt(dc, 30 + i * 40, 30, 20, 20, BLACKNESS);
            ASSERT_GT(EndPage(dc), 0);
            // The reference repeats the squares and adds the mark only where the rule wants it. It
            // is made while the DC lives and kept until the whole sheet is decoded.
            pages.push_back(std::make_unique<MemoryPage>(w, h, dc));
            for (int i = 0; i <= p; ++i) PatBlt(pages.back()->dc, 30 + i * 40, 30, 20, 20, BLACKNESS);
            if (c.marked[static_cast<size_t>(p)]) DrawMark(dc, pages.back()->dc, mark, w, h);
        }
        ASSERT_GT(EndDoc(dc), 0);
        DeleteDC(dc);

        const auto report = mfpsim::print::CheckJob(Stream());
        ASSERT_FALSE(report.error) << report.error->rule;
        // Besides the watermark bit 0x80, this job must carry 0x02.
        EXPECT_EQ(report.jobFlags & 0x82, 0x82);
        ASSERT_EQ(report.pages.size(), 1u);
        const auto& sheet = report.pages[0];
        // Also keeps y / h at 0 or 1 in the loop, and with it the index into the table of four.
        ASSERT_EQ(sheet.rasterHeight, h * 2);
        const std::vector<int> table = render::NupOrderTable(4, false, false, 1);
        long mismatches = 0;
        std::vector<long> ink(4, 0);
        // Goes over the padded width, not just the printable one, so that stray black in the
        // padding to the right of the cells counts as a mismatch too.
        for (LONG y = 0; y < sheet.rasterHeight; ++y)
            for (LONG x = 0; x < static_cast<LONG>(sheet.paddedWidth); ++x) {
                const bool decoded = DecodedBlack(sheet, x, y);
                bool expected = false;
                if (x < w * 2) {
                    // Finds the cell and asks the table which page, counted from 0, sits there.
                    // With cells of 1000 x 1500, dot (1200, 1600) is in cell 1 * 2 + 1 = 3 and is
                    // compared with dot (200, 100) of that cell's page.
                    const int page = table[static_cast<size_t>((y / h) * 2 + x / w)];
                    if (page < 3) expected = pages[static_cast<size_t>(page)]->Black(x % w, y % h);
                    if (page < 3 && decoded) ++ink[static_cast<size_t>(page)];
                }
                mismatches += decoded != expected;
            }
        EXPECT_EQ(mismatches, 0);
        // A marked page carries far more than its squares.
        for (size_t p = 0; p < 3; ++p) EXPECT_EQ(ink[p] > 5000, c.marked[p]) << "page " << p + 1 << ": " << ink[p];
    }
}

TEST_F(PrinterMarksTest, ResetDcInMidJobKeepsTheMark) {
    ASSERT_TRUE(plat::SetRootSetting("memory.avail", "67108864"));
    const auto mark = Mark(u"DRAFT", 45, 60, 100);
    render::SettingsRecord s = MarkSettings(9, 300, mark);
    HDC dc = CreateDCW(nullptr, kQueue, nullptr, &s.dm);
    ASSERT_NE(dc, nullptr);
    DOCINFOW doc{20, u"reset", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &doc), 0);
    const LONG w1 = GetDeviceCaps(dc, HORZRES), h1 = GetDeviceCaps(dc, VERTRES);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
    // The first page's reference is made before the reset, while the DC still has the portrait
    // settings its mark was printed with.
    MemoryPage blank1(w1, h1), marked1(w1, h1, dc);
    DrawMark(dc, marked1.dc, mark, w1, h1);
    s.dm.dmOrientation = DMORIENT_LANDSCAPE;
    // The change falls between two pages of one open document and must give back the same handle.
    // The sizes are read anew afterwards, and the wider-than-high check shows that the reset took
    // hold.
    ASSERT_EQ(ResetDCW(dc, &s.dm), dc);
    const LONG w2 = GetDeviceCaps(dc, HORZRES), h2 = GetDeviceCaps(dc, VERTRES);
    EXPECT_GT(w2, h2);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    MemoryPage blank2(w2, h2), marked2(w2, h2, dc);
    DrawMark(dc, marked2.dc, mark, w2, h2);
    DeleteDC(dc);

    const auto report = mfpsim::print::CheckJob(Stream());
    ASSERT_FALSE(report.error) << report.error->rule;
    ASSERT_EQ(report.pages.size(), 2u);
    EXPECT_EQ(Mismatches(report.pages[0], blank1, &marked1), 0);
    // Only the second page is landscape, so only its raster is compared turned.
    EXPECT_EQ(Mismatches(report.pages[1], blank2, &marked2, 0, 0, true), 0);
    EXPECT_GT(report.pages[1].decodedBlack, 1000u);
}

// An 8-bit grey picture with a black frame, as a BMP file of the given
// resolution.
std::vector<BYTE> OverlayBmp(LONG w, LONG h, LONG ppm) {
    // BMP rows are padded to a multiple of 4 bytes, 401 pixels to 404. The pixels start after the
    // file header, the info header and 256 palette entries: 14 + 40 + 1024 = 1078.
    const size_t stride = static_cast<size_t>((w + 3) / 4 * 4), offset = 14 + 40 + 256 * 4;
    std::vector<BYTE> out(offset + stride * static_cast<size_t>(h), 0);
    // Fields at 2 and 10 are not aligned for a DWORD, hence the copy by bytes.
    auto put32 = [&](size_t at, DWORD v) { std::memcpy(out.data() + at, &v, 4); };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, static_cast<DWORD>(out.size()));
    put32(10, static_cast<DWORD>(offset));
    // A positive height means the rows are stored bottom up. The picture looks the same either
    // way, since the frame is symmetric and the grey changes only with x.
    BITMAPINFOHEADER head{40, w, h, 1, 8, BI_RGB, 0, ppm, ppm, 256, 0};
    std::memcpy(out.data() + 14, &head, sizeof head);
    // Palette entry i is grey i in all three colours; its fourth byte stays 0. A pixel's index is
    // thus its brightness.
    for (int i = 0; i < 256; ++i) std::memset(out.data() + 54 + 4 * i, i, 3);
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x) {
            const bool frame = x < 6 || y < 6 || x >= w - 6 || y >= h - 6;
            // Dark on the left to light on the right: in a width of 400, x = 200 gives 127 and x =
            // 393, the last inside the frame, gives 250.
            out[offset + stride * static_cast<size_t>(y) + static_cast<size_t>(x)] =
                frame ? 0 : static_cast<BYTE>((x * 255) / w);
        }
    return out;
}

TEST_F(PrinterMarksTest, AnOverlayPictureIsHalftonedCentredIntoThePage) {
    struct Case {
        const char* name;
        SHORT paper, dpi;
        const char* avail;
    };
    for (const Case c : {Case{"A4 300 one band", 9, 300, "67108864"}, Case{"Legal 1200 in bands", 5, 1200, "6291456"}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(plat::SetRootSetting("memory.avail", c.avail));
        // 400 x 300 dots at 150 dpi.
        const std::vector<BYTE> bmp = OverlayBmp(400, 300, 5906);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the driver looks for it under c:\.
        std::ofstream(root_.c() / "overlay.bmp", std::ios::binary)
            .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
        render::SettingsRecord s = Settings(c.paper, c.dpi);
        s.priv.MarkKind = 1;
        SetText(s.priv.OverlayPath, 264, u"c:\\overlay.bmp");
        HDC dc = CreateDCW(nullptr, kQueue, nullptr, &s.dm);
        ASSERT_NE(dc, nullptr);
        const LONG w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
        HFONT font = TestFont(c.dpi * 10 / 72);
        DOCINFOW doc{20, u"overlay", nullptr, nullptr, 0};
        ASSERT_GT(StartDocW(dc, &doc), 0);
        ASSERT_GT(StartPage(dc), 0);
        Draw(dc, w, h, font);
        ASSERT_GT(EndPage(dc), 0);
        ASSERT_GT(EndDoc(dc), 0);

        MemoryPage page(w, h), overlay(w, h, dc);
        Draw(page.dc, w, h, font, [&] { PaintRealizedFills(page, c.dpi); });
        const auto file = render::ParseOverlayFile(bmp.data(), bmp.size());
        ASSERT_TRUE(file);
        const RECT at = render::OverlayPlacement(*file, w, h, 100, c.dpi);
        // The picture keeps its physical width: 400 dots at 150 dpi become 800 at 300 dpi and 3200
        // at 1200.
        EXPECT_EQ(at.right - at.left, 400 * c.dpi / 150);
        // The reference must be stretched in the same mode as the driver's mark, or the dot
        // patterns differ although the picture is right.
        SetStretchBltMode(overlay.dc, HALFTONE);
        StretchDIBits(overlay.dc, at.left, at.top, at.right - at.left, at.bottom - at.top, 0, 0, 400, 300, file->bits,
                      file->info, DIB_RGB_COLORS, SRCCOPY);
        DeleteDC(dc);
        DeleteObject(font);

        const auto report = mfpsim::print::CheckJob(Stream());
        ASSERT_FALSE(report.error) << report.error->rule;
        EXPECT_EQ(report.jobFlags & 0x81, 0x01);
        ASSERT_EQ(report.pages.size(), 1u);
        EXPECT_EQ(Mismatches(report.pages[0], page, &overlay), 0);
        // The frame's top-left corner is black at its place.
        EXPECT_TRUE(DecodedBlack(report.pages[0], at.left + 2, at.top + 2));
        EXPECT_GT(InkOf(overlay).count, 10000);
    }
}

// In both cases the job must go through without a failed call and print the page's own drawing,
// with not one dot more.
TEST_F(PrinterMarksTest, AMissingOverlayOrAStrayMarkContextPrintsThePageWithoutAMark) {
    ASSERT_TRUE(plat::SetRootSetting("memory.avail", "67108864"));
    for (bool stray : {false, true}) {
        SCOPED_TRACE(stray ? "stray context" : "missing overlay");
        // The stray case asks for a real watermark, so its absence from the print can only come
        // from the bogus value sent below.
        render::SettingsRecord s = stray ? MarkSettings(9, 300, Mark(u"LOST", 45, 72, 100)) : Settings(9, 300);
        if (!stray) {
            s.priv.MarkKind = 1;
            SetText(s.priv.OverlayPath, 264, u"c:\\no such.bmp");
        }
        HDC dc = CreateDCW(nullptr, kQueue, nullptr, &s.dm);
        ASSERT_NE(dc, nullptr);
        const LONG w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
        DOCINFOW doc{20, u"no mark", nullptr, nullptr, 0};
        ASSERT_GT(StartDocW(dc, &doc), 0);
        if (stray) {
            // Any value may arrive as the mark's DC: one that is none draws nothing.
            const std::uintptr_t bogus = 0x30000000 + 0x7FFFC;
            EXPECT_EQ(ExtEscape(dc, 6001, sizeof bogus, reinterpret_cast<LPCSTR>(&bogus), 0, nullptr), 0);
        }
        ASSERT_GT(StartPage(dc), 0);
        HFONT font = TestFont(40);
        Draw(dc, w, h, font);
        ASSERT_GT(EndPage(dc), 0);
        ASSERT_GT(EndDoc(dc), 0);
        DeleteDC(dc);
        MemoryPage page(w, h);
        Draw(page.dc, w, h, font, [&] { PaintRealizedFills(page, 300); });
        DeleteObject(font);
        const auto report = mfpsim::print::CheckJob(Stream());
        ASSERT_FALSE(report.error) << report.error->rule;
        ASSERT_EQ(report.pages.size(), 1u);
        EXPECT_EQ(Mismatches(report.pages[0], page, nullptr), 0);
    }
}

}  // namespace

namespace {

TEST_F(PrinterMarksTest, LaterPagesTakeTheDrawnMarkUntilTheMarkContextsClipChanges) {
    // One-band pages keep the overlay drawn for the page before when nothing
    // it depends on changed; a clip set on the DC in between must show, and
    // a page whose viewport and window origins were moved gets its mark
    // where the same drawing on a page with those origins puts it (drawing
    // calls take device coordinates, so the kept mark stays right).
    ASSERT_TRUE(plat::SetRootSetting("memory.avail", "67108864"));
    const std::vector<BYTE> bmp = OverlayBmp(400, 300, 5906);
    std::ofstream(root_.c() / "overlay.bmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    render::SettingsRecord s = Settings(9, 300);
    s.priv.MarkKind = 1;
    SetText(s.priv.OverlayPath, 264, u"c:\\overlay.bmp");
    HDC dc = CreateDCW(nullptr, kQueue, nullptr, &s.dm);
    ASSERT_NE(dc, nullptr);
    const LONG w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
    const auto file = render::ParseOverlayFile(bmp.data(), bmp.size());
    ASSERT_TRUE(file);
    const RECT at = render::OverlayPlacement(*file, w, h, 100, 300);
    // The clip of page 3 cuts through the picture; pages 5 and 6 move the
    // origins, page 7 puts them back.
    const RECT clip{0, 0, (at.left + at.right) / 2, (at.top + at.bottom) / 2};
    struct PageState {
        bool clipped;
        POINT viewport, window;
    };
    // Page 2 repeats page 1, the case for keeping the mark, and page 4 needs the full picture back
    // after the clip. A point lands at logical - window + viewport, so the picture moves by (150,
    // 90) on page 5 and by (150 + 40, 90 - 25) = (190, 65) on page 6.
    const PageState pages[] = {{false, {0, 0}, {0, 0}},     {false, {0, 0}, {0, 0}}, {true, {0, 0}, {0, 0}},
                               {false, {0, 0}, {0, 0}},     {false, {150, 90}, {0, 0}},
                               {false, {150, 90}, {-40, 25}}, {false, {0, 0}, {0, 0}}};
    auto setState = [&](HDC target, const PageState& state) {
        // IntersectClipRect can only narrow a clip, so the one of the page before is dropped
        // first. It takes logical coordinates, which equal device coordinates here because the
        // clipped page has both origins at 0.
        SelectClipRgn(target, nullptr);
        if (state.clipped) IntersectClipRect(target, clip.left, clip.top, clip.right, clip.bottom);
        SetViewportOrgEx(target, state.viewport.x, state.viewport.y, nullptr);
        SetWindowOrgEx(target, state.window.x, state.window.y, nullptr);
    };
    DOCINFOW doc{20, u"overlay pages", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &doc), 0);
    for (const PageState& state : pages) {
        ASSERT_GT(StartPage(dc), 0);
        setState(dc, state);
        ASSERT_GT(EndPage(dc), 0);
    }
    ASSERT_GT(EndDoc(dc), 0);

    // Puts a memory page through the same state calls as the printer DC and draws the picture at
    // the unmoved place, leaving clip and origins to act on it. Needs the printer DC, so all
    // references are made before it is deleted.
    auto reference = [&](const PageState& state) {
        auto p = std::make_unique<MemoryPage>(w, h, dc);
        setState(p->dc, state);
        SetStretchBltMode(p->dc, HALFTONE);
        StretchDIBits(p->dc, at.left, at.top, at.right - at.left, at.bottom - at.top, 0, 0, 400, 300, file->bits,
                      file->info, DIB_RGB_COLORS, SRCCOPY);
        return p;
    };
    std::vector<std::unique_ptr<MemoryPage>> expected;
    for (const PageState& state : pages) expected.push_back(reference(state));
    DeleteDC(dc);
    // Shows that the clip really takes ink away; otherwise page 3 would pass even if the driver
    // ignored the clip.
    EXPECT_GT(InkOf(*expected[0]).count, InkOf(*expected[2]).count + 1000);

    const auto report = mfpsim::print::CheckJob(Stream());
    ASSERT_FALSE(report.error) << report.error->rule;
    ASSERT_EQ(report.pages.size(), std::size(pages));
    for (size_t i = 0; i < std::size(pages); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(Mismatches(report.pages[i], *expected[i], nullptr), 0);
    }
}

}  // namespace
