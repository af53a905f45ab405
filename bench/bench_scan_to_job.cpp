// The scan-to job of the default "To File" entry without widgets: ten
// feeder sheets through the scanner driver library against the simulated
// device in this process. For line art (200 dpi, one PDF of G4 pages) and
// grey (200 dpi, one PDF of JPEG pages) it measures the same bytes read
// straight from the scanner endpoint (the SCAN command and image READs per
// sheet on one open handle, with the window the engine sets: the
// transport's raw rate), the pages scanned through the page scan engine
// without saving, and the whole job from the first block to the closed PDF;
// the closing table gives the share the file writing adds to the engine's
// scan time (goal: at most 10%). It then saves the same pages as G4 TIFF
// and JPEG files, embeds them with img2pdf and compares that PDF's size
// with ours (goal: at most 1.05), after checking with pdfimages that img2pdf
// kept the ccitt and jpeg data.
//
//   bench_scan_to_job [--small] [Google Benchmark flags]
//
// --small scans two business cards per job.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_args.h"
#include "destinations/settings_file.h"
#include "feeder_state.h"
#include "mfpsim/device.h"
#include "page_scan_engine.h"
#include "scan_endpoint.h"
#include "scan_engine.h"
#include "scan_job_scanner.h"
#include "scan_to_job.h"
#include "win/files.h"
#include "win/handles.h"
#include "win/root.h"

namespace {

namespace fs = std::filesystem;

// The job's view: pages through the engine, nothing shown, nothing delivered.
struct JobView : velto::ScanToView {
    JobView(velto::ScannerBinding& binding, mfptest::QuietPageView& quiet) : binding(binding), quiet(quiet) {}
    velto::ScannerBinding& binding;
    mfptest::QuietPageView& quiet;
    velto::PageScanSettings settings;
    bool progress = false;
    int failures = 0;

    void ShowText(int, int) override { ++failures; }
    std::string Text(int) override { return {}; }
    void PanelBorderIcons(bool) override {}
    void EnablePanel(bool) override {}
    void RepaintPanel() override {}
    void CreateProgress() override { progress = true; }
    bool ProgressExists() override { return progress; }
    void SetStatusLabel(const std::string&) override {}
    void SetPathLabel(const std::string&) override {}
    void ShowProgress() override {}
    void CloseProgress() override {}
    void DestroyProgress() override { progress = false; }
    bool TakeCancelled() override { return false; }
    int ScanOnePage(const velto::ScanToEntry& entry, velto::PageImage& image) override {
        const auto start = std::chrono::steady_clock::now();
        velto::PageScanEngine engine(binding, quiet, {}, settings);
        velto::PageScanJob job;
        job.ScanDpi = entry.ScanDpi;
        job.ScanSizeIndex = entry.ScanSizeIndex;
        job.ScanImageType = entry.ScanImageType;
        const int result = engine.ScanOnePage(job, image);
        scanSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return result;
    }
    // Time spent in ScanOnePage since the last reset.
    double scanSeconds = 0;
    int SaveProgress(int, int, int) override { return 1; }
    void ClearAttachments() override {}
    void AddAttachment(const std::string&) override {}
    void Deliver(int, const std::string&) override {}
    void FinishJob(bool, int) override {}
};

struct Bench {
    std::unique_ptr<mfpsim::Device> device;
    paneltest::QuietBindingView bindingView;
    mfptest::QuietPageView quiet;
    std::unique_ptr<velto::ScannerBinding> binding;
    std::unique_ptr<JobView> view;
    destinations::SettingsFile settings{"c:\\VELTO.INI"};
    int sheets = 10;
    int scanSize = 0;  // A4
};

Bench& B() {
    static Bench bench;
    return bench;
}

// Entry 0 "To File": image type, format (0 PDF, 2 TIFF, 3 JPEG), 200 dpi.
void Entry(int imageType, int format, const std::string& folder) {
    const destinations::SettingsFile& s = B().settings;
    s.WriteString("0", "DName", "To File");
    s.WriteInteger("To File", "ImageType", imageType);
    s.WriteInteger("To File", "ScanSize", B().scanSize);
    s.WriteInteger("To File", "Resolution", 2);
    s.WriteInteger("To File", "File", format);
    s.WriteString("To File", "FilePath", folder);
}

void LoadSheets() {
    B().device->WithState([](mfpsim::DeviceState& s) {
        s.Part<mfpsim::scanner::FeederState>().sheets = static_cast<std::uint32_t>(B().sheets);
    });
}

fs::path Folder(const std::string& name) { return fs::path(plat::Root()) / "c" / name; }

int RunJob(int imageType, int format, const std::string& folder) {
    fs::remove_all(Folder(folder));
    Entry(imageType, format, "c:\\" + folder);
    LoadSheets();
    velto::ScanToJob job(*B().binding, *B().view, B().settings, "Velto");
    velto::ScanToRequest request;
    request.JobOrigin = 1;
    request.JobKind = 3;
    return job.Run(request).PagesScanned;
}

void BM_Engine(benchmark::State& state, int imageType) {
    for (auto _ : state) {
        LoadSheets();
        velto::ScanToEntry entry;
        entry.ScanDpi = 200;
        entry.ScanSizeIndex = B().scanSize;
        entry.ScanImageType = imageType;
        for (int page = 0; page < B().sheets; ++page) {
            velto::PageImage image;
            if (B().view->ScanOnePage(entry, image) != 1) state.SkipWithError("a page did not scan");
            image.Free();
        }
    }
}

// The sheets' bytes straight from the endpoint: one engine page first gives
// the window the engine asks for (its parameters, set again through the
// driver, and the device's bytes per line and lines), then each sheet is a
// SCAN and READs of those bytes.
void BM_Endpoint(benchmark::State& state, int imageType) {
    LoadSheets();
    velto::PageScanSettings settings;
    velto::PageScanEngine engine(*B().binding, B().quiet, {}, settings);
    velto::PageScanJob job;
    job.ScanDpi = 200;
    job.ScanSizeIndex = B().scanSize;
    job.ScanImageType = imageType;
    velto::PageImage image;
    if (engine.ScanOnePage(job, image) != 1) {
        state.SkipWithError("the engine's page did not scan");
        return;
    }
    image.Free();
    SCAN_PARAMETER p = engine.LastParameter();
    if (B().binding->Functions().SetScanParameter(&p) != 1) {
        state.SkipWithError("the window was refused");
        return;
    }
    mfpsim::scanner::ScanWindow window;
    B().device->WithState([&](mfpsim::DeviceState& s) { window = s.Part<mfpsim::scanner::ScanEngine>().window; });
    const DWORD lineBytes = window.bytesPerLine;
    const DWORD lines = window.lines;
    HANDLE h = CreateFileA("\\\\.\\usbscan0", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        state.SkipWithError("the endpoint does not open");
        return;
    }
    std::vector<BYTE> block;
    for (auto _ : state) {
        LoadSheets();
        for (int sheet = 0; sheet < B().sheets; ++sheet)
            if (const char* failed = bench::ReadPageStraight(h, lineBytes, lines, block)) {
                state.SkipWithError(failed);
                break;
            }
    }
    CloseHandle(h);
    state.counters["MB/s"] = benchmark::Counter(double(lineBytes) * lines * B().sheets / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

// The job; besides its time, the share the steps around the scans add to
// the scans of the same job, page by page (a load that changes during the
// run weighs on both sides alike).
void BM_Job(benchmark::State& state, int imageType) {
    double jobSeconds = 0, scanSeconds = 0;
    for (auto _ : state) {
        B().view->scanSeconds = 0;
        const auto start = std::chrono::steady_clock::now();
        if (RunJob(imageType, 0, "bench") != B().sheets) state.SkipWithError("the job did not scan every sheet");
        jobSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        scanSeconds += B().view->scanSeconds;
    }
    if (scanSeconds > 0) state.counters["added %"] = (jobSeconds / scanSeconds - 1) * 100;
}

std::uintmax_t PdfIn(const fs::path& folder, fs::path* found = nullptr) {
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".pdf") {
            if (found) *found = e.path();
            return fs::file_size(e.path());
        }
    return 0;
}

std::string Shell(const std::string& command) {
    std::string out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    pclose(p);
    return out;
}

// Our PDF against img2pdf's of the same pages saved as page files.
void ComparePeer(const char* kind, int imageType, int pageFormat, const char* encoding) {
    if (RunJob(imageType, 0, "ours") != B().sheets || RunJob(imageType, pageFormat, "pages") != B().sheets) {
        std::printf("  %-9s the jobs did not scan every sheet\n", kind);
        return;
    }
    const std::uintmax_t ours = PdfIn(Folder("ours"));
    std::string files;
    for (const auto& e : fs::directory_iterator(Folder("pages"))) files += " '" + e.path().string() + "'";
    const fs::path peer = Folder("peer.pdf");
    const std::string run = Shell("img2pdf -o '" + peer.string() + "'" + files);
    if (!fs::exists(peer)) {
        std::printf("  %-9s img2pdf failed: %s\n", kind, run.c_str());
        return;
    }
    const std::string list = Shell("pdfimages -list '" + peer.string() + "'");
    const bool kept = list.find(encoding) != std::string::npos;
    std::printf("  %-9s %10ju %10ju %7.3f   img2pdf kept %s: %s\n", kind, ours, fs::file_size(peer),
                double(ours) / double(fs::file_size(peer)), encoding, kept ? "yes" : "no");
}

class ShareReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.iterations > 0 &&
                (run.aggregate_name.empty() || run.aggregate_name == "median"))
            {
                seconds_[run.run_name.function_name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
                const auto added = run.counters.find("added %");
                if (added != run.counters.end()) inJob_[run.run_name.function_name] = added->second.value;
            }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nseconds for %d feeder sheets: raw endpoint reads, engine without saving, whole job;\n"
                    "added is the job against the engine:\n",
                    B().sheets);
        std::printf("and, within the job, its time against its own page scans (page by page):\n");
        std::printf("  %-9s %10s %10s %10s %8s %8s\n", "kind", "endpoint", "engine", "job", "added", "in job");
        for (const char* kind : {"lineart", "grey"}) {
            const double raw = seconds_["endpoint/" + std::string(kind)];
            const double engine = seconds_["engine/" + std::string(kind)], job = seconds_["job/" + std::string(kind)];
            if (engine > 0 && job > 0)
                std::printf("  %-9s %10.3f %10.3f %10.3f %7.1f%% %7.1f%%\n", kind, raw, engine, job,
                            (job / engine - 1) * 100, inJob_["job/" + std::string(kind)]);
        }
    }

private:
    std::map<std::string, double> seconds_;
    std::map<std::string, double> inJob_;
};

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::InitializeWithSmallFlag(argc, argv);
    auto root = fs::temp_directory_path() /
                ("bench-scan-to-" + std::to_string(std::rand()) + "-" +
                 std::to_string(reinterpret_cast<std::uintptr_t>(&small)));
    fs::create_directories(root / "c");
    setenv("PLATFORM_ROOT", root.c_str(), 1);
    if (small) {
        B().sheets = 2;
        B().scanSize = 4;  // business card
    }
    mfpsim::Options options;
    options.hid.clear();
    options.usbprint.clear();
    options.lpt.clear();
    options.controlSocket = false;
    B().device = std::make_unique<mfpsim::Device>(options);
    std::string error;
    if (!B().device->Start(plat::Root(), &error)) {
        std::fprintf(stderr, "bench_scan_to_job: the simulated device does not start: %s\n", error.c_str());
        return 1;
    }
    B().binding = std::make_unique<velto::ScannerBinding>(B().bindingView);
    if (!mfptest::ConnectScanner(*B().device, *B().binding, "RT552C.DLL")) {
        std::fprintf(stderr, "bench_scan_to_job: the driver library does not load\n");
        return 1;
    }
    B().view = std::make_unique<JobView>(*B().binding, B().quiet);

    for (auto [kind, type] : {std::pair{"lineart", 0}, std::pair{"grey", 1}}) {
        benchmark::RegisterBenchmark((std::string("endpoint/") + kind).c_str(), BM_Endpoint, type)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("engine/") + kind).c_str(), BM_Engine, type)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("job/") + kind).c_str(), BM_Job, type)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    ShareReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nPDF bytes, ours against img2pdf's of the same page data:\n");
    std::printf("  %-9s %10s %10s %8s\n", "kind", "ours", "img2pdf", "ratio");
    ComparePeer("lineart", 0, 2, "ccitt");
    ComparePeer("grey", 1, 3, "jpeg");

    B().view.reset();
    B().binding.reset();
    B().device.reset();
    fs::remove_all(root);
    return 0;
}
