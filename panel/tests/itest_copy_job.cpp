// The copy job against the scanner driver library and the simulated
// device, with a recorder behind the printing that reads every sheet file
// back with libtiff or libjpeg before the job deletes it. Feeder sheets
// carry their number as black squares, so each file tells which pages it
// holds: flatbed 1-in-1; 2-up with an empty feeder; three sheets as 2-up and
// as 4-up; colour and grey files; cards; batches limited by the disk's room
// (settings read again, a part sheet at the limit kept); too little room;
// the scanner's window open; no device queue (also on an older system);
// queues on USB001 and LPT1; ESC between pages; an exception; a failing save.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <tiffio.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "copy_job.h"
#include "destinations/copy_presets.h"
#include "driver_binding/twain_key.h"
#include "driver_harness.h"
#include "error_message.h"
#include "exact_product.h"
#include "feeder_state.h"
#include "page_scan_engine.h"
#include "scan_engine.h"
#include "scan_job_scanner.h"
#include "scan_test_support.h"
#include "temp_root.h"
#include "win/codepage.h"
#include "win/paths.h"
#include "win/profile.h"
#include "win/registry.h"
#include "win/root.h"
#include "win/spooler.h"
#include "win/system.h"
#include "win/window.h"

namespace {

namespace fs = std::filesystem;
using velto::PageImage;

// SetUp gives this name both to the spooler queue and to PRINTER_NAME, because the job looks for
// the queue that the registry value names.
constexpr const char* kQueue = "TESSARO ZR640";

using paneltest::QuietBindingView;
using mfptest::QuietPageView;

// Records what the job shows and scans through the page scan engine with
// the copy layout's settings.
struct RecordingCopyView : velto::CopyJobView {
    // The page view writes into this object's own list, so messages of the scan engine and of the
    // job land in one sequence and a test that compares the list sees both. The pointer leads into
    // the object itself, so a copy of the view would still report to the original.
    explicit RecordingCopyView(velto::ScannerBinding& binding) : binding(binding) { pageView.messages = &messages; }
    velto::ScannerBinding& binding;
    QuietPageView pageView;
    velto::PageScanSettings settings;
    std::vector<std::string> messages, labels, events;
    std::string printer;
    int copyMode = 1;
    // Counts over all runs of a test, since nothing sets it back between two calls of Run.
    int pagesScanned = 0;
    // 0 means no cancel; otherwise the count of scanned pages at which ESC is reported.
    int cancelAfterPage = 0;
    bool progress = false;
    // Gets the number of the page about to be scanned. Tests use it to throw or to change the
    // simulated disk at a chosen page.
    std::function<void(int page)> beforeScan;

    void ShowText(int textId, int style) override {
        messages.push_back(std::to_string(textId) + " style " + std::to_string(style));
    }
    void ShowStatus(BYTE code, int style) override {
        messages.push_back("status " + std::to_string(code) + " style " + std::to_string(style));
    }
    // Returns the id in angle brackets, so a label such as "<10208>...Page1" shows which text the
    // job asked for without a text file.
    std::string Text(int textId) override {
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
    void CloseProgress() override {}
    void DestroyProgress() override { progress = false; }
    // Reading does not clear the answer: it stays true until a further page is scanned, however
    // often the job asks.
    bool TakeCancelled() override { return cancelAfterPage != 0 && pagesScanned == cancelAfterPage; }
    void SetPrinterText(const std::string& name) override { printer = name; }
    std::string PrinterText() override { return printer; }
    void ShowCopySettings(const velto::CopyEntry&) override {}
    int ScanOnePage(const velto::CopyEntry& entry, PageImage& image) override {
        // Runs before the engine is made, so an exception thrown here leaves the device unscanned
        // and the page uncounted.
        if (beforeScan) beforeScan(pagesScanned + 1);
        velto::PageScanEngine engine(binding, pageView, {}, settings);
        velto::PageScanJob job;
        job.ScanDpi = entry.ScanDpi;
        job.ScanSizeIndex = entry.ScanSizeIndex;
        job.ScanImageType = entry.ScanImageType;
        job.ScanBrightness = entry.ScanBrightness;
        job.ScanContrast = entry.ScanContrast;
        job.JobOrigin = 0;
        // Comes from the view and not from the entry, so it has to match the mode handed to the
        // job; the fixture's Run sets both.
        job.CopyMode = copyMode;
        job.CopyLayout = true;
        job.CopyQuality = entry.CopyIndex;
        const int result = engine.ScanOnePage(job, image);
        // A page counts only when the engine delivered it, so cancelAfterPage refers to pages that
        // reached the job.
        if (result == 1) ++pagesScanned;
        return result;
    }
    void FinishJob() override { events.push_back("finish"); }
};

// A sheet file as libtiff or libjpeg reads it: its size, depth and
// resolution and one sample per pixel (the level, the green channel of
// colour, 0 or 255 for line art).
struct SheetFile {
    std::string name;
    int width = 0, height = 0, bits = 0;
    double xres = 0, yres = 0;
    std::vector<int> level;
    // Takes fractional positions from the layout formulas and cuts them to whole pixels. Outside
    // the sheet it gives -1, which no real level (0 to 255) can be, so callers can tell a miss
    // from black.
    int At(double x, double y) const {
        const int ix = int(x), iy = int(y);
        if (ix < 0 || iy < 0 || ix >= width || iy >= height) return -1;
        return level[std::size_t(iy) * width + ix];
    }
};

// Reads the whole sheet into one level per pixel. A scanline that fails ends the loop and makes
// the result false; the levels not reached stay 0.
bool ReadTiff(const fs::path& file, SheetFile& sheet) {
    TIFF* tif = TIFFOpen(file.c_str(), "r");
    if (tif == nullptr) return false;
    uint32_t w = 0, h = 0;
    uint16_t bps = 0, spp = 1, compression = 0, photometric = 0;
    float xres = 0, yres = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    // The defaulted call gives 1 when the file has no samples tag, as a one-channel file may.
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres);
    EXPECT_EQ(compression, COMPRESSION_NONE) << file;
    // Bits are counted per pixel: 1 for line art, 8 for grey, 3 x 8 = 24 for colour.
    sheet.width = int(w), sheet.height = int(h), sheet.bits = bps * spp, sheet.xres = xres, sheet.yres = yres;
    sheet.level.assign(std::size_t(w) * h, 0);
    std::vector<BYTE> line(TIFFScanlineSize(tif));
    bool ok = true;
    for (uint32_t y = 0; y < h && ok; ++y) {
        ok = TIFFReadScanline(tif, line.data(), y) == 1;
        for (uint32_t x = 0; x < w && ok; ++x) {
            int v = 0;
            if (bps == 1) {
                // The leftmost pixel is the highest bit of its byte: pixel 10 is in byte 1,
                // shifted right by 5.
                const int bit = (line[x / 8] >> (7 - x % 8)) & 1;
                // Under min-is-white a set bit is black and becomes 0; under min-is-black a set
                // bit is white and becomes 255. Both kinds of file thus compare alike.
                v = (bit == 1) == (photometric == PHOTOMETRIC_MINISWHITE) ? 0 : 255;
            } else {
                // Samples of a pixel lie side by side, so pixel 2 of a colour line has its green
                // at 2 x 3 + 1 = 7.
                v = line[std::size_t(x) * spp + (spp == 3 ? 1 : 0)];
            }
            sheet.level[std::size_t(y) * w + x] = v;
        }
    }
    TIFFClose(tif);
    return ok;
}

// Fills the sheet the same way as ReadTiff, so the tests need not know which format they look at.
bool ReadJpeg(const fs::path& file, SheetFile& sheet) {
    FILE* f = std::fopen(file.c_str(), "rb");
    if (f == nullptr) return false;
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    // The standard error manager ends the process on a fatal decoding error, so false comes back
    // only for a file that cannot be opened.
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, f);
    jpeg_read_header(&info, TRUE);
    // The output size and component count used below are set by this call, so they must not be
    // read earlier.
    jpeg_start_decompress(&info);
    sheet.width = int(info.output_width), sheet.height = int(info.output_height);
    sheet.bits = 8 * info.output_components;
    sheet.xres = info.X_density, sheet.yres = info.Y_density;
    EXPECT_EQ(info.density_unit, 1);  // dots per inch
    sheet.level.assign(std::size_t(sheet.width) * sheet.height, 0);
    std::vector<JSAMPLE> row(std::size_t(sheet.width) * info.output_components);
    while (info.output_scanline < info.output_height) {
        JSAMPROW p = row.data();
        // Taken before the read, because jpeg_read_scanlines moves output_scanline on to the next
        // row.
        const int y = int(info.output_scanline);
        jpeg_read_scanlines(&info, &p, 1);
        for (int x = 0; x < sheet.width; ++x)
            sheet.level[std::size_t(y) * sheet.width + x] = row[std::size_t(x) * info.output_components +
                                                                 (info.output_components == 3 ? 1 : 0)];
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(f);
    return true;
}

// Reads each file before the job deletes it.
struct RecordingPrinter : velto::CopyPrinter {
    explicit RecordingPrinter(const mfptest::TempRoot& root) : root(root) {}
    const mfptest::TempRoot& root;
    std::vector<velto::CopyPrintRequest> batches;
    std::vector<std::vector<SheetFile>> files;
    // Called with the batch number, counted from 1, after the files were read and before the job
    // gets its answer. A test can change settings here between two batches.
    std::function<void(int batch)> afterBatch;
    bool answer = true;  // false: the document did not start or a print failed

    // Drops the three characters of "c:\" and turns the separators round: "c:\a\1.tif" becomes
    // a/1.tif under the temporary root's c folder. The name must have at least three characters,
    // or substr throws.
    fs::path Local(const std::string& windowsName) const {
        std::string rest = windowsName.substr(3);
        for (char& c : rest)
            if (c == '\\') c = '/';
        return root.c() / rest;
    }
    bool PrintCopyPages(const velto::CopyPrintRequest& request) override {
        batches.push_back(request);
        // Added even for a request without files, so that `files` and `batches` keep the same
        // index.
        files.emplace_back();
        for (const std::string& name : request.Files) {
            SheetFile sheet;
            sheet.name = name;
            const fs::path local = Local(name);
            // The extension picks the decoder; a name that does not end in ".jpg" is read as TIFF.
            const bool jpeg = name.size() > 4 && name.substr(name.size() - 4) == ".jpg";
            EXPECT_TRUE(jpeg ? ReadJpeg(local, sheet) : ReadTiff(local, sheet)) << local;
            // Kept even if reading failed, so each sheet stays at the position its name has in the
            // request.
            files.back().push_back(std::move(sheet));
        }
        if (afterBatch) afterBatch(int(batches.size()));
        return answer;
    }
};

class CopyJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal check: without the driver library and the simulated device no test body runs.
        ASSERT_TRUE(mfptest::ConnectScanner(*device_, binding_, (mfptest::BinDir() / "libRT552C.so").string()));
        destinations::WriteDefaultCopyPresets(settings_);
        // Overrides preset 0 of the three modes with grey (1) on paper size 3, 5.83 x 8.27 inches,
        // which keeps the sheets small. Tests that need another type or size call Preset again.
        for (int mode : {1, 2, 4}) Preset(mode, 1, 3);
        AddQueue(kQueue, "USB001");
        SetPrinterName(kQueue);
    }
    // Preset 0 of the mode: image type, paper size, 100 dpi.
    void Preset(int mode, int imageType, int scanSize) {
        const std::string section = destinations::CopyPresetSection(mode, 0);
        settings_.WriteInteger(section, "ImageType", imageType);
        settings_.WriteInteger(section, "ScanSize", scanSize);
        settings_.WriteInteger(section, "Resolution", 0);
    }
    static void AddQueue(const std::string& name, const std::string& port) {
        // PRINTER_INFO_2W holds bare pointers, so the wide strings are locals that live until
        // AddPrinterW has returned.
        std::u16string n = plat::Utf8ToWide(name), p = plat::Utf8ToWide(port), d = u"Copy Test Driver";
        PRINTER_INFO_2W info{};
        info.pPrinterName = n.data();
        info.pPortName = p.data();
        info.pDriverName = d.data();
        HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        ASSERT_NE(h, nullptr) << name;
        ClosePrinter(h);
    }
    static void DeleteQueue(const std::string& name) {
        // OpenPrinterA takes a non-const pointer, hence the copy.
        std::string n = name;
        HANDLE h = nullptr;
        ASSERT_TRUE(OpenPrinterA(n.data(), &h, nullptr));
        EXPECT_TRUE(DeletePrinter(h));
        ClosePrinter(h);
    }
    static void SetPrinterName(const std::string& name) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, velto::kTwainKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        // The length includes the terminating null, which belongs to REG_SZ data.
        RegSetValueExA(key, "PRINTER_NAME", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                       DWORD(name.size() + 1));
        RegCloseKey(key);
    }
    // Sets the mode in the view as well as in the job, because the view passes its own copy on to
    // the scan engine.
    velto::CopyJobResult Run(int mode) {
        view_.copyMode = mode;
        return job_.Run(mode);
    }
    fs::path Pictures() const {
        char path[MAX_PATH] = {};
        EXPECT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_MYPICTURES, FALSE));
        return printer_.Local(path);
    }
    // Goes through subfolders and lists folders too, so an empty result means that the job removed
    // its own folder and not just the files in it. My Pictures must exist, or the iterator throws.
    std::vector<std::string> PictureFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(Pictures()))
            names.push_back(e.path().lexically_relative(Pictures()).string());
        // Directory order is unspecified; sorting makes the list comparable.
        std::sort(names.begin(), names.end());
        return names;
    }

    // The marks of the sheet that lie at page point (px, py) of the page
    // scanned, through the file's layout: counts the squares present.
    int Marks(const SheetFile& file, const std::function<std::pair<double, double>(double, double)>& place) {
        // This is the window of the latest scan. The sheet checked must come from a scan with the
        // same window, or the positions computed here do not fit it.
        const auto window = rt552ctest::Engine(device_).window;
        int count = 0;
        for (int m = 0; m < 12; ++m) {
            // Marks lie in rows of six, 600 units apart, and are sampled 150 units in from the
            // grid point. Mark 7 is column 1 of row 1: 3000 + 600 + 150 = 3750 across and 900 +
            // 600 + 150 = 1650 down.
            const double gx = 3000 + 600 * (m % 6) + 150, gy = 900 + 600 * (m / 6) + 150;
            // The grid counts 1200 units to the inch, so at 100 dpi two neighbouring marks are 50
            // pixels apart on the page.
            const double px = (gx - window.left) * window.xResolution / 1200.0;
            const double py = (gy - window.top) * window.yResolution / 1200.0;
            const auto [x, y] = place(px, py);
            const int v = file.At(x, y);
            // Ends at the first position that is not dark or lies off the sheet, so the result is
            // the run of marks from the first one, which is the feeder sheet's number. The margin
            // up to 96 leaves room for levels that scaling or JPEG has lightened.
            if (v < 0 || v > 96) break;
            ++count;
        }
        return count;
    }
    // Size in pixels of the latest scan, so it has to be asked for after the Run it is meant to
    // describe.
    std::pair<int, int> PageSize() {
        const auto window = rt552ctest::Engine(device_).window;
        return {int(window.Pixels()), int(window.lines)};
    }
    int OneUpMarks(const SheetFile& f) {
        return Marks(f, [](double x, double y) { return std::pair{x, y}; });
    }
    // Two-up piece n: 95 per cent of half the sheet's height wide, turned clockwise.
    int TwoUpMarks(const SheetFile& f, int n) {
        const auto [w, h] = PageSize();
        // For a page of 580 x 820 the piece is 389 wide (410 x 0.95, cut), s is about 0.671 and
        // the turned width about 550.
        const double s = int(h / 2 * 0.95) / double(w), turnedWidth = h * s;
        // Whole-number halves, like pixels: with the sizes above (580 - 549) / 2 gives 15.
        const double x0 = (f.width - int(turnedWidth)) / 2;
        // A clockwise turn puts the page's top at the right: going down the page moves left on the
        // sheet, and going right moves down. Piece 1 starts half a sheet lower.
        return Marks(f, [&](double px, double py) { return std::pair{x0 + turnedWidth - 1 - py * s, n * (f.height / 2) + px * s}; });
    }
    int FourUpMarks(const SheetFile& f, int n) {
        return Marks(f, [&](double px, double py) {
            // Pieces fill row by row, so n = 3 is the right cell of the lower row. A piece is
            // scaled by 0.475, half of 0.95, and set 17 pixels in from the cell's corner.
            return std::pair{(n % 2) * (f.width / 2) + 17 + px * 0.475, (n / 2) * (f.height / 2) + 17 + py * 0.475};
        });
    }
    // Card n of a four-card sheet, or of a two-card sheet turned clockwise.
    int CardMarks(const SheetFile& f, int n, bool turned) {
        const auto [w, h] = PageSize();
        // Cells have the size of the scaled card itself, cut to whole pixels, so they join without
        // a gap.
        const double cw = velto::TruncatedProduct(w, 0.95), ch = velto::TruncatedProduct(h, 0.95);
        return Marks(f, [&](double px, double py) {
            const double x = (n % 2) * cw + px * 0.95, y = (n / 2) * ch + py * 0.95;
            // The position is worked out on the unturned sheet and then turned. Card 1 starts at
            // (cw, 0) side by side, which becomes (ch - 1, cw): the turned cards lie one below the
            // other.
            return turned ? std::pair{ch - 1 - y, x} : std::pair{x, y};
        });
    }

    // The order of these members matters: the view refers to the binding and the printer to the
    // root, and the job is built from the members above it. Members are destroyed in reverse, so
    // the job goes first.
    mfptest::TempRoot root_;
    rt552ctest::SimulatedDevice device_;
    QuietBindingView bindingView_;
    velto::ScannerBinding binding_{bindingView_};
    RecordingCopyView view_{binding_};
    destinations::SettingsFile settings_{"c:\\VELTO.INI"};
    RecordingPrinter printer_{root_};
    velto::CopyJob job_{binding_, view_, settings_, printer_, "Velto"};
};

TEST_F(CopyJobTest, FlatbedOneInOneLeavesTheUsersOwnFilesAlone) {
    fs::create_directories(Pictures());
    // The job also calls its first file 1.tif, so writing straight into My Pictures would
    // overwrite this picture, and the clean-up would delete it.
    std::ofstream(Pictures() / "1.tif") << "the user's own picture";
    const velto::CopyJobResult result = Run(1);
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list. The other tests rely on this too.
    EXPECT_TRUE(view_.messages.empty()) << view_.messages.front();
    ASSERT_EQ(printer_.batches.size(), 1u);
    const velto::CopyPrintRequest& r = printer_.batches[0];
    EXPECT_EQ(r.PrinterName, kQueue);
    EXPECT_EQ(r.FileCount, 1);
    ASSERT_EQ(r.Files.size(), 1u);
    // In a folder of the job's own inside My Pictures, named by the number.
    EXPECT_NE(r.Files[0].find("My Pictures\\~copy"), std::string::npos) << r.Files[0];
    EXPECT_EQ(r.Files[0].substr(r.Files[0].size() - 6), "\\1.tif");
    const SheetFile& f = printer_.files[0][0];
    const auto [w, h] = PageSize();
    EXPECT_EQ(f.width, w);
    EXPECT_EQ(f.height, h);
    EXPECT_EQ(f.bits, 8);
    EXPECT_EQ(f.xres, 100);
    EXPECT_EQ(OneUpMarks(f), 0);  // the flatbed
    EXPECT_EQ(view_.labels.front(), "<10208>...Page1");
    EXPECT_EQ(result.PagesScanned, 1);
    // The user's file is the sole entry left, so the job's folder is gone as well.
    EXPECT_EQ(PictureFiles(), std::vector<std::string>{"1.tif"});
    std::ifstream own(Pictures() / "1.tif");
    std::string text;
    std::getline(own, text);
    EXPECT_EQ(text, "the user's own picture");
    EXPECT_EQ(view_.events, (std::vector<std::string>{"icons off", "icons on", "finish"}));
}

TEST_F(CopyJobTest, TwoUpWithAnEmptyFeederShowsCode105AndPrintsNothing) {
    Run(2);
    EXPECT_EQ(view_.messages, std::vector<std::string>{"status 105 style 2"});
    EXPECT_EQ(rt552ctest::Engine(device_).scans, 0u);
    // The printer is still called, with a count of 0, when the feeder had nothing to scan.
    ASSERT_EQ(printer_.batches.size(), 1u);
    EXPECT_EQ(printer_.batches[0].FileCount, 0);
}

TEST_F(CopyJobTest, ThreeSheetsAsTwoUpGiveTwoSheetsAndAsFourUpOne) {
    rt552ctest::LoadSheets(device_, 3);
    Run(2);
    EXPECT_TRUE(view_.messages.empty()) << view_.messages.front();
    ASSERT_EQ(printer_.files.size(), 1u);
    ASSERT_EQ(printer_.files[0].size(), 2u);
    const auto [w, h] = PageSize();
    for (const SheetFile& f : printer_.files[0]) {
        EXPECT_EQ(f.width, w);
        EXPECT_EQ(f.height, h);
        EXPECT_EQ(f.bits, 8);
    }
    EXPECT_EQ(printer_.batches[0].Files[1].substr(printer_.batches[0].Files[1].size() - 6), "\\2.tif");
    // Each feeder sheet carries as many squares as its number, so the counts 1, 2 and 3 prove both
    // the order of the pages and the place of each one.
    EXPECT_EQ(TwoUpMarks(printer_.files[0][0], 0), 1);
    EXPECT_EQ(TwoUpMarks(printer_.files[0][0], 1), 2);
    EXPECT_EQ(TwoUpMarks(printer_.files[0][1], 0), 3);
    // The empty feeder completed the second sheet: its lower half is white.
    const SheetFile& second = printer_.files[0][1];
    EXPECT_EQ(second.At(w / 2, h * 3 / 4), 255);
    EXPECT_EQ(second.At(w / 2, h - 5), 255);

    rt552ctest::LoadSheets(device_, 3);
    // The device numbers sheets on across loads. Without this reset the next three would carry 4
    // to 6 squares and the counts below would not fit.
    device_->WithState([](mfpsim::DeviceState& s) { s.Part<mfpsim::scanner::FeederState>().scanned = 0; });
    Preset(4, 0, 3);
    Run(4);
    // Batches pile up in the recorder over both runs, so the 4-up result is at index 1.
    ASSERT_EQ(printer_.files.size(), 2u);
    ASSERT_EQ(printer_.files[1].size(), 1u);
    const SheetFile& sheet = printer_.files[1][0];
    EXPECT_EQ(sheet.bits, 1);  // line art
    for (int n = 0; n < 3; ++n) EXPECT_EQ(FourUpMarks(sheet, n), n + 1) << n;
    // The centre of the fourth cell, which has no page and must be white.
    EXPECT_EQ(sheet.At(w * 3 / 4, h * 3 / 4), 255);
    EXPECT_TRUE(PictureFiles().empty());
}

TEST_F(CopyJobTest, ColourSheetsAreJpegFilesAndCardsFillTheirCells) {
    // Type 2 is colour, which the job saves as JPEG instead of TIFF.
    Preset(1, 2, 3);
    rt552ctest::LoadSheets(device_, 2);
    Run(1);
    ASSERT_EQ(printer_.files.at(0).size(), 2u);
    for (int n = 0; n < 2; ++n) {
        const SheetFile& f = printer_.files[0][std::size_t(n)];
        EXPECT_EQ(f.name.substr(f.name.size() - 6), std::string("\\").append(std::to_string(n + 1)).append(".jpg"));
        EXPECT_EQ(f.bits, 24);
        EXPECT_EQ(f.xres, 100);
        EXPECT_EQ(OneUpMarks(f), n + 1);
    }

    // Cards: two as 2-up, turned a quarter turn; three as 4-up.
    Preset(2, 1, 4);
    Preset(4, 1, 4);
    rt552ctest::LoadSheets(device_, 2);
    Run(2);
    // Asked for after the card run, since the window before it was that of the larger colour page.
    const auto [w, h] = PageSize();
    // 400 x 0.95 gives 379: 0.95 lies just below 0.95.
    const int cw = int(velto::TruncatedProduct(w, 0.95)), ch = int(velto::TruncatedProduct(h, 0.95));
    ASSERT_EQ(printer_.files.at(1).size(), 1u);
    const SheetFile& pair = printer_.files[1][0];
    EXPECT_EQ(pair.width, ch);
    // For cards of 400 x 250 pixels the scaled card is 379 x 237, so the turned pair is 237 wide
    // and 758 high.
    EXPECT_EQ(pair.height, 2 * cw);
    // The colour run used sheets 1 and 2 and the numbering was not reset, so the cards go on with
    // 3 and 4, and the 4-up run with 5 to 7.
    EXPECT_EQ(CardMarks(pair, 0, true), 3);
    EXPECT_EQ(CardMarks(pair, 1, true), 4);
    EXPECT_EQ(printer_.batches[1].CardPieces, 2);

    rt552ctest::LoadSheets(device_, 3);
    Run(4);
    ASSERT_EQ(printer_.files.at(2).size(), 1u);
    const SheetFile& four = printer_.files[2][0];
    EXPECT_EQ(four.width, 2 * cw);
    EXPECT_EQ(four.height, 2 * ch);
    // Sheet 7 has one square more than a row holds, so this also reads the second row of marks.
    for (int n = 0; n < 3; ++n) EXPECT_EQ(CardMarks(four, n, false), n + 5) << n;
    EXPECT_EQ(four.At(cw + cw / 2, ch + ch / 2), 255);
    EXPECT_TRUE(PictureFiles().empty());
}

// An A5 grey page at 100 dpi is estimated at 583 x 827 / 1024 = 470 KB.
constexpr unsigned long long kPageKb = 470;

TEST_F(CopyJobTest, RoomForFivePagesRunsBatchesThatReadTheSettingsAgain) {
    // The setting is in bytes. 5 x 470 + 100 = 2450 KB holds five whole pages, and the spare 100
    // KB is too little for a sixth.
    ASSERT_TRUE(plat::SetRootSetting("disk.free", std::to_string((5 * kPageKb + 100) * 1024)));
    rt552ctest::LoadSheets(device_, 7);
    // The first batch's printing changes the entry: the next batch is line art.
    printer_.afterBatch = [&](int batch) {
        // Written while the first batch is being printed, so only a job that reads the entry again
        // for batch 2 sees it.
        if (batch == 1) settings_.WriteInteger(destinations::CopyPresetSection(1, 0), "ImageType", 0);
    };
    const velto::CopyJobResult result = Run(1);
    EXPECT_TRUE(view_.messages.empty()) << view_.messages.front();
    EXPECT_EQ(result.Batches, 2);
    // The second batch ends because the feeder is empty and not for lack of room: line art needs
    // far fewer KB a page.
    EXPECT_EQ(result.FilesPrinted, (std::vector<int>{5, 2}));
    ASSERT_EQ(printer_.files.size(), 2u);
    for (int n = 0; n < 5; ++n) {
        EXPECT_EQ(printer_.files[0][std::size_t(n)].bits, 8);
        EXPECT_EQ(OneUpMarks(printer_.files[0][std::size_t(n)]), n + 1);
    }
    for (int n = 0; n < 2; ++n) {
        const SheetFile& f = printer_.files[1][std::size_t(n)];
        EXPECT_EQ(f.bits, 1);
        // Page 6 follows page 5 directly, so no sheet is lost or scanned twice where the batches
        // meet.
        EXPECT_EQ(OneUpMarks(f), n + 6);
        EXPECT_EQ(f.name.substr(f.name.size() - 6), std::string("\\").append(std::to_string(n + 1)).append(".tif"));  // numbered afresh
    }
    // The icons go off and on once for the whole job, and FinishJob comes once, not once per
    // batch.
    EXPECT_EQ(view_.events, (std::vector<std::string>{"icons off", "icons on", "finish"}));
    EXPECT_TRUE(PictureFiles().empty());
}

TEST_F(CopyJobTest, APartSheetAtTheRoomLimitIsKept) {
    // Room for 3 pages: the third page of a 2-up batch is saved alone, not dropped.
    ASSERT_TRUE(plat::SetRootSetting("disk.free", std::to_string((3 * kPageKb + 100) * 1024)));
    rt552ctest::LoadSheets(device_, 5);
    const velto::CopyJobResult result = Run(2);
    // Batch 1 puts pages 1 and 2 on one sheet and page 3 alone on the next; batch 2 starts a fresh
    // sheet with pages 4 and 5.
    EXPECT_EQ(result.FilesPrinted, (std::vector<int>{2, 1}));
    ASSERT_EQ(printer_.files.size(), 2u);
    EXPECT_EQ(TwoUpMarks(printer_.files[0][0], 0), 1);
    EXPECT_EQ(TwoUpMarks(printer_.files[0][0], 1), 2);
    EXPECT_EQ(TwoUpMarks(printer_.files[0][1], 0), 3);
    EXPECT_EQ(TwoUpMarks(printer_.files[1][0], 0), 4);
    EXPECT_EQ(TwoUpMarks(printer_.files[1][0], 1), 5);
}

TEST_F(CopyJobTest, ChecksBeforeAPageStopTheJobAndPrintWhatWasScanned) {
    // Room below two pages.
    ASSERT_TRUE(plat::SetRootSetting("disk.free", std::to_string(kPageKb * 1024)));
    rt552ctest::LoadSheets(device_, 2);
    Run(1);
    EXPECT_EQ(view_.messages, std::vector<std::string>{"10236 style 2"});
    // Being stopped before the first page still leads to a print call, here with nothing in it.
    EXPECT_EQ(printer_.batches.at(0).FileCount, 0);
    ASSERT_TRUE(plat::SetRootSetting("disk.free", ""));

    // The scanner's own window is open.
    view_.messages.clear();
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, velto::kTwainKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char location[] = "c:\\windows\\twain_32\\ds.ini";
    // sizeof an array counts its terminating null, as the registry data needs.
    RegSetValueExA(key, "DSLOC", 0, REG_SZ, reinterpret_cast<const BYTE*>(location), sizeof location);
    RegCloseKey(key);
    fs::create_directories(root_.c() / "windows" / "twain_32");
    std::ofstream(root_.c() / "windows" / "twain_32" / "ds.ini") << "[DS]\r\nPRODUCTFAMILY=RT552C Scanner\r\n";
    // The title equals PRODUCTFAMILY in the INI above, which is what the check searches for. The
    // window exists until this object leaves scope.
    plat::WindowHost window("TScanner", "RT552C Scanner", {});
    ASSERT_TRUE(window.Valid());
    Run(1);
    EXPECT_EQ(view_.messages, std::vector<std::string>{"10225 style 2"});
    EXPECT_EQ(printer_.batches.at(1).FileCount, 0);
    // Counts both runs: each check stopped its job before the device was touched.
    EXPECT_EQ(rt552ctest::Engine(device_).scans, 0u);
}

TEST_F(CopyJobTest, WithoutTheDevicesQueueTheJobEndsBeforeAnyScan) {
    DeleteQueue(kQueue);
    // Only the port differs from the queue made in SetUp, so this shows that a matching name alone
    // is not enough.
    AddQueue(kQueue, "LPT1:");  // named like PRINTER_NAME, but not on USB
    for (const char* version : {"5.1", "4.10"}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(plat::SetRootSetting("version", version));
        view_.messages.clear();
        view_.events.clear();
        Run(1);
        EXPECT_EQ(view_.messages, std::vector<std::string>{"10013 style 0"});
        // There is no "finish" here, unlike after an empty feeder: without a queue the job ends
        // before that step.
        EXPECT_EQ(view_.events, (std::vector<std::string>{"icons off", "icons on"}));
    }
    EXPECT_TRUE(printer_.batches.empty());
    EXPECT_EQ(rt552ctest::Engine(device_).scans, 0u);

    // On USB001 the queue is found ignoring case; an older system also needs a default printer.
    AddQueue("Tessaro zr640 copy", "usb001");
    SetPrinterName("tessaro ZR640 COPY");
    // The queue's own spelling is returned, not the one in the registry value.
    EXPECT_EQ(velto::DevicePrinterName(), "Tessaro zr640 copy");
    view_.messages.clear();
    Run(1);
    EXPECT_EQ(view_.messages, std::vector<std::string>{"10013 style 0"});  // no default printer
    // The default printer entry is the queue name, the driver and the port, parted by commas.
    ASSERT_TRUE(WriteProfileStringA("windows", "device", "Tessaro zr640 copy,Copy Test Driver,usb001"));
    view_.messages.clear();
    Run(1);
    EXPECT_TRUE(view_.messages.empty()) << view_.messages.front();
    ASSERT_EQ(printer_.batches.size(), 1u);
    EXPECT_EQ(printer_.batches[0].PrinterName, "Tessaro zr640 copy");
    // "c:\Velto\" on the older systems.
    EXPECT_EQ(printer_.batches[0].Files.at(0).rfind("c:\\Velto\\~copy", 0), 0u) << printer_.batches[0].Files[0];
}

TEST_F(CopyJobTest, LongQueueNamesAreKeptWhole) {
    // 11 + 100 = 111 characters. The normal queue from SetUp is still there, so the job must
    // choose by the registry name, and USB002 shows that the port need not be USB001.
    const std::string longName = "Copy Queue " + std::string(100, 'x');
    AddQueue(longName, "USB002");
    SetPrinterName(longName);
    Run(1);
    ASSERT_EQ(printer_.batches.size(), 1u);
    EXPECT_EQ(printer_.batches[0].PrinterName, longName);
}

TEST_F(CopyJobTest, EscBetweenPagesPrintsThePagesSaved) {
    rt552ctest::LoadSheets(device_, 3);
    // ESC is reported once page 1 is in; sheets 2 and 3 stay in the feeder.
    view_.cancelAfterPage = 1;
    Run(1);
    EXPECT_TRUE(view_.messages.empty()) << view_.messages.front();
    ASSERT_EQ(printer_.files.at(0).size(), 1u);
    EXPECT_EQ(OneUpMarks(printer_.files[0][0]), 1);
    EXPECT_EQ(rt552ctest::Engine(device_).scans, 1u);
    EXPECT_TRUE(PictureFiles().empty());
}

TEST_F(CopyJobTest, AnExceptionShowsTheCopyErrorAndLeavesNoFiles) {
    rt552ctest::LoadSheets(device_, 3);
    view_.beforeScan = [](int page) {
        // Page 1 is already saved when this is thrown, so there is a file that the job has to
        // delete.
        if (page == 2) throw std::runtime_error("lost");
    };
    const velto::CopyJobResult result = Run(1);
    EXPECT_TRUE(result.Failed);
    EXPECT_EQ(view_.messages, std::vector<std::string>{"61036 style 0"});
    // An exception drops the saved page without printing it, unlike ESC or a failed save, where
    // the saved pages are still printed.
    EXPECT_TRUE(printer_.batches.empty());
    EXPECT_FALSE(view_.progress);
    EXPECT_EQ(view_.events, (std::vector<std::string>{"icons off", "icons on"}));
    EXPECT_TRUE(PictureFiles().empty());
}

TEST_F(CopyJobTest, AFailingSaveStopsTheScanAndPrintsTheFilesSaved) {
    rt552ctest::LoadSheets(device_, 3);
    // The disk tells of room but refuses every write from page 2 on.
    ASSERT_TRUE(plat::SetRootSetting("disk.free", std::to_string(1ull << 32)));
    view_.beforeScan = [](int page) {
        if (page == 2) plat::SetRootSetting("disk.full", "1");
    };
    const velto::CopyJobResult result = Run(1);
    plat::SetRootSetting("disk.full", "");
    EXPECT_TRUE(result.Failed);
    EXPECT_EQ(view_.messages, std::vector<std::string>{"61036 style 0"});
    ASSERT_EQ(printer_.files.at(0).size(), 1u);
    EXPECT_EQ(OneUpMarks(printer_.files[0][0]), 1);
    // Page 2 was scanned and then lost in the save; page 3 was not tried.
    EXPECT_EQ(rt552ctest::Engine(device_).scans, 2u);
    EXPECT_TRUE(PictureFiles().empty());  // no part of the failed file is left
}

// A print that failed: the document was aborted, and the job shows its
// copy error and still deletes the batch's files.
TEST_F(CopyJobTest, AFailedPrintShowsTheCopyErrorAndDeletesTheFiles) {
    // Stands for a document that failed. The recorder still reads the file first, which proves
    // that the sheet was there when printing was asked for.
    printer_.answer = false;
    const velto::CopyJobResult result = Run(1);
    EXPECT_TRUE(result.Failed);
    EXPECT_EQ(view_.messages, std::vector<std::string>{"61036 style 0"});
    ASSERT_EQ(printer_.batches.size(), 1u);
    EXPECT_EQ(printer_.batches[0].FileCount, 1);
    EXPECT_TRUE(PictureFiles().empty());
    EXPECT_FALSE(view_.progress);
}

}  // namespace
