// Whole pages from the simulated device through the scanner driver library
// (SetScanParameter, StartScan, ReadScan, StopScan) against the same bytes
// read straight from the same endpoint (the SCAN command and image READs
// of the same block sizes on one open handle): the transport's limit.
//
//   bench_scan_page [--small] [Google Benchmark flags]
//
// Pages: A4 at 300 dpi colour and at 600 dpi grey; --small uses a one-inch
// strip of each. The closing table gives MB/s and the driver's share of the
// transport's rate.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_args.h"
#include "lamp_state.h"
#include "mfpsim/device.h"
#include "rt552c/bind_export.h"
#include "rt552c/exports.h"
#include "rt552c/scan_parameter.h"
#include "scan_endpoint.h"
#include "scan_engine.h"
#include "win/files.h"
#include "win/handles.h"
#include "win/module.h"
#include "win/root.h"

namespace {

// The geometry from which the buffer sizes, the driver's parameters and the rates are all derived.
// Image type 4 takes three bytes a pixel and the others one: 2480 pixels of type 4 make 7,440
// bytes a line, and 3,508 such lines about 26.1 million bytes.
struct PageKind {
    std::string name;
    BYTE imageType;
    WORD dpi;
    WORD pixels;
    WORD lines;
    DWORD LineBytes() const { return DWORD{pixels} * (imageType == 4 ? 3 : 1); }
    double Bytes() const { return double(LineBytes()) * lines; }
};

// Filled by main before the benchmarks are registered. They hold indices into it, and the reporter
// walks it at the end, so its order and contents must stay fixed during the run.
std::vector<PageKind>& Pages() {
    static std::vector<PageKind> pages;
    return pages;
}

// Entry points found at run time, so this program needs no link-time import of them. decltype
// keeps each pointer's type in step with the declared export. The pointers are valid only while
// the module stays loaded.
struct Library {
    HMODULE module = nullptr;
    decltype(&InitializeDriver) initializeDriver = nullptr;
    decltype(&InitializeScanner) initializeScanner = nullptr;
    decltype(&GetScannerAbilityEx) getAbilityEx = nullptr;
    decltype(&SetScanParameter) setScanParameter = nullptr;
    decltype(&StartScan) startScan = nullptr;
    decltype(&ReadScan) readScan = nullptr;
    decltype(&StopScan) stopScan = nullptr;
    decltype(&TerminateDriver) terminateDriver = nullptr;
};

Library& Lib() {
    static Library lib;
    return lib;
}

// Describes the page to the driver. BitsPerPixel has to agree with LineBytes: 24 bits for the
// three bytes of type 4, 8 for the single byte otherwise. Only a return of exactly 1 counts as
// accepted.
bool SetPage(const PageKind& page) {
    SCAN_PARAMETER p{};
    p.Pixels = page.pixels;
    p.Lines = page.lines;
    p.ImageType = page.imageType;
    p.BitsPerPixel = page.imageType == 4 ? 24 : 8;
    p.XResolution = p.YResolution = page.dpi;
    return Lib().setScanParameter(&p) == 1;
}

// Times the whole sequence for a page, so setting the parameters, starting and stopping are
// charged to the driver along with the reads.
void BM_Driver(benchmark::State& state, std::size_t index) {
    const PageKind& page = Pages()[index];
    std::vector<BYTE> out(std::size_t{page.LineBytes()} * 64);
    for (auto _ : state) {
        if (!SetPage(page) || !Lib().startScan()) {
            state.SkipWithError("the scan did not start");
            break;
        }
        // The last block is cut to the lines that remain: 3,508 lines are 54 blocks of 64 and one
        // of 52. The buffer holds 64 full lines, so no request exceeds it.
        for (DWORD line = 0; line < page.lines; line += 64) {
            DWORD n = std::min<DWORD>(64, page.lines - line);
            if (!Lib().readScan(nullptr, out.data(), n * page.LineBytes())) state.SkipWithError("ReadScan failed");
        }
        Lib().stopScan();
    }
    // The bytes of one page are scaled by the iterations and divided by the elapsed time, so 26.1
    // MB pages taking half a second each show about 52 MB/s.
    state.counters["MB/s"] = benchmark::Counter(page.Bytes() / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// The page is set through the driver once, before the timed loop; the loop itself then bypasses
// the driver's StartScan and ReadScan.
void BM_Endpoint(benchmark::State& state, std::size_t index) {
    const PageKind& page = Pages()[index];
    if (!SetPage(page)) {
        state.SkipWithError("the window was refused");
        return;
    }
    // Opened once outside the loop, so the cost of opening is not measured. Share mode 0 asks for
    // exclusive use until CloseHandle.
    HANDLE h = CreateFileA("\\\\.\\usbscan0", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        state.SkipWithError("the endpoint does not open");
        return;
    }
    std::vector<BYTE> block;
    // A null result means the page was read; otherwise the returned text becomes the benchmark's
    // error. Leaving by break still reaches CloseHandle below.
    for (auto _ : state)
        if (const char* failed = bench::ReadPageStraight(h, page.LineBytes(), page.lines, block)) {
            state.SkipWithError(failed);
            break;
        }
    CloseHandle(h);
    state.counters["MB/s"] = benchmark::Counter(page.Bytes() / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Prints the usual console output while collecting seconds per page, then pairs the driver and
// endpoint times by page name in a closing table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            // Single runs, or the median of repetitions.
            if (!run.error_occurred && run.iterations > 0 &&
                (run.aggregate_name.empty() || run.aggregate_name == "median"))
                seconds_[run.run_name.function_name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nMB/s through the driver against the endpoint read straight:\n");
        std::printf("  %-16s %10s %10s %8s\n", "page", "driver", "endpoint", "ratio");
        for (const PageKind& page : Pages()) {
            auto rate = [&](const std::string& name) {
                auto it = seconds_.find(name + "/" + page.name);
                // A benchmark that was filtered out or failed has no entry and gives a rate of 0.
                return it == seconds_.end() ? 0.0 : page.Bytes() / 1e6 / it->second;
            };
            double driver = rate("driver"), endpoint = rate("endpoint");
            // Without an endpoint rate there is nothing to divide by, so the page is left out.
            // Otherwise 40 MB/s against 50 gives 0.80.
            if (endpoint == 0.0) continue;
            std::printf("  %-16s %10.1f %10.1f %7.2f\n", page.name.c_str(), driver, endpoint, driver / endpoint);
        }
    }

private:
    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::InitializeWithSmallFlag(argc, argv);

    // A fresh root of our own with the simulated device in this process.
    auto root = std::filesystem::temp_directory_path() / ("bench-scan-" + std::to_string(std::rand()) + "-" +
                                                          std::to_string(reinterpret_cast<std::uintptr_t>(&small)));
    std::filesystem::create_directories(root);
    // Set before the device starts and the library loads, since the device is started on
    // plat::Root().
    setenv("PLATFORM_ROOT", root.c_str(), 1);
    mfpsim::Options options;
    options.hid.clear();
    options.usbprint.clear();
    options.lpt.clear();
    options.controlSocket = false;
    auto device = std::make_unique<mfpsim::Device>(options);
    std::string error;
    if (!device->Start(plat::Root(), &error)) {
        std::fprintf(stderr, "bench_scan_page: the simulated device does not start: %s\n", error.c_str());
        return 1;
    }
    device->WithState([](mfpsim::DeviceState& s) { s.Part<mfpsim::scanner::LampState>().Apply(mfpsim::scanner::kLampOn); });

    Library& lib = Lib();
    lib.module = LoadLibraryA("RT552C.DLL");
    if (!lib.module) {
        std::fprintf(stderr, "bench_scan_page: the driver library does not load\n");
        return 1;
    }
    lib.initializeDriver = rt552c::BindExport<decltype(lib.initializeDriver)>(lib.module, "InitializeDriver");
    lib.initializeScanner = rt552c::BindExport<decltype(lib.initializeScanner)>(lib.module, "InitializeScanner");
    lib.getAbilityEx = rt552c::BindExport<decltype(lib.getAbilityEx)>(lib.module, "GetScannerAbilityEx");
    lib.setScanParameter = rt552c::BindExport<decltype(lib.setScanParameter)>(lib.module, "SetScanParameter");
    lib.startScan = rt552c::BindExport<decltype(lib.startScan)>(lib.module, "StartScan");
    lib.readScan = rt552c::BindExport<decltype(lib.readScan)>(lib.module, "ReadScan");
    lib.stopScan = rt552c::BindExport<decltype(lib.stopScan)>(lib.module, "StopScan");
    lib.terminateDriver = rt552c::BindExport<decltype(lib.terminateDriver)>(lib.module, "TerminateDriver");
    SCANNER_ABILITY_EX ability{};
    // The chain stops at the first failure, so the scanner is initialised only after the driver,
    // and its abilities are asked for last.
    if (!lib.initializeDriver || !lib.initializeDriver() || !lib.initializeScanner() || !lib.getAbilityEx(&ability)) {
        std::fprintf(stderr, "bench_scan_page: the scanner does not answer\n");
        return 1;
    }

    // The full heights are A4's 297 mm at each resolution; the small ones equal the dpi, which
    // makes one inch.
    const WORD inch300 = small ? 300 : 3508, inch600 = small ? 600 : 7016;
    Pages() = {{"colour300", 4, 300, 2480, inch300}, {"grey600", 2, 600, 4960, inch600}};
    for (std::size_t i = 0; i < Pages().size(); ++i) {
        const std::string& name = Pages()[i].name;
        // Wall time drives the rates here, matching the real time that the reporter stores.
        benchmark::RegisterBenchmark(("driver/" + name).c_str(), BM_Driver, i)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("endpoint/" + name).c_str(), BM_Endpoint, i)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The driver is terminated while its code is still loaded and the device still exists; the
    // root directory goes last, after the device that was started on it.
    lib.terminateDriver();
    FreeLibrary(lib.module);
    device.reset();
    std::filesystem::remove_all(root);
    return 0;
}
