// Jobs whose pages go through the page spool: rendered band by band through
// the driver's entries, replayed at the job's end, and read back by the
// simulated printer's checker and decoder. Each page carries its number as a
// bar of 48 dots per unit, so the decoded pages tell their order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "band_pipeline.h"
#include "page_entries.h"
#include "page_spool.h"
#include "render_job_fixture.h"
#include "win/files.h"
#include "win/paths.h"
#include "win/root.h"

namespace {

constexpr LONG kBarTop = 200, kBarLines = 20, kBarLeft = 64, kBarUnit = 48;

DWORD U32(const std::vector<BYTE>& b, size_t at) {
    return static_cast<DWORD>(b[at]) | static_cast<DWORD>(b[at + 1]) << 8 | static_cast<DWORD>(b[at + 2]) << 16 |
           static_cast<DWORD>(b[at + 3]) << 24;
}

// The "pl" files in the temporary folder.
std::vector<std::string> SpoolFiles() {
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

class PageSpoolTest : public rendertest::SurfaceJobFixture {
protected:
    // A 300-dpi A4 record with bands of one block each, so a page has several.
    render::DeviceRecord& BuildJob(const std::function<void(render::SettingsRecord&)>& change) {
        return BuildLocked(change, 300, [](render::DeviceRecord& r) {
            r.flags &= ~render::kFlagOneBand;
            r.bandHeight = std::min(r.bandHeight, r.linesPerBlock);
        });
    }

    // Renders page `number`: its bar near the top and again near the bottom
    // (in another block). False when an entry failed.
    bool RenderPage(render::DeviceRecord& r, LONG number) {
        if (!render::DrvStartPage(surface_)) return false;
        POINTL o{};
        if (!render::DrvStartBanding(surface_, &o)) return false;
        const LONG H = r.geometry.printableHeight;
        for (int guard = 0; (o.x != -1 || o.y != -1) && guard < 100; ++guard) {
            for (LONG top : {kBarTop, H - 300})
                for (LONG y = std::max(top, o.y); y < std::min(top + kBarLines, o.y + static_cast<LONG>(r.bandHeight)); ++y)
                    for (LONG x = kBarLeft; x < kBarLeft + kBarUnit * number; ++x)
                        r.bandBuffer[static_cast<size_t>(y - o.y) * r.bandBytesPerLine + static_cast<size_t>(x / 8)] &=
                            static_cast<BYTE>(~(0x80 >> (x % 8)));
            if (!render::DrvNextBand(surface_, &o)) return false;
        }
        return true;
    }

    // The stream the job just wrote (after `start`), checked.
    mfpsim::print::JobReport JobFrom(size_t start) {
        const auto all = Stream();
        const std::vector<BYTE> job(all.begin() + static_cast<std::ptrdiff_t>(start), all.end());
        auto report = mfpsim::print::CheckJob(job);
        EXPECT_FALSE(report.error) << report.error->rule << " at " << report.error->offset;
        EXPECT_TRUE(report.complete);
        return report;
    }

    // The number a decoded page's bar shows (0 for a blank page).
    static LONG MarkOf(const mfpsim::print::PageReport& p) {
        const size_t stride = p.paddedWidth / 8;
        LONG black = 0;
        for (DWORD x = 0; x < p.paddedWidth; ++x)
            black += (p.bitmap[(kBarTop + 5) * stride + x / 8] & (0x80 >> (x % 8))) != 0;
        return black / kBarUnit;
    }
};

// The edge cases of the replay and the mended ones, as one table: what the printer
// reads (page marks, header numbers and copies, the pause) for each job.
TEST_F(PageSpoolTest, ReplayOrdersAsThePrinterReadsThem) {
    constexpr LONG kPause = -1;
    const struct {
        const char* what;
        LONG pages;
        WORD copies;
        bool collate;
        bool reverse;
        SHORT duplex;
        std::vector<LONG> marks;  // 0 a blank page, kPause the manual-duplex pause
        std::vector<WORD> numbers;
        WORD headerCopies;
    } cases[] = {
        {"3 pages, 2 collated copies", 3, 2, true, false, 1, {1, 2, 3, 1, 2, 3}, {1, 2, 3, 1, 2, 3}, 1},
        {"3 pages, 2 uncollated copies, reversed", 3, 2, false, true, 1, {3, 2, 1}, {3, 2, 1}, 2},
        {"3 pages, long-edge duplex, 2 uncollated copies", 3, 2, false, false, 2, {1, 2, 1, 2, 3, 0, 3, 0},
         {1, 2, 1, 2, 3, 4, 3, 4}, 1},
        {"5 pages, manual duplex", 5, 1, false, false, 5, {1, 3, 5, kPause, 0, 4, 2}, {1, 3, 5, 6, 4, 2}, 1},
        {"3 pages, simplex, reversed", 3, 1, false, true, 1, {3, 2, 1}, {3, 2, 1}, 1},
        {"3 pages, long-edge duplex, reversed", 3, 1, false, true, 2, {0, 3, 2, 1}, {4, 3, 2, 1}, 1},
        {"3 pages, copies 0, reversed: one set", 3, 0, false, true, 1, {3, 2, 1}, {3, 2, 1}, 0},
        {"2 pages, copies 0, collated and reversed", 2, 0, true, true, 1, {2, 1}, {2, 1}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto& r = BuildJob([&](render::SettingsRecord& s) {
            s.dm.dmCopies = static_cast<SHORT>(c.copies);
            s.dm.dmCollate = c.collate ? 1 : 0;
            s.dm.dmDuplex = c.duplex;
            s.priv.ReverseOrder = c.reverse ? 1 : 0;
        });
        const size_t start = Stream().size();
        ASSERT_TRUE(render::DrvStartDoc(surface_, nullptr, 1));
        for (LONG p = 1; p <= c.pages; ++p) ASSERT_TRUE(RenderPage(r, p));
        EXPECT_EQ(Stream().size(), start) << "nothing reaches the printer before the job's end";
        EXPECT_EQ(render::SpooledPageCount(r), static_cast<DWORD>(c.pages));
        ASSERT_TRUE(render::DrvEndDoc(surface_, 0));
        EXPECT_TRUE(SpoolFiles().empty());

        const auto report = JobFrom(start);
        std::vector<LONG> marks;
        std::vector<WORD> numbers;
        for (const auto& p : report.pages) {
            if (p.duplexPauseBefore) marks.push_back(kPause);
            marks.push_back(MarkOf(p));
            numbers.push_back(p.pageNumber);
            EXPECT_EQ(p.copies, c.headerCopies);
            // Each page reports its own dots, blank pages none.
            EXPECT_EQ(p.dotCount, p.decodedBlack);
        }
        EXPECT_EQ(marks, c.marks);
        EXPECT_EQ(numbers, c.numbers);
        EXPECT_EQ(report.duplexPauses, c.duplex == 5 ? 1 : 0);
    }
}

// The order alone, for the cases too long to print: 501 pages, and the
// pairs, passes and repeats of every option.
TEST(ReplayOrder, CopiesSetsPairsAndPasses) {
    using render::ReplayStep;
    auto pages = [](const std::vector<ReplayStep>& steps) {
        std::vector<DWORD> p;
        for (const auto& s : steps) p.push_back(s.page);
        return p;
    };
    EXPECT_EQ(pages(render::ReplayOrder(501, 1, false, true, 1)).front(), 501u);
    EXPECT_EQ(pages(render::ReplayOrder(501, 2, true, false, 0)).size(), 1002u);
    const struct {
        DWORD n, copies;
        bool collate, reverse;
        SHORT duplex;
        std::vector<DWORD> order;
        DWORD copiesEach;
    } cases[] = {
        {3, 1, false, false, 1, {1, 2, 3}, 1},
        {4, 2, false, false, 3, {1, 2, 1, 2, 3, 4, 3, 4}, 1},
        {4, 2, true, false, 2, {1, 2, 3, 4, 1, 2, 3, 4}, 1},
        {3, 3, false, true, 0, {3, 2, 1}, 3},
        {5, 2, true, true, 5, {6, 4, 2, 6, 4, 2, 0, 1, 3, 5, 1, 3, 5}, 1},
        {5, 2, false, false, 5, {1, 3, 5, 0, 6, 4, 2}, 2},
        {1, 1, false, false, 5, {1, 0, 2}, 1},
    };
    for (const auto& c : cases) {
        const auto steps = render::ReplayOrder(c.n, c.copies, c.collate, c.reverse, c.duplex);
        EXPECT_EQ(pages(steps), c.order) << c.n << " " << c.copies << " " << c.duplex;
        for (const auto& s : steps)
            if (s.page != 0) {
                EXPECT_EQ(s.copies, c.copiesEach);
            }
    }
}

// The file between the last page's end and the job's end: page, block and
// end records as the spooled pages made them.
TEST_F(PageSpoolTest, SpoolFileHoldsPageBlockAndEndRecords) {
    auto& r = BuildJob([](render::SettingsRecord& s) { s.priv.ReverseOrder = 1; });
    ASSERT_TRUE(render::DrvStartDoc(surface_, nullptr, 1));
    ASSERT_TRUE(RenderPage(r, 2));
    ASSERT_TRUE(RenderPage(r, 5));
    const std::string path = r.spoolPath;
    const auto files = SpoolFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].substr(0, 2), "pl");
    EXPECT_NE(path.find(files[0]), std::string::npos);
    std::vector<BYTE> file;
    {
        HFILE f = _lopen(path.c_str(), OF_READ);
        ASSERT_NE(f, HFILE_ERROR);
        file.resize(static_cast<size_t>(_llseek(f, 0, FILE_END)));
        _llseek(f, 0, FILE_BEGIN);
        ASSERT_EQ(_hread(f, file.data(), static_cast<LONG>(file.size())), static_cast<LONG>(file.size()));
        _lclose(f);
    }
    DWORD at = 0;
    for (DWORD page = 0; page < 2; ++page) {
        SCOPED_TRACE(page);
        const render::SpoolEntry e = render::SpooledPage(r, page);
        ASSERT_EQ(e.offset, at);
        ASSERT_LE(at + e.length, file.size());
        EXPECT_EQ(U32(file, at), r.resolutionCode);
        EXPECT_EQ(std::memcmp(&file[at + 4], &r.geometry, sizeof(render::Geometry)), 0);
        EXPECT_EQ(U32(file, at + 64), r.bandLayout & 0xFF);
        const DWORD dots = U32(file, at + 68);
        EXPECT_EQ(dots, 2u * kBarLines * kBarUnit * (page == 0 ? 2 : 5));
        EXPECT_EQ(static_cast<SHORT>(file[at + 72] | file[at + 73] << 8), r.deviceTray);
        const DWORD width = U32(file, at + 76), lines = U32(file, at + 80);
        EXPECT_EQ(width % 32, 0u);
        EXPECT_GE(width, static_cast<DWORD>(r.geometry.printableWidth));
        EXPECT_EQ(lines, static_cast<DWORD>(r.geometry.printableHeight));
        DWORD p = at + render::kSpoolPageRecordSize, line = 0, blocks = 0;
        while (U32(file, p) != render::kSpoolEndMark) {
            ASSERT_TRUE(U32(file, p) & render::kSpoolBlockMarker);
            EXPECT_EQ(U32(file, p + 4), 0u);
            EXPECT_EQ(U32(file, p + 8), line);
            EXPECT_EQ(U32(file, p + 12), width);
            line += U32(file, p) & ~render::kSpoolBlockMarker;
            p += render::kSpoolBlockRecordSize + U32(file, p + 16);
            ++blocks;
            ASSERT_LT(p, at + e.length);
        }
        EXPECT_EQ(line, lines);
        EXPECT_GT(blocks, 1u);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(U32(file, p + 4 * i), render::kSpoolEndMark);
        EXPECT_EQ(p + render::kSpoolBlockRecordSize, at + e.length);
        at += e.length;
    }
    EXPECT_EQ(at, file.size());
    ASSERT_TRUE(render::DrvEndDoc(surface_, 0));
    EXPECT_TRUE(SpoolFiles().empty());
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

// A spool file altered under the job: a page record declaring a raster no
// band header can carry (the replay would send a page of the file's
// invention, a blank page of 2^31 lines never ending) is refused, and no
// page of it reaches the printer.
TEST_F(PageSpoolTest, APageRecordBeyondTheBandHeaderIsRefused) {
    const struct {
        const char* what;
        DWORD at;  // in the page record
    } cases[] = {
        {"printable height", 4 + offsetof(render::Geometry, printableHeight)},
        {"unscaled width", 4 + offsetof(render::Geometry, unscaledWidth)},
        {"spooled lines", 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto& r = BuildJob([](render::SettingsRecord& s) { s.priv.ReverseOrder = 1; });
        const size_t start = Stream().size();
        ASSERT_TRUE(render::DrvStartDoc(surface_, nullptr, 1));
        ASSERT_TRUE(RenderPage(r, 2));
        ASSERT_TRUE(RenderPage(r, 3));
        // The last page goes out first: its record is the one altered.
        HFILE f = _lopen(r.spoolPath, OF_READWRITE);
        ASSERT_NE(f, HFILE_ERROR);
        const BYTE huge[4] = {0xFF, 0xFF, 0xFF, 0x7F};
        ASSERT_EQ(_llseek(f, static_cast<LONG>(render::SpooledPage(r, 1).offset + c.at), FILE_BEGIN),
                  static_cast<LONG>(render::SpooledPage(r, 1).offset + c.at));
        ASSERT_EQ(_hwrite(f, reinterpret_cast<LPCSTR>(huge), 4), 4);
        _lclose(f);
        EXPECT_FALSE(render::DrvEndDoc(surface_, 0));
        EXPECT_TRUE(SpoolFiles().empty());
        const auto all = Stream();
        const std::vector<BYTE> job(all.begin() + static_cast<std::ptrdiff_t>(start), all.end());
        EXPECT_TRUE(mfpsim::print::CheckJob(job).pages.empty());
    }
}

// A page printed through the spool reaches the printer as the same bytes as
// the page printed at once; a spooled blank back as the writer's blank page.
TEST_F(PageSpoolTest, SpooledPagesGoOutAsTheUnspooledOnes) {
    struct Job {
        std::vector<BYTE> bytes;
        mfpsim::print::JobReport report;
    };
    auto run = [&](SHORT duplex, bool reverse) {
        auto& r = BuildJob([&](render::SettingsRecord& s) {
            s.dm.dmDuplex = duplex;
            s.priv.ReverseOrder = reverse ? 1 : 0;
        });
        const size_t start = Stream().size();
        EXPECT_TRUE(render::DrvStartDoc(surface_, nullptr, 1));
        EXPECT_TRUE(RenderPage(r, 7));
        EXPECT_TRUE(render::DrvEndDoc(surface_, 0));
        const auto all = Stream();
        Job job{std::vector<BYTE>(all.begin() + static_cast<std::ptrdiff_t>(start), all.end()), JobFrom(start)};
        return job;
    };
    // Simplex: one page, reversed or not, is the same job byte for byte.
    const Job plain = run(1, false);
    const Job spooled = run(1, true);
    EXPECT_EQ(plain.bytes, spooled.bytes);
    // Duplex: the page and its blank back, in the other order when reversed.
    const Job front = run(2, false);
    const Job back = run(2, true);
    ASSERT_EQ(front.report.pages.size(), 2u);
    ASSERT_EQ(back.report.pages.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const auto& a = front.report.pages[static_cast<size_t>(i)];
        const auto& b = back.report.pages[static_cast<size_t>(1 - i)];
        SCOPED_TRACE(i);
        EXPECT_EQ(a.pageNumber, b.pageNumber);
        EXPECT_EQ(a.copies, b.copies);
        EXPECT_EQ(a.offsetX, b.offsetX);
        EXPECT_EQ(a.offsetY, b.offsetY);
        EXPECT_EQ(a.trayCode, b.trayCode);
        EXPECT_EQ(a.rasterWidth, b.rasterWidth);
        EXPECT_EQ(a.rasterHeight, b.rasterHeight);
        EXPECT_EQ(a.paddedWidth, b.paddedWidth);
        EXPECT_EQ(a.linesPerBlock, b.linesPerBlock);
        EXPECT_EQ(a.blocks, b.blocks);
        EXPECT_EQ(a.pageSum, b.pageSum);
        EXPECT_EQ(a.dotCount, b.dotCount);
        EXPECT_EQ(a.bitmap, b.bitmap);
    }
    EXPECT_EQ(MarkOf(back.report.pages[1]), 7);
    EXPECT_EQ(back.report.pages[0].decodedBlack, 0u);
}

// 501 pages fill the first index block and open a second; each page keeps
// its own place in the file.
TEST_F(PageSpoolTest, IndexChainsBlocksOf500Pages) {
    auto& r = BuildJob([](render::SettingsRecord& s) { s.priv.ReverseOrder = 1; });
    ASSERT_TRUE(render::DrvStartDoc(surface_, nullptr, 1));
    ASSERT_TRUE(render::OpenPageSpool(&r));
    const DWORD empty = render::kSpoolPageRecordSize + render::kSpoolBlockRecordSize;
    for (DWORD p = 0; p < 501; ++p) {
        ASSERT_TRUE(render::BeginSpooledPage(&r));
        ASSERT_TRUE(render::EndSpooledPage(&r));
    }
    EXPECT_EQ(render::SpooledPageCount(r), 501u);
    for (DWORD p : {0u, 499u, 500u}) {
        EXPECT_EQ(render::SpooledPage(r, p).offset, p * empty) << p;
        EXPECT_EQ(render::SpooledPage(r, p).length, empty) << p;
    }
    // Without memory for the third block the 1001st page cannot be spooled.
    for (DWORD p = 501; p < 1000; ++p) ASSERT_TRUE(render::BeginSpooledPage(&r) && render::EndSpooledPage(&r));
    render::test::FailIndexBlock(1);
    EXPECT_FALSE(render::BeginSpooledPage(&r));
    EXPECT_EQ(render::SpooledPageCount(r), 1000u);
    EXPECT_EQ(render::SpooledPage(r, 999).offset, 999 * empty);
    render::ClosePageSpool(&r);
    EXPECT_TRUE(SpoolFiles().empty());
    EXPECT_EQ(r.spoolIndex, nullptr);
}

// Spool and store failures fail the job: the entry that meets them, and the
// job's end, report them, nothing half-written is reported as printed, and
// no "pl" file is left.
TEST_F(PageSpoolTest, SpoolFailuresFailTheJob) {
    const struct {
        const char* what;
        const char* knob;
        const char* value;
        bool beforeJob;  // the knob is set before the pages are spooled
        int failingPage;  // the page whose entries fail (0: only the replay)
    } cases[] = {
        {"the spool file cannot be created", "disk.refuse.create", "1", true, 1},
        {"the disk is full at the spool's 5th write", "disk.full.at.write", "5", true, 1},
        {"the disk is full at the spool's 12th write", "disk.full.at.write", "12", true, 2},
        {"a replay read fails in the first page", "disk.read.error.at", "3", false, 0},
        {"a replay read fails in a later page", "disk.read.error.at", "28", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto& r = BuildJob([](render::SettingsRecord& s) {
            s.dm.dmCopies = 2;
            s.dm.dmCollate = 1;
        });
        ASSERT_TRUE(plat::SetRootSetting("disk.fault.name", "pl"));
        if (c.beforeJob) {
            ASSERT_TRUE(plat::SetRootSetting(c.knob, c.value));
        }
        const size_t start = Stream().size();
        ASSERT_TRUE(render::DrvStartDoc(surface_, nullptr, 1));
        bool pagesOk = true;
        int failed = 0;
        for (int p = 1; p <= 3 && pagesOk; ++p) {
            pagesOk = RenderPage(r, p);
            if (!pagesOk) failed = p;
        }
        EXPECT_EQ(failed, c.failingPage);
        if (failed != 0) {
            EXPECT_TRUE(SpoolFiles().empty()) << "an aborted job's spool goes at once";
            EXPECT_FALSE(render::DrvStartPage(surface_));
        }
        if (!c.beforeJob) {
            ASSERT_TRUE(plat::SetRootSetting(c.knob, c.value));
        }
        EXPECT_FALSE(render::DrvEndDoc(surface_, 0));
        EXPECT_EQ(r.job, nullptr);
        EXPECT_TRUE(SpoolFiles().empty());
        ASSERT_TRUE(plat::SetRootSetting(c.knob, ""));
        // What reached the printer: whole pages in order, then the page the
        // failure cut, closed by its trailer, and the job's end.
        const auto all = Stream();
        const std::vector<BYTE> job(all.begin() + static_cast<std::ptrdiff_t>(start), all.end());
        if (job.empty()) continue;
        const auto report = mfpsim::print::CheckJob(job);
        EXPECT_LT(report.pages.size(), 6u) << "the replay stops at the failed page";
        EXPECT_EQ(mfpsim::print::WholeJobLength(job), job.size());
        for (size_t i = 0; i + 1 < report.pages.size(); ++i)
            EXPECT_EQ(MarkOf(report.pages[i]), static_cast<LONG>(i % 3 + 1));
    }
}

}  // namespace

namespace {

// At 1200 dpi every page, the second as the first, ends with the writer's
// four extra lines, and a spooled page's header declares the lines spooled.
TEST_F(PageSpoolTest, SpooledPagesAt1200DpiDeclareTheLinesSpooled) {
    for (const bool reverse : {false, true}) {
        SCOPED_TRACE(reverse ? "spooled" : "printed at once");
        auto& r = BuildJob([&](render::SettingsRecord& s) {
            s.dm.dmPrintQuality = s.dm.dmYResolution = 1200;
            s.priv.ReverseOrder = reverse ? 1 : 0;
        });
        const size_t start = Stream().size();
        ASSERT_TRUE(render::DrvStartDoc(surface_, nullptr, 1));
        ASSERT_TRUE(RenderPage(r, 1));
        ASSERT_TRUE(RenderPage(r, 2));
        // The second page counted its own lines, its four extra ones with them.
        if (!reverse) {
            EXPECT_EQ(r.linesWritten, static_cast<DWORD>(r.geometry.printableHeight + 4));
        }
        ASSERT_TRUE(render::DrvEndDoc(surface_, 0));
        const auto report = JobFrom(start);
        ASSERT_EQ(report.pages.size(), 2u);
        for (const auto& p : report.pages) {
            EXPECT_EQ(p.rasterHeight, r.geometry.printableHeight + 4);
            EXPECT_EQ(p.dotCount, p.decodedBlack);
        }
        EXPECT_EQ(MarkOf(report.pages[0]), reverse ? 2 : 1);
    }
}

}  // namespace
