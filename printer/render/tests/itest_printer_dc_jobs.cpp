// Printer DC jobs: the capabilities as a table, escapes, ResetDC between
// pages, and the failures: aborts in and between pages, a cancel through
// the spooler, a refused write and a queue without its driver.
#include <future>

#include "device_record.h"
#include "printer_dc_fixture.h"
#include "win/memory.h"
#include "win/testing/memory.h"

namespace {

using namespace rendertest;

// Adds two helpers to the printer DC fixture. Tests get a DC from Open, start the document
// themselves, print through Page, and close with EndDoc or AbortDoc before DeleteDC. The caller
// owns the DC that Open returns.
class PrinterDcJobs : public PrinterDcTest {
protected:
    // Starts from paper 9 at 600 dpi and lets the caller alter the record before the DC is made.
    // Returns null when CreateDCW fails, so callers check before use.
    HDC Open(const std::function<void(render::SettingsRecord&)>& change = {}) {
        render::SettingsRecord s = Settings(9, 600);
        if (change) change(s);
        settings_ = s;
        return CreateDCW(nullptr, kQueue, nullptr, &settings_.dm);
    }
    // Prints one small page holding a 200 x 50 black bar. A failed StartPage gives SP_ERROR at
    // once, so a result above 0 means that both StartPage and EndPage succeeded.
    static int Page(HDC dc) {
        if (StartPage(dc) <= 0) return SP_ERROR;
        PatBlt(dc, 10, 10, 200, 50, BLACKNESS);
        return EndPage(dc);
    }
    // The record of the latest Open, overwritten by the next one. The ResetDC test copies it so
    // that its second page differs in orientation alone.
    render::SettingsRecord settings_{};
};

TEST_F(PrinterDcJobs, DeviceCapsFollowPaperOrientationResolutionAndPagesPerSheet) {
    const struct {
        const char* name;
        SHORT paper, orientation, dpi;
        LONG perSheet;
        // Physical sizes are the paper in dots, rounded down: A4 is 210 mm wide, and 210 / 25.4 *
        // 600 = 4960.6 gives 4960. With 4 pages per sheet the page is half the 600-dpi one each
        // way, 6752 / 2 = 3376 lines, and so not the 3360 of the plain 300-dpi row.
        int horzRes, vertRes, logX, physW, physH;
    } cases[] = {
        {"A4 600", 9, 1, 600, 1, 4672, 6752, 600, 4960, 7015},
        {"A4 600 landscape", 9, 2, 600, 1, 6752, 4672, 600, 7015, 4960},
        {"A4 300", 9, 1, 300, 1, 2336, 3360, 300, 2480, 3507},
        {"A4 1200", 9, 1, 1200, 1, 9376, 13504, 1200, 9921, 14031},
        {"A4 600 4 up", 9, 1, 600, 4, 2336, 3376, 300, 2480, 3507},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HDC dc = Open([&](render::SettingsRecord& s) {
            s.dm.dmOrientation = c.orientation;
            s.dm.dmPrintQuality = s.dm.dmYResolution = c.dpi;
            s.priv.PagesPerSheet = c.perSheet;
        });
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), c.horzRes);
        EXPECT_EQ(GetDeviceCaps(dc, VERTRES), c.vertRes);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), c.logX);
        EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), c.physW);
        EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), c.physH);
        EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 8);
        // 2 is DT_RASPRINTER, a raster printer.
        EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), 2);
        DeleteDC(dc);
    }
}

TEST_F(PrinterDcJobs, PassthroughGoesAheadOfThePrologueAndCopyCountIsCut) {
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    DOCINFOW doc{20, u"escapes", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &doc), 0);
    // The escape's input is a 16-bit count, low byte first, followed by that many data bytes: 5, 0
    // announces the five letters.
    char raw[2 + 5] = {5, 0, 'H', 'E', 'L', 'L', 'O'};
    // Sent after StartDoc and before the first page, which is what puts the bytes at the head of
    // the stream. The result counts the data without the two count bytes.
    EXPECT_EQ(ExtEscape(dc, 19, sizeof raw, raw, 0, nullptr), 5);
    // 250 copies are asked for; the escape succeeds all the same and hands back the count in
    // force, 99.
    DWORD copies = 250, back = 0;
    EXPECT_EQ(ExtEscape(dc, 17, sizeof copies, reinterpret_cast<LPCSTR>(&copies), sizeof back, reinterpret_cast<LPSTR>(&back)), 1);
    EXPECT_EQ(back, 99u);
    ASSERT_GT(Page(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    const auto bytes = Stream();
    ASSERT_GE(bytes.size(), 5u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), "HELLO");
    const auto report = mfpsim::print::CheckJob(bytes);
    ASSERT_FALSE(report.error) << report.error->rule;
    EXPECT_EQ(report.firmwareBytes, 5u);
    ASSERT_EQ(report.pages.size(), 1u);
    // The page itself must carry the reduced count, not just the escape's answer.
    EXPECT_EQ(report.pages[0].copies, 99);
}

TEST_F(PrinterDcJobs, ResetDcTurnsTheSecondPageToLandscape) {
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    DOCINFOW doc{20, u"reset", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &doc), 0);
    ASSERT_GT(Page(dc), 0);
    render::SettingsRecord landscape = settings_;
    landscape.dm.dmOrientation = DMORIENT_LANDSCAPE;
    // ResetDC comes between EndPage and the next StartPage, and returns the same handle on
    // success. The job stays open across it.
    ASSERT_EQ(ResetDCW(dc, &landscape.dm), dc);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 6752);
    ASSERT_GT(Page(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    const auto report = mfpsim::print::CheckJob(Stream());
    ASSERT_FALSE(report.error) << report.error->rule;
    ASSERT_EQ(report.pages.size(), 2u);
    EXPECT_EQ(report.pages[0].rasterWidth, 4672);
    // Page number 2 shows that the reset continued the job instead of beginning a new one.
    EXPECT_EQ(report.pages[1].pageNumber, 2);
    EXPECT_TRUE(report.complete);
}

TEST_F(PrinterDcJobs, AbortsInAndBetweenPagesLeaveNothingAndTheNextJobStartsAtOnce) {
    for (const bool inPage : {false, true}) {
        SCOPED_TRACE(inPage);
        // The round before ends with a printed job, whose file would make the check for no output
        // fail.
        std::filesystem::remove(root_.c() / "job.prn");
        HDC dc = Open();
        ASSERT_NE(dc, nullptr);
        DOCINFOW doc{20, u"aborted", nullptr, nullptr, 0};
        ASSERT_GT(StartDocW(dc, &doc), 0);
        ASSERT_GT(Page(dc), 0);
        if (inPage) {
            ASSERT_GT(StartPage(dc), 0);
            PatBlt(dc, 0, 0, 100, 100, BLACKNESS);
        }
        ASSERT_GT(AbortDoc(dc), 0);
        // The abort ended the document, so the DC takes no further page until a new StartDoc.
        EXPECT_EQ(StartPage(dc), SP_ERROR);
        // One page was already complete before the abort, yet none of it may reach the port.
        EXPECT_FALSE(std::filesystem::exists(root_.c() / "job.prn"));
        // Another DC of the process prints while the aborted one still exists.
        HDC next = Open();
        ASSERT_NE(next, nullptr);
        // Runs on a second thread while the aborted DC is still undeleted, so anything that DC
        // kept held would delay this job. The first failing call ends the chain and gives false.
        auto job = std::async(std::launch::async, [&] {
            DOCINFOW d{20, u"next", nullptr, nullptr, 0};
            return StartDocW(next, &d) > 0 && Page(next) > 0 && EndDoc(next) > 0;
        });
        ASSERT_EQ(job.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_TRUE(job.get());
        DeleteDC(next);
        DeleteDC(dc);
        const auto report = mfpsim::print::CheckJob(Stream());
        EXPECT_FALSE(report.error);
        // A single page: the aborted job's finished page must not turn up in this one.
        EXPECT_EQ(report.pages.size(), 1u);
    }
}

TEST_F(PrinterDcJobs, ACancelThroughTheSpoolerFailsTheNextEndPage) {
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    DOCINFOW doc{20, u"cancelled", nullptr, nullptr, 0};
    // StartDoc returns the spooler's job number, which SetJob needs below to name the job.
    const int job = StartDocW(dc, &doc);
    ASSERT_GT(job, 0);
    ASSERT_GT(Page(dc), 0);
    HANDLE other = nullptr;
    std::u16string queue = kQueue;
    ASSERT_TRUE(OpenPrinterW(queue.data(), &other, nullptr));
    // Level 0 with no job data sends the command alone. It goes through a separate printer handle,
    // so the DC is not told of the cancel directly.
    ASSERT_TRUE(SetJobW(other, static_cast<DWORD>(job), 0, nullptr, JOB_CONTROL_CANCEL));
    ClosePrinter(other);
    // Page gives SP_ERROR whether StartPage or EndPage is the call that notices the cancel.
    EXPECT_EQ(Page(dc), SP_ERROR);
    // The application can still abort the cancelled document, which closes it on the DC's side.
    EXPECT_GT(AbortDoc(dc), 0);
    DeleteDC(dc);
    EXPECT_FALSE(std::filesystem::exists(root_.c() / "job.prn"));
}

TEST_F(PrinterDcJobs, ARefusedWriteAndAMissingDriverAreReported) {
    // A port the job cannot be written to, on a queue that prints directly
    // (so the port's refusal reaches the application): the port's document
    // cannot start, so neither can the job.
    {
        // PRINTER_INFO_2W takes pointers to writable text, hence named strings that outlive the
        // AddPrinterW call.
        std::u16string queue = u"Refusing", port = u"c:\\missing\\folder\\job.prn", driver = u"DV47K2DR";
        PRINTER_INFO_2W info{};
        info.pPrinterName = queue.data();
        info.pPortName = port.data();
        info.pDriverName = driver.data();
        info.Attributes = PRINTER_ATTRIBUTE_DIRECT;
        HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        ASSERT_NE(h, nullptr);
        ClosePrinter(h);
        render::SettingsRecord s = Settings(9, 600);
        HDC dc = CreateDCW(nullptr, queue.c_str(), nullptr, &s.dm);
        // Creating the DC succeeds despite the bad port; the refusal appears at StartDoc.
        ASSERT_NE(dc, nullptr);
        DOCINFOW doc{20, u"refused", nullptr, nullptr, 0};
        EXPECT_EQ(StartDocW(dc, &doc), SP_ERROR);
        EXPECT_EQ(Page(dc), SP_ERROR);
        DeleteDC(dc);
    }

    std::u16string queue = u"No Driver", port = u"c:\\none.prn", driver = u"Not Installed";
    PRINTER_INFO_2W info{};
    info.pPrinterName = queue.data();
    info.pPortName = port.data();
    info.pDriverName = driver.data();
    // The queue can be added although its driver is not installed, so the error is left for
    // CreateDC to report.
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(h, nullptr);
    ClosePrinter(h);
    EXPECT_EQ(CreateDCW(nullptr, queue.c_str(), nullptr, nullptr), nullptr);
    // Read straight after the failed CreateDCW, before another call can replace the error code.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER));
    EXPECT_EQ(CreateDCW(nullptr, u"Nobody", nullptr, nullptr), nullptr);
}

// The writer's output buffer cannot be had when the job starts: StartDoc
// fails rather than lose every page, nothing reaches the port, and the next
// job, with memory to spare, prints.
TEST_F(PrinterDcJobs, AnOutputBufferThatCannotBeHadFailsStartDoc) {
    ASSERT_TRUE(plat::SetRootSetting("memory.avail", "67108864"));
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    DOCINFOW doc{20, u"no buffer", nullptr, nullptr, 0};
    // The limit is one byte below the buffer's starting size, so a request of exactly
    // kOutputBufferStart fails while smaller ones still succeed. It is set after Open, so that
    // making the DC is not affected.
    plat::test::FailAllocationsAbove(render::kOutputBufferStart - 1);
    const int started = StartDocW(dc, &doc);
    // Lifted before the first check, so the failure covers StartDoc alone.
    plat::test::ClearAllocationFailures();
    EXPECT_EQ(started, SP_ERROR);
    EXPECT_EQ(Page(dc), SP_ERROR);
    // With no document started, EndDoc has nothing to finish and must not report success.
    EXPECT_LE(EndDoc(dc), 0);
    DeleteDC(dc);
    EXPECT_TRUE(Stream().empty());

    // A fresh DC on the same queue shows that the failed start left nothing behind to block later
    // jobs.
    dc = Open();
    ASSERT_NE(dc, nullptr);
    ASSERT_GT(StartDocW(dc, &doc), 0);
    EXPECT_GT(Page(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    const auto report = mfpsim::print::CheckJob(Stream());
    ASSERT_FALSE(report.error) << report.error->rule;
    EXPECT_EQ(report.pages.size(), 1u);
}

}  // namespace
