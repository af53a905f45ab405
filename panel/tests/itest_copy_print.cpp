// The copy printing on the installed queue "TESSARO ZR640": the spooler
// service process, the driver library loaded by the device context, and
// the simulated device's printer on usbprint0, whose checker and decoder
// read every job. Sheet files carry their number as black squares, so the
// decoded pages tell the order of the prints apart. Collation, page
// headers, the queue's settings seen by a second process during the job
// and put back after it, the size and place of a page on the paper, grey
// levels halftoned, line art doubled, and every way out of the printing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "copy_print.h"
#include "copy_queue_settings.h"
#include "driver_harness.h"
#include "imaging/image_files.h"
#include "imaging/page_ops.h"
#include "install_printer.h"
#include "printer_state.h"
#include "temp_root.h"
#include "win/gdi_dc.h"
#include "win/testing/gdi_dc.h"
#include "win/memory.h"
#include "win/registry.h"
#include "win/spooler.h"
#include "win/testing/spooler.h"

namespace {

namespace fs = std::filesystem;
using velto::PageImage;

constexpr const char* kQueue = "TESSARO ZR640";

struct Settings {
    SHORT scale = 0, copies = 0, paper = 0;
    DWORD fields = 0;
    bool operator==(const Settings&) const = default;
};

// The queue's settings as the A calls read them.
Settings ReadSettings() {
    std::string name = kQueue;
    HANDLE h = nullptr;
    PRINTER_DEFAULTSA use{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterA(name.data(), &h, &use)) return {};
    DWORD needed = 0;
    GetPrinterA(h, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    Settings s;
    if (needed > 0 && GetPrinterA(h, 2, buffer.data(), needed, &needed)) {
        const auto* dm = static_cast<const DEVMODEA*>(reinterpret_cast<PRINTER_INFO_2A*>(buffer.data())->pDevMode);
        if (dm != nullptr) s = {dm->dmScale, dm->dmCopies, dm->dmPaperSize, dm->dmFields};
    }
    ClosePrinter(h);
    return s;
}

struct Pbm {
    int width = 0, height = 0;
    std::vector<BYTE> rows;
    bool Black(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return false;
        return (rows[std::size_t(y) * std::size_t((width + 7) / 8) + std::size_t(x / 8)] >> (7 - x % 8)) & 1;
    }
    // Black dots in the rectangle, as a share of its dots.
    double Darkness(int x0, int y0, int w, int h) const {
        long black = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) black += Black(x, y);
        return double(black) / (double(w) * h);
    }
};

Pbm ReadPbm(const fs::path& file) {
    Pbm p;
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    in >> magic >> p.width >> p.height;
    in.get();
    if (magic != "P4") return {};
    p.rows.assign(std::istreambuf_iterator<char>(in), {});
    return p;
}

// The progress window: counts the callback's calls; ESC pressed at a
// chosen call; an optional hook runs on each call.
struct RecordingPrintView : velto::CopyPrintView {
    std::vector<std::string> labels;
    int calls = 0;
    int escAtCall = 0;  // 0: never
    bool cancelled = false;
    std::function<void(int call)> onCall;
    std::string Text(int textId) override { return "<" + std::to_string(textId) + ">"; }
    void ShowPrinting(const std::string& label) override {
        cancelled = false;
        labels.push_back(label);
    }
    int PrintProgress(int) override {
        ++calls;
        if (onCall) onCall(calls);
        if (escAtCall != 0 && calls >= escAtCall) cancelled = true;
        return cancelled ? 0 : 1;
    }
};

class CopyPrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(veltoinstall::InstallPrinter(mfptest::BinDir()), "");
        before_ = ReadSettings();
        ASSERT_NE(before_.scale, 0);
        fs::create_directories(root_.c() / "sheets");
    }

    // A 1-bit sheet at `dpi` that shows `number` squares of 40 dots in a row
    // 100 dots from its top left corner, with a 10-dot square at the corner.
    std::string LineSheet(int number, int width = 800, int height = 600, int dpi = 200) {
        PageImage image;
        EXPECT_TRUE(plat::imaging::CreateBitmap(width, height, 1, image));
        auto square = [&](int x0, int y0, int side) {
            for (int y = y0; y < y0 + side && y < height; ++y)
                for (int x = x0; x < x0 + side && x < width; ++x) image.Row(y)[x / 8] |= BYTE(0x80 >> (x % 8));
        };
        square(0, 0, 10);
        for (int k = 0; k < number; ++k) square(100 + 80 * k, 100, 40);
        image.XResolution = image.YResolution = dpi;
        return Save(image, "sheet" + std::to_string(number) + ".tif", plat::imaging::FileFormat::Tiff);
    }
    std::string Save(const PageImage& image, const std::string& name, plat::imaging::FileFormat format) {
        const std::string windows = "c:\\sheets\\" + name;
        EXPECT_EQ(plat::imaging::SaveImage(image, windows, format), plat::imaging::kSaveOk);
        return windows;
    }

    velto::CopyPrintRequest Request(std::vector<std::string> files, int copies, bool collate, int scale = 100,
                                    int sizeIndex = 0) {
        velto::CopyPrintRequest r;
        r.PrinterName = kQueue;
        r.Files = std::move(files);
        r.FileCount = int(r.Files.size());
        r.Copies = copies;
        r.Collate = collate;
        r.Scale = scale;
        r.ScanSizeIndex = sizeIndex;
        r.ScanDpi = 200;
        return r;
    }

    std::vector<mfpsim::print::JobReport> Jobs() {
        std::vector<mfpsim::print::JobReport> jobs;
        device_->WithState([&](mfpsim::DeviceState& s) { jobs = s.Part<mfpsim::print::PrinterPart>().jobs; });
        return jobs;
    }
    // Every job handed to the spooler reached the port and was decoded.
    std::vector<mfpsim::print::JobReport> JobsAfterIdle(std::size_t expected) {
        EXPECT_TRUE(plat::test::WaitForIdleSpooler(60000));
        for (int i = 0; i < 400 && Jobs().size() < expected; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return Jobs();
    }
    Pbm Page(const mfpsim::print::PageReport& page) { return ReadPbm(page.pbmFile); }

    // The squares a decoded page shows on the row through them, the sheet
    // drawn 3 times its size (200 to 600 dpi) times the scale.
    static int Marks(const Pbm& page, double scale) {
        const int y = int(360 * scale);
        int runs = 0;
        bool in = false;
        for (int x = int(200 * scale); x < page.width; ++x) {
            const bool b = page.Black(x, y);
            if (b && !in) ++runs;
            in = b;
        }
        return runs;
    }

    mfptest::TempRoot root_;
    rt552ctest::SimulatedDevice device_{mfpsim::Options{}};
    Settings before_;
};

TEST_F(CopyPrintTest, CollationOrdersTheSheetsAndTheQueueHoldsTheCopySettingsOnlyDuringTheJob) {
    const std::vector<std::string> files{LineSheet(1), LineSheet(2), LineSheet(3)};
    const struct {
        bool collate;
        std::vector<int> marks;
    } cases[] = {{true, {1, 2, 3, 1, 2, 3}}, {false, {1, 1, 2, 2, 3, 3}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.collate ? "collated" : "not collated");
        const std::size_t jobsBefore = Jobs().size();
        RecordingPrintView view;
        int seenDuring = -1;
        view.onCall = [&](int call) {
            if (call != 1) return;
            // Another process reads the queue while the job runs.
            mfptest::ForkedChild reader([] {
                const Settings s = ReadSettings();
                return s.scale == 50 && s.copies == 1 && s.paper == 11 ? 0 : 1;
            });
            seenDuring = reader.Wait();
        };
        velto::DevicePrinter printer(view);
        velto::CopyPrintRequest request = Request(files, 2, c.collate, 50, 3);  // A5 at 50 per cent
        velto::CopySheetState sheet;
        sheet.SheetPieces = 2;
        request.Sheet = &sheet;
        ASSERT_TRUE(printer.PrintCopyPages(request));
        EXPECT_EQ(seenDuring, 0);
        EXPECT_EQ(sheet.SheetPieces, 0);
        EXPECT_EQ(view.labels, (std::vector<std::string>{"<10088>"}));
        EXPECT_EQ(ReadSettings(), before_);

        const auto jobs = JobsAfterIdle(jobsBefore + 1);
        ASSERT_EQ(jobs.size(), jobsBefore + 1);
        const auto& job = jobs.back();
        ASSERT_FALSE(job.error) << job.error->rule;
        ASSERT_TRUE(job.complete);
        ASSERT_EQ(job.pages.size(), 6u);
        for (std::size_t n = 0; n < 6; ++n) {
            SCOPED_TRACE("page " + std::to_string(n + 1));
            EXPECT_EQ(job.pages[n].copies, 1);
            EXPECT_EQ(job.pages[n].paperCode, 6);  // the device's code of A5
            EXPECT_EQ(job.pages[n].pageNumber, n + 1);
            EXPECT_EQ(Marks(Page(job.pages[n]), 0.5), c.marks[n]);
        }
    }
}

// The installer run again while the spooler service has the language
// monitor loaded from the first job (as the run command installs before
// each of its demos): the next copy still reaches the printer.
TEST_F(CopyPrintTest, ACopyAfterAReinstallWhileTheSpoolerHoldsTheMonitorStillPrints) {
    const std::string file = LineSheet(1);
    for (const char* when : {"first install", "second install"}) {
        SCOPED_TRACE(when);
        const std::size_t jobsBefore = Jobs().size();
        RecordingPrintView view;
        velto::DevicePrinter printer(view);
        ASSERT_TRUE(printer.PrintCopyPages(Request({file}, 1, false)));
        const auto jobs = JobsAfterIdle(jobsBefore + 1);
        ASSERT_EQ(jobs.size(), jobsBefore + 1);
        EXPECT_TRUE(jobs.back().complete);
        EXPECT_EQ(jobs.back().pages.size(), 1u);
        ASSERT_EQ(veltoinstall::InstallPrinter(mfptest::BinDir()), "");
    }
}

TEST_F(CopyPrintTest, AnA4PageAt200DpiIsDrawnThreeTimesItsSizeAndHalvedAtScale50) {
    const std::string file = LineSheet(2, 1654, 2338);
    for (const int scale : {100, 50}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const std::size_t jobsBefore = Jobs().size();
        RecordingPrintView view;
        velto::DevicePrinter printer(view);
        ASSERT_TRUE(printer.PrintCopyPages(Request({file}, 1, false, scale, 0)));
        const auto jobs = JobsAfterIdle(jobsBefore + 1);
        ASSERT_EQ(jobs.size(), jobsBefore + 1);
        ASSERT_EQ(jobs.back().pages.size(), 1u);
        EXPECT_EQ(jobs.back().pages[0].paperCode, 1);  // A4
        const Pbm page = Page(jobs.back().pages[0]);
        const double s = scale / 100.0;
        // The corner square: 30 device dots from the printable area's origin.
        EXPECT_TRUE(page.Black(0, 0));
        EXPECT_TRUE(page.Black(int(29 * s), int(29 * s)));
        EXPECT_FALSE(page.Black(int(31 * s) + 1, int(31 * s) + 1));
        // 4962 x 7014 device dots (1654 x 2338 three times): the second
        // square begins at 3 x 180 dots.
        EXPECT_FALSE(page.Black(int(538 * s) - 1, int(360 * s)));
        EXPECT_TRUE(page.Black(int(541 * s) + 1, int(360 * s)));
        EXPECT_EQ(Marks(page, s), 2);
    }
}

TEST_F(CopyPrintTest, GreyLevelsArriveHalftonedAndLineArtAt300DpiDoubled) {
    // Grey: four bands of levels across an 8-bit sheet, saved as TIFF.
    PageImage grey;
    ASSERT_TRUE(plat::imaging::CreateBitmap(400, 400, 8, grey));
    const int levels[] = {0, 64, 160, 255};
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) grey.Row(y)[x] = BYTE(levels[x / 100]);
    const std::string greyFile = Save(grey, "grey.tif", plat::imaging::FileFormat::Tiff);
    // Colour: the same levels in a JPEG file, each band one grey.
    PageImage colour;
    ASSERT_TRUE(plat::imaging::CreateBitmap(400, 400, 24, colour));
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x)
            for (int k = 0; k < 3; ++k) colour.Row(y)[3 * x + k] = BYTE(levels[x / 100]);
    plat::imaging::SaveOptions best;
    best.qualityFactor = 2;
    const std::string colourFile = "c:\\sheets\\colour.jpg";
    ASSERT_EQ(plat::imaging::SaveImage(colour, colourFile, plat::imaging::FileFormat::Jpeg, best), plat::imaging::kSaveOk);
    // Line art at 300 dpi: an irregular pattern of dots.
    PageImage line;
    ASSERT_TRUE(plat::imaging::CreateBitmap(300, 200, 1, line));
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            if ((x * 7 + y * 13) % 11 < 4 || (x / 9 + y / 5) % 3 == 0) line.Row(y)[x / 8] |= BYTE(0x80 >> (x % 8));
    const std::string lineFile = Save(line, "line.tif", plat::imaging::FileFormat::Tiff);

    RecordingPrintView view;
    velto::DevicePrinter printer(view);
    velto::CopyPrintRequest request = Request({greyFile, colourFile}, 1, true);
    ASSERT_TRUE(printer.PrintCopyPages(request));
    request = Request({lineFile}, 1, true);
    request.ScanDpi = 300;
    ASSERT_TRUE(printer.PrintCopyPages(request));
    const auto jobs = JobsAfterIdle(2);
    ASSERT_EQ(jobs.size(), 2u);
    ASSERT_EQ(jobs[0].pages.size(), 2u);
    for (std::size_t n = 0; n < 2; ++n) {
        SCOPED_TRACE(n == 0 ? "grey" : "colour");
        const Pbm page = Page(jobs[0].pages[n]);
        for (int band = 0; band < 4; ++band) {
            // The middle of each band of 300 device dots.
            const double darkness = page.Darkness(band * 300 + 50, 100, 200, 1000);
            EXPECT_NEAR(darkness, 1.0 - levels[band] / 255.0, 0.12) << "band " << band;
        }
    }
    ASSERT_EQ(jobs[1].pages.size(), 1u);
    const Pbm doubled = Page(jobs[1].pages[0]);
    long wrong = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 600; ++x)
            wrong += doubled.Black(x, y) != bool((line.Row(y / 2)[x / 16] >> (7 - (x / 2) % 8)) & 1);
    EXPECT_EQ(wrong, 0);
}

TEST_F(CopyPrintTest, EveryWayOutPutsTheSettingsBackAndPrintsNothingOfABrokenJob) {
    const std::vector<std::string> files{LineSheet(1), LineSheet(2), LineSheet(3)};
    const fs::path driver = root_.c() / "windows/system32/spool/drivers/w32x86/3/libDV47K2DR.so";
    const fs::path aside = root_.path() / "driver-aside.so";
    enum class Ends { Printed, Nothing };
    const struct {
        const char* what;
        std::function<void(velto::CopyPrintRequest&, RecordingPrintView&)> arrange;
        std::function<void()> undo;
        bool result;
        bool throws;
        Ends ends;
        bool settingsChanged;  // during the job
    } cases[] = {
        {"ESC during file 2 of 3",
         [](velto::CopyPrintRequest&, RecordingPrintView& v) { v.escAtCall = 4; },  // 3 slices a sheet
         {}, true, false, Ends::Nothing, true},
        {"a batch of no files", [](velto::CopyPrintRequest& r, RecordingPrintView&) { r.Files.clear(), r.FileCount = 0; },
         {}, true, false, Ends::Nothing, true},
        {"no device context (the driver library is missing)",
         [&](velto::CopyPrintRequest&, RecordingPrintView&) { fs::rename(driver, aside); },
         [&] { fs::rename(aside, driver); }, true, false, Ends::Nothing, true},
        {"StartDocA fails", [](velto::CopyPrintRequest&, RecordingPrintView&) { plat::test::FailStartDoc(1); },
         [] { plat::test::FailStartDoc(0); }, false, false, Ends::Nothing, true},
        {"full access refused",
         [](velto::CopyPrintRequest&, RecordingPrintView&) {
             ASSERT_TRUE(plat::SetRegistryKeyReadOnly(HKEY_LOCAL_MACHINE, "", true));
         },
         [] { plat::SetRegistryKeyReadOnly(HKEY_LOCAL_MACHINE, "", false); }, true, false, Ends::Printed, false},
        {"an exception inside the printing",
         [](velto::CopyPrintRequest&, RecordingPrintView& v) {
             v.onCall = [](int call) {
                 if (call == 2) throw std::runtime_error("printing failed");
             };
         },
         {}, true, true, Ends::Nothing, true},
        {"a file that cannot be read", [](velto::CopyPrintRequest& r, RecordingPrintView&) { r.Files[1] = "c:\\sheets\\gone.tif"; },
         {}, false, false, Ends::Nothing, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t jobsBefore = Jobs().size();
        velto::CopyPrintRequest request = Request(files, 1, true, 75, 3);
        RecordingPrintView view;
        c.arrange(request, view);
        Settings during;
        auto onCall = view.onCall;
        view.onCall = [&](int call) {
            if (call == 1) during = ReadSettings();
            if (onCall) onCall(call);
        };
        velto::DevicePrinter printer(view);
        bool result = !c.result;
        bool threw = false;
        try {
            result = printer.PrintCopyPages(request);
        } catch (const std::runtime_error&) {
            threw = true;
        }
        if (c.undo) c.undo();
        EXPECT_EQ(threw, c.throws);
        if (!c.throws) {
            EXPECT_EQ(result, c.result);
        }
        EXPECT_EQ(ReadSettings(), before_);
        if (view.calls > 0) {
            EXPECT_EQ(during.scale, c.settingsChanged ? 75 : before_.scale);
        }
        const auto jobs = JobsAfterIdle(jobsBefore + (c.ends == Ends::Printed ? 1 : 0));
        if (c.ends == Ends::Printed) {
            ASSERT_EQ(jobs.size(), jobsBefore + 1);
            EXPECT_EQ(jobs.back().pages.size(), 3u);
            // The queue's own settings: A4 and the scale it had.
            EXPECT_EQ(jobs.back().pages[0].paperCode, 1);
        } else {
            EXPECT_EQ(jobs.size(), jobsBefore);
        }
        // No job is left with the spooler.
        std::string name = kQueue;
        HANDLE h = nullptr;
        ASSERT_TRUE(OpenPrinterA(name.data(), &h, nullptr));
        DWORD needed = 0, count = 0;
        EnumJobsA(h, 0, 10, 1, nullptr, 0, &needed, &count);
        EXPECT_EQ(count, 0u);
        ClosePrinter(h);
    }
}

}  // namespace
