// The scan-to job against the scanner driver library and the simulated
// device: files, extensions and kinds by image type and format, names under
// a set clock, feeder batches (three sheets, a jam on sheet 2, ESC after page
// 1), a folder that cannot be made, an exception in the job, and a disk that
// fills during a TIFF save and during a PDF page. Files are read back by
// libtiff and poppler.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver_harness.h"
#include "exit_gate.h"
#include "panel_test_device.h"
#include "panel_test_setup.h"
#include "polling_device.h"
#include "service_state.h"
#include "mfpsim/faults.h"
#include "error_message.h"
#include "page_scan_engine.h"
#include "scan_job_scanner.h"
#include "scan_test_support.h"
#include "scan_to_job.h"
#include "temp_root.h"
#include "win/root.h"

namespace {

namespace fs = std::filesystem;
using velto::PageImage;

using paneltest::QuietBindingView;
using mfptest::QuietPageView;

// Records the job's messages, labels, attachments and delivery; scans
// through the page scan engine; hooks let a test act between pages.
struct RecordingJobView : velto::ScanToView {
    RecordingJobView(velto::ScannerBinding& binding) : binding(binding) {}
    velto::ScannerBinding& binding;
    // The engine's messages go here and the job's own go to messages, so a test can tell which of
    // the two reported a failure.
    QuietPageView pageView;
    velto::PageScanSettings settings;
    std::vector<std::string> messages, labels, attachments, events;
    std::string delivered;
    // Follows CreateProgress and DestroyProgress, so the job gets a true answer when it asks
    // whether the window exists.
    bool progress = false;
    // Zero means that no page triggers a cancel.
    int cancelAfterPage = 0;
    // Counts pages that scanned well and runs on over several jobs. A test that starts a second
    // job and depends on page numbers has to set it back to zero.
    int pagesScanned = 0;
    std::function<void(int page)> beforeScan;
    std::function<void(int page, int firstRow)> duringSave;

    void ShowText(int textId, int style) override {
        messages.push_back(std::to_string(textId) + " style " + std::to_string(style));
    }
    std::string Text(int textId) override {
        // Shows the text's number in brackets, so the expected labels do not depend on the wording
        // or language of the texts.
        std::string text = "<";
        text += std::to_string(textId);
        text += '>';
        return text;
    }
    void PanelBorderIcons(bool on) override { events.push_back(on ? "icons on" : "icons off"); }
    void EnablePanel(bool) override {}
    void RepaintPanel() override {}
    void CreateProgress() override { progress = true; }
    bool ProgressExists() override { return progress; }
    void SetStatusLabel(const std::string& text) override { labels.push_back(text); }
    void SetPathLabel(const std::string& text) override { labels.push_back(text); }
    void ShowProgress() override {}
    void CloseProgress() override {}
    void DestroyProgress() override {
        progress = false;
        events.push_back("destroy progress");
    }
    // Compares for equality and clears nothing, so it goes on giving true until another page is
    // scanned or the count is reset.
    bool TakeCancelled() override { return cancelAfterPage != 0 && pagesScanned == cancelAfterPage; }
    int ScanOnePage(const velto::ScanToEntry& entry, PageImage& image) override {
        // Runs on the job's own thread before the engine exists. An exception thrown by the hook
        // therefore travels straight into the job, as the tests of the catch-all need.
        if (beforeScan) beforeScan(pagesScanned + 1);
        // Each page gets a new engine, without a colour library; what lasts between pages is in
        // the binding, the page view and the settings.
        velto::PageScanEngine engine(binding, pageView, {}, settings);
        velto::PageScanJob job;
        job.ScanDpi = entry.ScanDpi;
        job.ScanSizeIndex = entry.ScanSizeIndex;
        job.ScanImageType = entry.ScanImageType;
        job.ScanBrightness = entry.ScanBrightness;
        job.ScanContrast = entry.ScanContrast;
        const int result = engine.ScanOnePage(job, image);
        if (result == 1) ++pagesScanned;
        return result;
    }
    int SaveProgress(int firstRow, int, int) override {
        // The page was counted when its scan succeeded, so pagesScanned is already the number of
        // the page being saved.
        if (duringSave) duringSave(pagesScanned, firstRow);
        return 1;
    }
    void ClearAttachments() override { attachments.clear(); }
    void AddAttachment(const std::string& name) override { attachments.push_back(name); }
    void Deliver(int, const std::string& firstFile) override { delivered = firstFile; }
    void FinishJob(bool email, int) override {
        events.push_back(email ? "finish e-mail" : "finish");
        // The hook runs while the job is still inside Run, which lets a test look at the device
        // before the job has ended.
        if (onFinish) onFinish();
    }
    std::function<void()> onFinish;
};

// Gives a command's output with its error output mixed in and runs of spaces reduced to one, so
// that "Pages:" and a padded "3" can be found as "Pages: 3". If the command cannot be started the
// text is empty and the search in it fails.
std::string Shell(const std::string& command) {
    std::string out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) return out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    pclose(p);
    std::string squeezed;
    // A space is dropped only when the last kept character is a space too; line breaks stay.
    for (char c : out)
        if (c != ' ' || squeezed.empty() || squeezed.back() != ' ') squeezed += c;
    return squeezed;
}

class ScanToJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The driver has to be connected before any job runs. Entry 0 then starts as a line art
        // PDF, which most tests replace.
        ASSERT_TRUE(mfptest::ConnectScanner(*device_, binding_, (mfptest::BinDir() / "libRT552C.so").string()));
        Entry(0, 0, 0);
    }
    // Entry 0 ("To File") or 1 (e-mail): a business card at 100 dpi.
    void Entry(int index, int imageType, int format, const std::string& folder = "c:\\Scans\\Out") {
        const std::string name = index == 1 ? "E-Mail" : "To File";
        // The numbered section holds just the entry's name; the values below go in a section
        // called by that name. Both must agree or the job would not find them.
        settings_.WriteString(std::to_string(index), "DName", name);
        settings_.WriteInteger(name, "ImageType", imageType);
        settings_.WriteInteger(name, "ScanSize", 4);
        // Resolution is an index and not a dpi value: 0 gives the 100 dpi that the file checks
        // find.
        settings_.WriteInteger(name, "Resolution", 0);
        settings_.WriteInteger(name, "File", format);
        settings_.WriteString(name, "FilePath", folder);
    }
    velto::ScanToResult Run(int entry = 0) {
        // The request names just the entry. Image type, format and folder come from the settings
        // file, so a test changes them with Entry before it calls Run.
        velto::ScanToRequest request;
        request.EntryIndex = entry;
        request.JobOrigin = 1;
        request.JobKind = 3;
        return job_.Run(request);
    }
    // The host folder behind c:\Scans\Out, the path that the job is given and reports.
    fs::path Out() const { return root_.c() / "Scans" / "Out"; }
    std::vector<std::string> OutFiles() const {
        std::vector<std::string> names;
        // A job that saved nothing may not have made the folder, which counts as an empty list.
        // Directory order is not defined, so the names are sorted for the comparisons.
        if (fs::exists(Out()))
            for (const auto& e : fs::directory_iterator(Out())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    void ClearOut() { fs::remove_all(Out()); }

    // The order of these members matters: the root comes first because the device, the settings
    // and the driver work inside it, and the job comes last because it is given the binding, the
    // view and the settings.
    mfptest::TempRoot root_;
    rt552ctest::SimulatedDevice device_{paneltest::WithHid()};
    QuietBindingView bindingView_;
    velto::ScannerBinding binding_{bindingView_};
    RecordingJobView view_{binding_};
    destinations::SettingsFile settings_{"c:\\VELTO.INI"};
    velto::ScanToJob job_{binding_, view_, settings_, "Velto"};
};

// Returns 0 for a file that libtiff cannot open. That is no TIFF compression value, since "none"
// is 1, so such a file fails the comparison.
uint16_t TiffCompression(const fs::path& file) {
    TIFF* tif = TIFFOpen(file.c_str(), "r");
    if (tif == nullptr) return 0;
    uint16_t compression = 0;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFClose(tif);
    return compression;
}

TEST_F(ScanToJobTest, ImageTypeAndFormatGiveTheFilesAndKindsOfTheTable) {
    // A fixed clock makes the names predictable. Most formats pad each part, 20060102-100407,
    // while the PDF name does not: 2006, 1, 2, then 10, 4, 7 give 200612-1047.
    ASSERT_TRUE(plat::SetRootSetting("clock.local", "2006-01-02 10:04:07"));
    struct Case {
        int imageType, format;
        const char* file;
        const char* kind;  // TIFF compression, PDF image encoding, or the BMP/JPEG depth
    };
    // The image type can change the kind of file too: format 3 gives a JPEG for grey and colour,
    // but an uncompressed TIFF for line art. Format 4 scans the page and leaves no file.
    const Case cases[] = {
        {0, 0, "200612-1047.pdf", "ccitt"}, {1, 0, "200612-1047.pdf", "gray jpeg"}, {2, 0, "200612-1047.pdf", "rgb jpeg"},
        {0, 1, "20060102-100407.bmp", "1"}, {1, 1, "20060102-100407.bmp", "8"},      {2, 1, "20060102-100407.bmp", "24"},
        {0, 2, "20060102-100407.tif", "g4"}, {1, 2, "20060102-100407.tif", "none"},  {2, 2, "20060102-100407.tif", "none"},
        {0, 3, "20060102-100407.tif", "none"}, {1, 3, "20060102-100407.jpg", "1"},   {2, 3, "20060102-100407.jpg", "3"},
        {0, 4, nullptr, ""},                 {2, 4, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.imageType) + " x " + std::to_string(c.format));
        // The clock stands still, so files of the last case would have the same names; an older
        // PDF would even push the new one to another name.
        ClearOut();
        Entry(0, c.imageType, c.format);
        const velto::ScanToResult result = Run();
        EXPECT_EQ(result.PagesScanned, 1);
        // The part after << is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(view_.messages.empty()) << view_.messages.front();
        if (c.file == nullptr) {
            EXPECT_TRUE(OutFiles().empty());
            // This holds because each case that saves a file clears the delivered name at the end
            // of the loop.
            EXPECT_EQ(view_.delivered, "");
            continue;
        }
        ASSERT_EQ(OutFiles(), std::vector<std::string>{c.file});
        EXPECT_EQ(view_.delivered, std::string("c:\\Scans\\Out\\") + c.file);
        const fs::path file = Out() / c.file;
        const std::string kind = c.kind;
        if (c.format == 0) {
            EXPECT_NE(Shell("qpdf --check " + file.string()).find("No syntax or stream encoding errors"), std::string::npos);
            const std::string list = Shell("pdfimages -list " + file.string());
            // The columns are colour, components, bits per component and encoding, so "gray 1 8
            // jpeg" is one 8-bit grey channel stored as JPEG.
            EXPECT_NE(list.find(kind == "ccitt" ? "gray 1 1 ccitt" : kind == "gray jpeg" ? "gray 1 8 jpeg" : "rgb 3 8 jpeg"),
                      std::string::npos) << list;
            // The horizontal and vertical resolution must both have reached the PDF.
            EXPECT_NE(list.find(" 100 100 "), std::string::npos) << list;  // ppi
        } else if (kind == "g4" || kind == "none") {
            EXPECT_EQ(TiffCompression(file), kind == "g4" ? COMPRESSION_CCITTFAX4 : COMPRESSION_NONE);
        } else {
            PageImage back;
            ASSERT_TRUE(plat::imaging::LoadImage("c:\\Scans\\Out\\" + std::string(c.file), back));
            // For a JPEG the table holds the number of channels, so 24 bits divided by 8 gives
            // "3"; for a BMP it holds the bits themselves.
            EXPECT_EQ(std::to_string(c.format == 3 ? back.BitsPerPixel() / 8 : back.BitsPerPixel()), kind);
            EXPECT_EQ(back.XResolution, 100);
        }
        view_.delivered.clear();
    }
}

TEST_F(ScanToJobTest, ThreeFeederSheetsGiveThreeNamedPagesOrOnePdf) {
    ASSERT_TRUE(plat::SetRootSetting("clock.local", "2006-01-02 10:04:07"));
    Entry(0, 0, 2);
    rt552ctest::LoadSheets(device_, 3);
    velto::ScanToResult result = Run();
    EXPECT_EQ(result.PagesScanned, 3);
    // Pages from the feeder are numbered from 1, unlike the single flatbed page of the table
    // above, which has no number.
    EXPECT_EQ(OutFiles(), (std::vector<std::string>{"20060102-100407-1.tif", "20060102-100407-2.tif",
                                                     "20060102-100407-3.tif"}));
    EXPECT_EQ(view_.delivered, "c:\\Scans\\Out\\20060102-100407-1.tif");
    // Status and path labels share one list, so the indexes also check the order: scanning the
    // page, the target folder, then the saving text. The path is shown in lower case.
    EXPECT_EQ(view_.labels[0], "<10208>...Page1");
    EXPECT_EQ(view_.labels[1], "<61024> c:\\scans\\out");
    EXPECT_EQ(view_.labels[2], "<10087>...");
    EXPECT_NE(Shell("tiffinfo " + (Out() / "20060102-100407-3.tif").string()).find("CCITT Group 4"), std::string::npos);

    ClearOut();
    Entry(0, 0, 0);
    rt552ctest::LoadSheets(device_, 3);
    result = Run();
    EXPECT_EQ(result.PagesScanned, 3);
    // The three sheets make one document, so the PDF needs no page number in its name.
    ASSERT_EQ(OutFiles(), std::vector<std::string>{"200612-1047.pdf"});
    EXPECT_NE(Shell("pdfinfo " + (Out() / "200612-1047.pdf").string()).find("Pages: 3"), std::string::npos);

    // A second job in that second: the older PDF stays, the new one takes the next name.
    rt552ctest::LoadSheets(device_, 1);
    Run();
    // The sorted list has the newer file first because '-' comes before '.' in ASCII.
    EXPECT_EQ(OutFiles(), (std::vector<std::string>{"200612-1047-2.pdf", "200612-1047.pdf"}));
    EXPECT_NE(Shell("pdfinfo " + (Out() / "200612-1047.pdf").string()).find("Pages: 3"), std::string::npos);

    // Two flatbed BMP scans in one second: the second replaces the first.
    ClearOut();
    // The one sheet was used up by the job before, so both of these scans come from the flatbed.
    Entry(0, 1, 1);
    Run();
    Run();
    EXPECT_EQ(OutFiles(), std::vector<std::string>{"20060102-100407.bmp"});
}

TEST_F(ScanToJobTest, AJamOnSheetTwoOrEscAfterPageOneDeliversPageOne) {
    ASSERT_TRUE(plat::SetRootSetting("clock.local", "2006-01-02 10:04:07"));
    Entry(0, 1, 2);
    rt552ctest::LoadSheets(device_, 3);
    // The jam is set just before the second scan, so sheet 1 has already passed. Set before the
    // job, it would stop the first page.
    view_.beforeScan = [&](int page) {
        if (page == 2)
            device_->WithState([](mfpsim::DeviceState& s) { s.Part<mfpsim::scanner::ScanEngine>().jamOnBlock = 1; });
    };
    velto::ScanToResult result = Run();
    EXPECT_EQ(result.PagesScanned, 1);
    EXPECT_EQ(OutFiles(), std::vector<std::string>{"20060102-100407-1.tif"});
    // A failed later page does not cost the pages already saved: the job still delivers the first
    // file.
    EXPECT_EQ(view_.delivered, "c:\\Scans\\Out\\20060102-100407-1.tif");
    EXPECT_EQ(view_.pageView.messages->size(), 1u);  // the engine showed the jam

    ClearOut();
    view_.beforeScan = nullptr;
    // The jam was set by hand and is taken back by hand, and the feeder is filled again, so this
    // job can be stopped by ESC alone.
    device_->WithState([](mfpsim::DeviceState& s) { s.Part<mfpsim::scanner::ScanEngine>().jamOnBlock = 0; });
    rt552ctest::LoadSheets(device_, 3);
    // The job before left this at 1. With cancelAfterPage at 1 the new job would count as
    // cancelled before its first page.
    view_.pagesScanned = 0;
    view_.cancelAfterPage = 1;
    result = Run();
    EXPECT_EQ(result.PagesScanned, 1);
    EXPECT_EQ(OutFiles(), std::vector<std::string>{"20060102-100407-1.tif"});
}

TEST_F(ScanToJobTest, ARefusedFolderOrAnExceptionShowsTheScanErrorAndDeliversNothing) {
    // A file stands where the folder's parent should be.
    std::ofstream(root_.c() / "Blocked") << "a file";
    Entry(0, 0, 2, "c:\\Blocked\\Out");
    velto::ScanToResult result = Run();
    EXPECT_EQ(result.PagesScanned, 0);
    EXPECT_EQ(view_.messages, std::vector<std::string>{"61037 style 0"});
    // The folder is checked before the scanner is used, so no sheet is drawn in for a job that
    // cannot save it.
    EXPECT_EQ(rt552ctest::Engine(device_).scans, 0u);
    EXPECT_EQ(view_.delivered, "");

    // A missing folder is made with its parents.
    view_.messages.clear();
    Entry(0, 0, 2, "c:\\Scans\\Out");
    EXPECT_EQ(Run().PagesScanned, 1);
    EXPECT_EQ(OutFiles().size(), 1u);

    // The catch-all: the progress window goes, 61037 (the last status was not 105), nothing delivered.
    view_.messages.clear();
    view_.events.clear();
    view_.delivered.clear();
    // Thrown from inside the view's ScanOnePage, so it passes through the job's page loop like an
    // unexpected failure there.
    view_.beforeScan = [](int) { throw std::runtime_error("lost"); };
    result = Run();
    EXPECT_TRUE(result.Failed);
    EXPECT_EQ(view_.messages, std::vector<std::string>{"61037 style 0"});
    // No "finish" appears, so the job ends without FinishJob, yet the window is destroyed and the
    // border icons switched off at the start come back.
    EXPECT_EQ(view_.events, (std::vector<std::string>{"icons off", "destroy progress", "icons on"}));
    EXPECT_EQ(view_.delivered, "");
}

// The catch-all's text follows the last status the job read: a device that
// was not ready (105) gives 10217, whatever failed after it.
TEST_F(ScanToJobTest, AnExceptionAfterStatus105ShowsScannerNotReady) {
    // A refused settings write leaves status 105 in the driver's error
    // record, which the job reads at its start.
    device_->Inject(*mfpsim::Fault::Parse("check op=0x2A sense=4,0x80,3"));
    {
        // The lock is held for this one driver call and released at the closing brace, before the
        // job below needs the driver.
        auto lock = binding_.Lock();
        ASSERT_EQ(binding_.Functions().SetPowerSaveTime(10), FALSE);
    }
    view_.beforeScan = [](int) { throw std::runtime_error("lost"); };
    velto::ScanToResult result = Run();
    EXPECT_TRUE(result.Failed);
    EXPECT_EQ(view_.messages, std::vector<std::string>{"10217 style 0"});
    EXPECT_EQ(view_.delivered, "");

    // The record is reset by that read: the next failing job shows 61037.
    view_.messages.clear();
    // The throwing hook is still in place, so this job fails in the same way and only the status
    // read at its start differs.
    Run();
    EXPECT_EQ(view_.messages, std::vector<std::string>{"61037 style 0"});
}

struct QuietPollingView : velto::PollingView {
    void SetConnectionCaption(int) override {}
    void SelectScanEntry(int) override {}
    void PostPanelRequest(WPARAM, LPARAM) override {}
    void ShowMailBusyWarning() override {}
};

// The device asks for its list's checksum and then the whole list while a
// three-sheet feeder job scans sheet 2. A driver call then would wait on the
// job's hold of the library's lock, time out and stop the job with status
// 150; the button thread keeps both requests and they are answered when the
// job ends, after every sheet was scanned.
TEST_F(ScanToJobTest, AListRequestDuringAFeederJobIsAnsweredAfterIt) {
    // The search finds the device's HID interface by these two hexadecimal ids; without them the
    // round would end without reading a report.
    paneltest::SetTwainValue("VID", "7A3E");
    paneltest::SetTwainValue("PID", "6B15");
    QuietPollingView pollingView;
    std::atomic<int> origin{0}, appIndex{0}, mailBusy{0};
    velto::DevicePolling polling(binding_, pollingView, velto::PollingPanel{origin, appIndex, mailBusy},
                                 "c:\\VELTO.INI");
    // RunRound stays in its read loop while the device is there, so it needs a thread of its own.
    // Vanish at the end of the test lets it return.
    std::thread round([&] { polling.RunRound(); });
    // Copies the display state inside WithState, so the checks work on a copy that the device can
    // no longer change.
    auto display = [&] {
        mfpsim::scanner::DisplayState copy;
        device_->WithState([&](mfpsim::DeviceState& s) { copy = s.Part<mfpsim::scanner::DisplayState>(); });
        return copy;
    };
    // Tries up to 1000 times with 10 ms between, about ten seconds, then asks once more for the
    // result.
    auto waitUntil = [](const std::function<bool()>& done) {
        for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    };
    ASSERT_TRUE(waitUntil([&] { return polling.Blocked(); }));  // reading reports

    velto::ExitGate jobs;
    // Ties the scope below to the gate in the binding, which the button thread uses as well. This
    // has to be done before the scope opens, or the thread would not learn that a job is running.
    jobs.SetDriverGate(&binding_.JobGate());
    Entry(0, 0, 2);
    rt552ctest::LoadSheets(device_, 3);
    view_.beforeScan = [&](int page) {
        // Pages 1 and 3 go through untouched; the hook returns void because ASSERT leaves just
        // this function and not the whole test.
        if (page != 2) return;
        std::string out;
        ASSERT_TRUE(device_->Control("key 0 2 1 7", out)) << out;
        ASSERT_TRUE(device_->Control("key 1 0 0 0", out)) << out;
        // Both are read while the page is scanned.
        ASSERT_TRUE(waitUntil([&] { return polling.ReportType() == 1; }));
    };
    // Starts as true, so the check below also fails if the job ends without calling onFinish.
    bool answeredDuringJob = true;
    view_.onFinish = [&] { answeredDuringJob = display().listCrc != 0 || !display().appList.empty(); };
    velto::ScanToResult result;
    {
        // The scope covers the whole job, and the kept requests are answered when it closes at the
        // brace. The display is checked right after that without waiting, so the answers must have
        // been sent by then.
        velto::JobScope scope(jobs);
        result = Run();
    }
    EXPECT_EQ(result.PagesScanned, 3);
    EXPECT_EQ(OutFiles().size(), 3u);
    EXPECT_FALSE(answeredDuringJob);
    // Answered at the job's end: the checksum first, then the list it covers.
    EXPECT_NE(display().listCrc, 0u);
    EXPECT_FALSE(display().appList.empty());
    // The device holds the checksum that the button thread worked out, so both requests were
    // answered from the same list.
    EXPECT_EQ(display().listCrc, polling.ListChecksum());

    // The round ends when the device goes away. The thread has to be joined before polling, which
    // it uses, is destroyed, and a std::thread still joinable at its end would stop the program.
    device_->Vanish();
    round.join();
}

TEST_F(ScanToJobTest, ADiskThatFillsDuringATiffSaveOrAPdfPageKeepsTheEarlierPages) {
    ASSERT_TRUE(plat::SetRootSetting("clock.local", "2006-01-02 10:04:07"));
    fs::create_directories(Out());
    // Has the name that page 2 will get, so the test shows what a failed save does to a file that
    // is already there.
    std::ofstream(Out() / "20060102-100407-2.tif") << "older page";
    Entry(0, 1, 2);
    rt552ctest::LoadSheets(device_, 3);
    view_.duringSave = [](int page, int firstRow) {
        // Row 0 is let through, so the disk fills when part of page 2 has been written and not
        // before the file is begun.
        if (page == 2 && firstRow > 0) plat::SetRootSetting("disk.full", "1");
    };
    velto::ScanToResult result = Run();
    // Taken back before the checks, so later file work in this root is not refused.
    plat::SetRootSetting("disk.full", "");
    // Page 2 was scanned before its save failed, so it counts. Sheet 3 is no longer scanned.
    EXPECT_EQ(result.PagesScanned, 2);
    EXPECT_EQ(view_.messages, std::vector<std::string>{"61037 style 0"});
    EXPECT_EQ(OutFiles(), (std::vector<std::string>{"20060102-100407-1.tif", "20060102-100407-2.tif"}));
    // The old content must survive, so a save may not touch an existing file until the new page is
    // complete.
    std::ifstream older(Out() / "20060102-100407-2.tif");
    std::string text;
    std::getline(older, text);
    EXPECT_EQ(text, "older page");
    EXPECT_EQ(view_.delivered, "c:\\Scans\\Out\\20060102-100407-1.tif");
    // Only saved pages are listed, so Files has one name although two pages were scanned.
    EXPECT_EQ(result.Files, std::vector<std::string>{"c:\\Scans\\Out\\20060102-100407-1.tif"});

    // A PDF page: the document keeps page 1 and is delivered.
    ClearOut();
    view_.messages.clear();
    // The job before left this at 2. The hook would then start at page 3 and not fill the disk.
    view_.pagesScanned = 0;
    Entry(0, 0, 0);
    rt552ctest::LoadSheets(device_, 3);
    view_.duringSave = nullptr;
    view_.beforeScan = [](int page) {
        // For the PDF the disk fills before the second scan, so page 1 is already in the document
        // and page 2 is the one that cannot be added.
        if (page == 2) plat::SetRootSetting("disk.full", "1");
    };
    result = Run();
    plat::SetRootSetting("disk.full", "");
    EXPECT_EQ(view_.messages, std::vector<std::string>{"61037 style 0"});
    ASSERT_EQ(OutFiles(), std::vector<std::string>{"200612-1047.pdf"});
    // The document is still closed properly after the failure: pdfinfo can read it and finds the
    // one page.
    EXPECT_NE(Shell("pdfinfo " + (Out() / "200612-1047.pdf").string()).find("Pages: 1"), std::string::npos);
    EXPECT_EQ(view_.delivered, "c:\\Scans\\Out\\200612-1047.pdf");
}

}  // namespace
