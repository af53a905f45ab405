// Sheets of several pages: rendered band by band through the driver's
// entries, composed, and read back by the simulated printer's checker and
// decoder. Each page carries its number as a bar of `kUnit` dots per unit;
// the black dots inside a slot of the decoded sheet tell which page lies
// there, whichever way the page was turned.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "band_pipeline.h"
#include "nup_composer.h"
#include "page_entries.h"
#include "page_spool.h"
#include "render_job_fixture.h"
#include "win/files.h"
#include "win/paths.h"
#include "win/root.h"

namespace {

constexpr LONG kBarTop = 40, kBarLines = 6, kBarLeft = 24, kUnit = 12;

std::vector<std::string> TempFiles() {
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    std::vector<std::string> names;
    WIN32_FIND_DATAA data{};
    HANDLE find = FindFirstFileA((std::string(folder) + "pl*.tmp").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do names.emplace_back(data.cFileName);
    while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}

bool Black(const mfpsim::print::PageReport& p, DWORD x, DWORD y) {
    const size_t stride = p.paddedWidth / 8u;
    return (p.bitmap[y * stride + x / 8] & (0x80 >> (x % 8))) != 0;
}

// A region of a decoded sheet, in device dots and lines.
struct Region {
    DWORD x, y, w, h;
};

LONG BlackIn(const mfpsim::print::PageReport& p, const Region& g) {
    LONG n = 0;
    for (DWORD y = g.y; y < g.y + g.h; ++y)
        for (DWORD x = g.x; x < g.x + g.w; ++x) n += Black(p, x, y);
    return n;
}

// The page number a slot shows (0 when white).
LONG MarkIn(const mfpsim::print::PageReport& p, const Region& g) { return BlackIn(p, g) / (kUnit * kBarLines); }

class NupTest : public rendertest::SurfaceJobFixture {
protected:
    // A 300-dpi A4 record whose pages have several bands.
    render::DeviceRecord& BuildJob(const std::function<void(render::SettingsRecord&)>& change, int dpi = 300) {
        return BuildLocked(change, dpi, SplitBands);
    }

    // Bands of about a third of the page, so pages cross bands and chunks
    // (a page of its own: bands of one block, as its stripes must be whole).
    static void SplitBands(render::DeviceRecord& r) {
        r.flags &= ~render::kFlagOneBand;
        if (r.pagesPerSheet <= 1) {
            if (!(r.bandLayout & render::kLayoutTurned)) r.bandHeight = std::min(r.bandHeight, r.linesPerBlock);
        } else if (r.bandLayout & render::kLayoutTurned) {
            const DWORD third = std::max<DWORD>(32, static_cast<DWORD>(r.geometry.printableWidth) / 3 / 32 * 32);
            r.bandWidth = std::min(r.bandWidth, third);
        } else {
            r.bandHeight = std::min(r.bandHeight, std::max<DWORD>(8, static_cast<DWORD>(r.geometry.printableHeight) / 3));
        }
    }

    // Renders page `number`: its bar of number x kUnit dots, plus what `extra`
    // paints black (page coordinates). False when an entry failed.
    bool RenderPage(render::DeviceRecord& r, LONG number, const std::function<bool(LONG x, LONG y)>& extra = {}) {
        if (!render::DrvStartPage(surface_)) return false;
        POINTL o{};
        if (!render::DrvStartBanding(surface_, &o)) return false;
        for (int guard = 0; (o.x != -1 || o.y != -1) && guard < 1000; ++guard) {
            const LONG bw = static_cast<LONG>(r.currentBandWidth), bh = static_cast<LONG>(r.currentBandHeight);
            auto paint = [&](LONG x, LONG y) {
                r.bandBuffer[static_cast<size_t>(y - o.y) * r.bandBytesPerLine + static_cast<size_t>((x - o.x) / 8)] &=
                    static_cast<BYTE>(~(0x80 >> ((x - o.x) % 8)));
            };
            for (LONG y = std::max(o.y, kBarTop); y < std::min(o.y + bh, kBarTop + kBarLines); ++y)
                for (LONG x = std::max(o.x, kBarLeft); x < std::min(o.x + bw, kBarLeft + kUnit * number); ++x) paint(x, y);
            if (extra)
                for (LONG y = o.y; y < o.y + bh; ++y)
                    for (LONG x = o.x; x < o.x + bw; ++x)
                        if (extra(x, y)) paint(x, y);
            if (!render::DrvNextBand(surface_, &o)) return false;
        }
        return true;
    }

    // Prints `pages` pages as one job; the checked stream of the job.
    mfpsim::print::JobReport PrintJob(render::DeviceRecord& r, LONG pages,
                                      const std::function<bool(LONG, LONG)>& extra = {}) {
        const size_t start = Stream().size();
        EXPECT_TRUE(render::DrvStartDoc(surface_, nullptr, 1));
        for (LONG p = 1; p <= pages; ++p) EXPECT_TRUE(RenderPage(r, p, extra)) << "page " << p;
        EXPECT_TRUE(render::DrvEndDoc(surface_, 0));
        EXPECT_TRUE(TempFiles().empty());
        return JobFrom(start);
    }

    mfpsim::print::JobReport JobFrom(size_t start) {
        const auto all = Stream();
        const std::vector<BYTE> job(all.begin() + static_cast<std::ptrdiff_t>(start), all.end());
        auto report = mfpsim::print::CheckJob(job);
        EXPECT_FALSE(report.error) << report.error->rule << " at " << report.error->offset;
        EXPECT_TRUE(report.complete);
        return report;
    }

    // The size of one page's slot on the sheet in device order: {dots across, lines}.
    static std::pair<DWORD, DWORD> SlotSize(const render::DeviceRecord& r) {
        const bool turned = (r.bandLayout & render::kLayoutTurned) != 0;
        const DWORD w = static_cast<DWORD>(r.geometry.printableWidth), h = static_cast<DWORD>(r.geometry.printableHeight);
        return turned ? std::pair{h, w} : std::pair{w, h};
    }

    // The page marks of a decoded sheet, slot by slot in device order.
    static std::vector<LONG> Marks(const render::DeviceRecord& r, const mfpsim::print::PageReport& p, DWORD across,
                                   DWORD down) {
        const auto [w, h] = SlotSize(r);
        std::vector<LONG> marks;
        for (DWORD row = 0; row < down; ++row)
            for (DWORD col = 0; col < across; ++col) marks.push_back(MarkIn(p, {col * w, row * h, w, h}));
        return marks;
    }
};

// Every order of 4 and 9 pages per sheet in both orientations, on a front
// sheet and on the back sheet under each duplex: the page in each slot.
TEST_F(NupTest, OrderTablesPlacePagesOnFrontAndBackSheets) {
    for (DWORD n : {4u, 9u})
        for (SHORT orientation : {SHORT{DMORIENT_PORTRAIT}, SHORT{DMORIENT_LANDSCAPE}})
            for (DWORD order = 1; order <= 4; ++order)
                for (SHORT duplex : {SHORT{1}, SHORT{2}, SHORT{3}}) {
                    // The front sheet's order does not depend on the duplex.
                    if (duplex == 2 && n == 9 && order > 1) continue;
                    SCOPED_TRACE(testing::Message() << n << " up, orientation " << orientation << ", order " << order
                                                    << ", duplex " << duplex);
                    auto& r = BuildJob([&](render::SettingsRecord& s) {
                        s.priv.PagesPerSheet = static_cast<LONG>(n);
                        s.priv.NupOrder = static_cast<LONG>(order);
                        s.dm.dmOrientation = orientation;
                        s.dm.dmDuplex = duplex;
                    });
                    const LONG pages = static_cast<LONG>(2 * n);
                    const auto report = PrintJob(r, pages);
                    ASSERT_EQ(report.pages.size(), 2u);
                    const DWORD across = n == 9 ? 3 : 2;
                    const bool landscape = orientation == DMORIENT_LANDSCAPE;
                    for (DWORD sheet = 0; sheet < 2; ++sheet) {
                        const bool back = sheet == 1 && ((duplex == 2 && landscape) || (duplex == 3 && !landscape));
                        std::vector<LONG> expected;
                        for (int page : render::NupOrderTable(n, landscape, back, order))
                            expected.push_back(page + 1 + static_cast<LONG>(sheet * n));
                        EXPECT_EQ(Marks(r, report.pages[sheet], across, across), expected) << "sheet " << sheet;
                        EXPECT_EQ(report.pages[sheet].dotCount, report.pages[sheet].decodedBlack);
                    }
                }
}

// Partly filled sheets of turned (landscape) pages, where four pages in the
// first order are composed a row at a time: the missing pages' slots are white.
TEST_F(NupTest, PartialSheetsOfTurnedPages) {
    const struct {
        DWORD n, order;
        LONG pages;
    } cases[] = {{4, 1, 1}, {4, 1, 2}, {4, 1, 3}, {4, 2, 3}, {9, 1, 5}, {9, 4, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " up, order " << c.order << ", " << c.pages << " pages");
        auto& r = BuildJob([&](render::SettingsRecord& s) {
            s.priv.PagesPerSheet = static_cast<LONG>(c.n);
            s.priv.NupOrder = static_cast<LONG>(c.order);
            s.dm.dmOrientation = DMORIENT_LANDSCAPE;
        });
        const auto report = PrintJob(r, c.pages);
        ASSERT_EQ(report.pages.size(), 1u);
        std::vector<LONG> expected;
        for (int page : render::NupOrderTable(c.n, true, false, c.order)) expected.push_back(page < c.pages ? page + 1 : 0);
        const DWORD across = c.n == 9 ? 3 : 2;
        EXPECT_EQ(Marks(r, report.pages[0], across, across), expected);
        const auto [w, h] = SlotSize(r);
        EXPECT_EQ(report.pages[0].rasterHeight, across * h) << "a whole sheet's lines";
    }
}

// A 2 x 2 poster of two pages: eight pages in order, each page's mark on its
// first tile.
TEST_F(NupTest, PosterOfTwoPagesGivesEightTilesInOrder) {
    auto& r = BuildJob([](render::SettingsRecord& s) { s.priv.Poster = 1; });
    const auto report = PrintJob(r, 2);
    ASSERT_EQ(report.pages.size(), 8u);
    std::vector<LONG> marks;
    for (size_t i = 0; i < 8; ++i) {
        const auto& p = report.pages[i];
        EXPECT_EQ(p.pageNumber, i + 1);
        marks.push_back(MarkIn(p, {0, 0, p.paddedWidth, std::min<DWORD>(p.rasterHeight, 200)}));
    }
    EXPECT_EQ(marks, (std::vector<LONG>{1, 0, 0, 0, 2, 0, 0, 0}));
}

// The edge case of nine pages: order 3, short-edge duplex, pages 10-18.
TEST_F(NupTest, NineUpShortEdgeOddSheetReadsBackwards) {
    auto& r = BuildJob([](render::SettingsRecord& s) {
        s.priv.PagesPerSheet = 9;
        s.priv.NupOrder = 3;
        s.dm.dmDuplex = 3;
    });
    const auto report = PrintJob(r, 18);
    ASSERT_EQ(report.pages.size(), 2u);
    EXPECT_EQ(Marks(r, report.pages[1], 3, 3), (std::vector<LONG>{16, 17, 18, 13, 14, 15, 10, 11, 12}));
}

// A sheet compared dot for dot with the one composed from its pages'
// references: slots at unaligned bit positions (straight, and turned pages'
// byte-wide lines), partial sheets of every size with white slots.
TEST_F(NupTest, SheetsEqualTheirComposedReference) {
    auto pattern = [](LONG x, LONG y) { return (x * 7 + y * 3) % 11 == 0 || x == 0 || y == 0; };
    const struct {
        DWORD n, order;
        bool landscape;
        std::vector<LONG> pages;
    } cases[] = {
        {4, 1, false, {1, 2, 3, 4}}, {4, 2, false, {3}}, {9, 1, false, {5, 9}}, {9, 2, false, {4}},
        {4, 1, true, {3, 4}},        {4, 3, true, {2}},  {9, 2, true, {7}},
    };
    for (const auto& c : cases)
        for (LONG pages : c.pages) {
            SCOPED_TRACE(testing::Message() << c.n << " up, order " << c.order << (c.landscape ? ", landscape, " : ", ")
                                            << pages << " pages");
            auto& r = BuildJob([&](render::SettingsRecord& s) {
                s.priv.PagesPerSheet = static_cast<LONG>(c.n);
                s.priv.NupOrder = static_cast<LONG>(c.order);
                if (c.landscape) s.dm.dmOrientation = DMORIENT_LANDSCAPE;
            });
            const auto report = PrintJob(r, pages, pattern);
            ASSERT_EQ(report.pages.size(), 1u);
            const auto& sheet = report.pages[0];
            const auto [w, h] = SlotSize(r);
            const DWORD across = c.n == 9 ? 3 : 2;
            ASSERT_EQ(sheet.rasterHeight, h * across);
            ASSERT_GE(sheet.paddedWidth, w * across);
            const auto table = render::NupOrderTable(c.n, c.landscape, false, c.order);
            LONG mismatches = 0;
            for (DWORD y = 0; y < sheet.rasterHeight; ++y)
                for (DWORD x = 0; x < sheet.paddedWidth; ++x) {
                    const DWORD col = x / w, row = y / h;
                    bool expected = false;
                    if (col < across) {
                        const int page = table[row * across + col];
                        // The page dot at this sheet dot: turned pages are a
                        // quarter turn clockwise (a device line is a page column).
                        const LONG dx = static_cast<LONG>(x % w), dy = static_cast<LONG>(y % h);
                        const LONG px = c.landscape ? dy : dx, py = c.landscape ? static_cast<LONG>(w) - 1 - dx : dy;
                        if (page < pages)
                            expected = pattern(px, py) || (py >= kBarTop && py < kBarTop + kBarLines && px >= kBarLeft &&
                                                           px < kBarLeft + kUnit * (page + 1));
                    }
                    mismatches += Black(sheet, x, y) != expected;
                }
            EXPECT_EQ(mismatches, 0);
        }
}

// Borders: solid and dashed at each resolution; dashes run on along the
// sheet's lines across blocks, and a white slot keeps no lines of its own
// but its neighbours' right edges.
TEST_F(NupTest, BordersFollowTheSlotsAndTheirDashes) {
    const struct {
        int dpi;
        LONG border;
        DWORD half;  // dash length; 0 for solid
    } cases[] = {{300, 1, 0}, {300, 2, 16}, {600, 2, 32}, {1200, 2, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi, border " << c.border);
        auto& r = BuildJob(
            [&](render::SettingsRecord& s) {
                s.priv.PagesPerSheet = 4;
                s.priv.NupOrder = 2;
                s.priv.Border = c.border;
            },
            c.dpi);
        const auto report = PrintJob(r, 3);
        ASSERT_EQ(report.pages.size(), 1u);
        const auto& p = report.pages[0];
        const auto [w, h] = SlotSize(r);
        ASSERT_GT(2 * h, r.linesPerBlock) << "the sheet spans several blocks";
        auto dot = [&](DWORD phase) { return c.half == 0 || phase % (2 * c.half) < c.half; };
        LONG wrong = 0;
        auto expect = [&](DWORD x, DWORD y, bool want) {
            if (Black(p, x, y) == want) return;
            if (++wrong < 5) ADD_FAILURE() << "dot " << x << ", " << y << " should be " << (want ? "black" : "white");
        };
        // Top line over both slots; left edges of both columns on every line.
        for (DWORD x = 1; x < 2 * w - 1; ++x)
            if (x != w) expect(x, 0, dot(x));
        for (DWORD y = 1; y < 2 * h - 1; ++y) {
            if (y == h) continue;  // where the second row's top line crosses
            expect(0, y, dot(y));
            expect(w, y, dot(y));  // second column, or the blank slot's neighbour edge
        }
        // The first row's right edge; none at the right of the blank slot.
        for (DWORD y = 1; y < h - 1; ++y) expect(2 * w - 1, y, dot(y));
        for (DWORD y = h + 1; y < 2 * h - 1; ++y) expect(2 * w - 1, y, false);
        // Bottom line under the page of the last row, not under the blank slot.
        for (DWORD x = 1; x < w; ++x) expect(x, 2 * h - 1, dot(x));
        for (DWORD x = w + 1; x < 2 * w - 1; ++x) expect(x, 2 * h - 1, false);
        // The top line of the second row runs over the blank slot too (page 2 is above it).
        for (DWORD x = w + 1; x < 2 * w - 1; ++x) expect(x, h, dot(x));
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(p.dotCount, p.decodedBlack);
    }
}

// Two pages per sheet: in memory (orders 1 and 2) the first page comes first
// in line order, through the store (orders 3 and 4, short-edge odd sheets)
// the second; a partial sheet has its blank in the missing page's place.
TEST_F(NupTest, TwoUpInMemoryAndThroughTheStore) {
    const struct {
        DWORD order;
        SHORT duplex;
        LONG pages;
        std::vector<std::vector<LONG>> sheets;  // marks in line order
    } cases[] = {
        {1, 1, 2, {{1, 2}}},
        {2, 1, 3, {{1, 2}, {3, 0}}},
        {3, 1, 3, {{2, 1}, {0, 3}}},
        {4, 1, 2, {{2, 1}}},
        {1, 3, 4, {{1, 2}, {4, 3}}},  // the odd sheet under short-edge duplex goes through the store
        {1, 2, 4, {{1, 2}, {3, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "order " << c.order << ", duplex " << c.duplex << ", " << c.pages);
        for (LONG border : {0, 1}) {
            auto& r = BuildJob([&](render::SettingsRecord& s) {
                s.priv.PagesPerSheet = 2;
                s.priv.NupOrder = static_cast<LONG>(c.order);
                s.priv.Border = border;
                s.dm.dmDuplex = c.duplex;
            });
            const auto report = PrintJob(r, c.pages);
            ASSERT_EQ(report.pages.size(), c.sheets.size() + (c.duplex != 1 && c.sheets.size() % 2 ? 1 : 0));
            const auto [w, h] = SlotSize(r);
            for (size_t s = 0; s < c.sheets.size(); ++s) {
                const auto& p = report.pages[s];
                ASSERT_EQ(p.rasterHeight, 2 * h);
                std::vector<LONG> marks;
                for (DWORD half = 0; half < 2; ++half) {
                    Region g{2, half * h + 2, w - 4, h - 4};  // inside the border
                    marks.push_back(MarkIn(p, g));
                }
                EXPECT_EQ(marks, c.sheets[s]) << "sheet " << s;
                if (border != 0) {
                    // One line between the pages, and the box's sides.
                    LONG lines = 0;
                    for (DWORD y = h - 1; y <= h; ++y) lines += BlackIn(p, {1, y, w - 2, 1}) == static_cast<LONG>(w - 2);
                    EXPECT_EQ(lines, 1);
                    // The box's left side beside each page (a white half has none).
                    for (DWORD half = 0; half < 2; ++half)
                        if (c.sheets[s][half] != 0) {
                            EXPECT_TRUE(Black(p, 0, half * h + h / 2)) << "half " << half;
                        }
                }
            }
        }
    }
}

// Booklets: a group of four makes two sides, pages 4 and 1, then 2 and 3; the
// last group of 5 or 6 pages has its missing pages blank.
TEST_F(NupTest, BookletGroupsOfFour) {
    const struct {
        LONG pages;
        std::vector<std::vector<LONG>> sides;
    } cases[] = {
        {5, {{4, 1}, {2, 3}, {0, 5}, {0, 0}}},
        {6, {{4, 1}, {2, 3}, {0, 5}, {6, 0}}},
        {8, {{4, 1}, {2, 3}, {8, 5}, {6, 7}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pages);
        auto& r = BuildJob([](render::SettingsRecord& s) {
            s.priv.Booklet = 1;
            s.dm.dmDuplex = 2;
        });
        const auto report = PrintJob(r, c.pages);
        ASSERT_EQ(report.pages.size(), c.sides.size());
        const auto [w, h] = SlotSize(r);
        for (size_t s = 0; s < c.sides.size(); ++s) {
            const auto& p = report.pages[s];
            EXPECT_EQ(p.pageNumber, s + 1);
            EXPECT_EQ((std::vector<LONG>{MarkIn(p, {0, 0, w, h}), MarkIn(p, {0, h, w, h})}), c.sides[s]) << "side " << s;
        }
    }
}

// Four pages on a sheet with two collated copies: the sheets are spooled and
// replayed; two pages per sheet with long-edge duplex pair the sheets.
TEST_F(NupTest, SheetsWithCopiesAndDuplex) {
    {
        auto& r = BuildJob([](render::SettingsRecord& s) {
            s.priv.PagesPerSheet = 4;
            s.dm.dmCopies = 2;
            s.dm.dmCollate = 1;
        });
        const auto report = PrintJob(r, 6);
        ASSERT_EQ(report.pages.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            const LONG first = i % 2 == 0 ? 1 : 5;
            EXPECT_EQ(Marks(r, report.pages[i], 2, 2),
                      (i % 2 == 0 ? std::vector<LONG>{1, 2, 3, 4} : std::vector<LONG>{5, 6, 0, 0}))
                << "sheet " << i << " from page " << first;
            EXPECT_EQ(report.pages[i].dotCount, report.pages[i].decodedBlack);
        }
    }
    {
        auto& r = BuildJob([](render::SettingsRecord& s) {
            s.priv.PagesPerSheet = 2;
            s.dm.dmDuplex = 2;
        });
        const auto report = PrintJob(r, 3);
        ASSERT_EQ(report.pages.size(), 2u);  // the sheet of page 3 gets no back: sides 1 and 2 are the sheets
        EXPECT_EQ(report.pages[1].pageNumber, 2);
    }
}

// ResetDC between the pages of a sheet: with the same layout the sheet goes
// on (in memory and through the store); with another it is flushed and the
// next page starts a new sheet.
TEST_F(NupTest, ResetInMidSheet) {
    const struct {
        LONG pagesPerSheet;
        LONG order;
        LONG newPagesPerSheet;
        std::vector<size_t> sheetsPerPart;
    } cases[] = {{2, 1, 2, {1}}, {4, 1, 4, {1}}, {4, 2, 4, {1}}, {4, 1, 2, {1, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pagesPerSheet << " up order " << c.order << " to " << c.newPagesPerSheet);
        auto& r = BuildJob([&](render::SettingsRecord& s) {
            s.priv.PagesPerSheet = c.pagesPerSheet;
            s.priv.NupOrder = c.order;
        });
        const size_t start = Stream().size();
        ASSERT_TRUE(render::DrvStartDoc(surface_, nullptr, 1));
        ASSERT_TRUE(RenderPage(r, 1));
        // The new record for the rest of the job.
        render::SettingsRecord next = Settings([&](render::SettingsRecord& s) {
            s.dm.dmPrintQuality = s.dm.dmYResolution = 300;
            s.priv.PagesPerSheet = c.newPagesPerSheet;
            s.priv.NupOrder = c.order;
        });
        GDIINFO gdi{};
        DEVINFO dev{};
        DHPDEV second = render::EnablePDEV(&next.dm, 0, nullptr, sizeof gdi, &gdi, sizeof dev, &dev,
                                           next.dm.dmDeviceName, printer_);
        ASSERT_NE(second, nullptr);
        render::CompletePDEV(second, reinterpret_cast<HDEV>(0x5000));
        ASSERT_NE(render::EnableSurface(second), nullptr);
        ASSERT_TRUE(render::ResetPDEV(record_, second));
        Release();
        record_ = second;
        auto& n = *render::RecordOf(second);
        SplitBands(n);
        surface_ = EngLockSurface(n.deviceSurface);
        ASSERT_TRUE(RenderPage(n, 2));
        ASSERT_TRUE(render::DrvEndDoc(surface_, 0));
        EXPECT_TRUE(TempFiles().empty());
        const auto report = JobFrom(start);
        if (c.newPagesPerSheet == c.pagesPerSheet) {
            ASSERT_EQ(report.pages.size(), 1u);
            const auto [w, h] = SlotSize(n);
            if (c.pagesPerSheet == 2) {
                EXPECT_EQ(MarkIn(report.pages[0], {0, 0, w, h}), 1);
                EXPECT_EQ(MarkIn(report.pages[0], {0, h, w, h}), 2);
            } else {
                const auto table = render::NupOrderTable(4, false, false, static_cast<DWORD>(c.order));
                std::vector<LONG> expected;
                for (int p : table) expected.push_back(p < 2 ? p + 1 : 0);
                EXPECT_EQ(Marks(n, report.pages[0], 2, 2), expected);
            }
        } else {
            ASSERT_EQ(report.pages.size(), 2u);
            EXPECT_EQ(n.pagesStarted, 5u) << "the counter moved on to the next whole sheet";
            EXPECT_EQ(Marks(n, report.pages[1], 1, 2), (std::vector<LONG>{2, 0}));
        }
    }
}

// A store that cannot be created, written or read back fails the job: the
// entry that met it fails, the printer reads a whole job with no page left
// open, and no "pl" file stays behind.
TEST_F(NupTest, StoreFailuresFailTheJob) {
    const struct {
        const char* knob;
        const char* value;
    } cases[] = {
        {"disk.refuse.create", "1"},
        {"disk.full.at.write", "3"},
        {"disk.read.error.at", "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.knob);
        auto& r = BuildJob([](render::SettingsRecord& s) { s.priv.PagesPerSheet = 4; });
        const size_t start = Stream().size();
        ASSERT_TRUE(render::DrvStartDoc(surface_, nullptr, 1));
        plat::SetRootSetting("disk.fault.name", "pl");
        plat::SetRootSetting(c.knob, c.value);
        bool ok = true;
        for (LONG p = 1; p <= 4 && ok; ++p) ok = RenderPage(r, p);
        ok = render::DrvEndDoc(surface_, 0) && ok;
        plat::SetRootSetting(c.knob, "");
        EXPECT_FALSE(ok);
        EXPECT_TRUE(TempFiles().empty());
        const auto all = Stream();
        const std::vector<BYTE> job(all.begin() + static_cast<std::ptrdiff_t>(start), all.end());
        EXPECT_EQ(r.job, nullptr);
        // What reached the printer, if anything: the cut sheet closed by its
        // trailer, and the job's end.
        if (job.empty()) continue;
        EXPECT_EQ(mfpsim::print::WholeJobLength(job), job.size());
        EXPECT_TRUE(mfpsim::print::CheckJob(job).pages.empty()) << "no sheet reads as whole";
    }
}

TEST(NupBits, CopyKeepsTheBitsOutsideTheSlot) {
    const BYTE source[3] = {0xA5, 0x3C, 0xFF};
    for (DWORD at = 0; at < 16; ++at)
        for (DWORD bits = 0; bits <= 20; ++bits) {
            BYTE target[6];
            std::memset(target, 0x5A, sizeof target);
            render::CopyBitsAt(target, at, source, bits);
            for (DWORD x = 0; x < 48; ++x) {
                const bool inside = x >= at && x < at + bits;
                const DWORD k = x - at;
                const bool want = inside ? (source[k / 8] & (0x80 >> (k % 8))) != 0 : (0x5A & (0x80 >> (x % 8))) != 0;
                ASSERT_EQ((target[x / 8] & (0x80 >> (x % 8))) != 0, want) << "at " << at << " bits " << bits << " x " << x;
            }
        }
}

}  // namespace
