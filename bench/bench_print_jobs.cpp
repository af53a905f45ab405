// Print jobs through the rendering library's document, page and band
// entries to a queue on a file port (the platform's queues take no NUL
// port), on one core: a 10-page A4 600-dpi text
// job printed once, and the same job as 3 collated copies, whose second and
// third sets are replayed from the page spool. The collated job reports how
// fast the replay read the spool (replay_MBps) next to a plain read of the
// spool file's bytes (plain_read_MBps). A 4-up sheet of four text pages is
// measured next to one text page printed alone.
//
//   bench_print_jobs [--small] [Google Benchmark flags]
//
// --small prints 2 pages, for a quick check that the program runs. The
// program exits with 1 when a job fails.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "page_entries.h"
#include "page_spool.h"
#include "pdev.h"
#include "settings_record.h"
#include "testing/raster_samples.h"
#include "win/files.h"
#include "win/spooler.h"

namespace {

int g_pages = 10;
bool g_failed = false;

// The text page's rows in the band surface's polarity (0 = black).
const printer::testing::Raster& Text() {
    static const printer::testing::Raster page = [] {
        auto r = printer::testing::TextPage(printer::testing::kA4BytesPerLine, printer::testing::kA4Lines, 7);
        for (auto& b : r.bits) b = static_cast<std::uint8_t>(~b);
        return r;
    }();
    return page;
}

class Job {
public:
    Job(WORD copies, bool collate, LONG pagesPerSheet = 1) {
        // The queue is added by the first job and opened by the later ones.
        std::u16string name = u"Bench Printer", port = u"c:\\bench.prn";
        if (!OpenPrinterW(name.data(), &printer_, nullptr)) {
            PRINTER_INFO_2W info{};
            info.pPrinterName = name.data();
            info.pPortName = port.data();
            printer_ = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        }
        render::SetDefaultDevmode(&settings_, u"Bench Printer");
        settings_.dm.dmCopies = static_cast<SHORT>(copies);
        settings_.dm.dmCollate = collate ? 1 : 0;
        settings_.priv.PagesPerSheet = pagesPerSheet;
        GDIINFO gdi{};
        DEVINFO dev{};
        handle_ = render::EnablePDEV(&settings_.dm, 0, nullptr, sizeof gdi, &gdi, sizeof dev, &dev,
                                     settings_.dm.dmDeviceName, printer_);
        if (handle_ == nullptr) return;
        render::CompletePDEV(handle_, reinterpret_cast<HDEV>(0x5000));
        render::EnableSurface(handle_);
        record_ = render::RecordOf(handle_);
        record_->flags &= ~render::kFlagOneBand;
        surface_ = EngLockSurface(record_->deviceSurface);
    }
    ~Job() {
        if (surface_ != nullptr) EngUnlockSurface(surface_);
        if (handle_ != nullptr) {
            render::DisableSurface(handle_);
            render::DisablePDEV(handle_);
        }
        if (printer_ != nullptr) ClosePrinter(printer_);
    }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    bool Start() { return surface_ != nullptr && render::DrvStartDoc(surface_, nullptr, 1); }

    bool Page() {
        if (!render::DrvStartPage(surface_)) return false;
        POINTL o{};
        if (!render::DrvStartBanding(surface_, &o)) return false;
        const auto& text = Text();
        render::DeviceRecord& r = *record_;
        const DWORD copy = std::min<DWORD>(r.bandBytesPerLine, text.bytesPerLine);
        while (o.x != -1 || o.y != -1) {
            for (DWORD y = 0; y < r.bandHeight && o.y + static_cast<LONG>(y) < static_cast<LONG>(text.lines); ++y)
                std::memcpy(&r.bandBuffer[static_cast<size_t>(y) * r.bandBytesPerLine],
                            text.Row(static_cast<std::uint32_t>(o.y) + y), copy);
            if (!render::DrvNextBand(surface_, &o)) return false;
        }
        return true;
    }

    bool End() { return render::DrvEndDoc(surface_, 0) == TRUE; }
    render::DeviceRecord& record() { return *record_; }

private:
    HANDLE printer_ = nullptr;
    render::SettingsRecord settings_{};
    DHPDEV handle_ = nullptr;
    render::DeviceRecord* record_ = nullptr;
    SURFOBJ* surface_ = nullptr;
};

void Fail(benchmark::State& state, const char* what) {
    g_failed = true;
    state.SkipWithError(what);
}

void BM_TextJobOnce(benchmark::State& state) {
    for (auto _ : state) {
        Job job(1, false);
        if (!job.Start()) return Fail(state, "the job did not start");
        for (int p = 0; p < g_pages; ++p)
            if (!job.Page()) return Fail(state, "a page failed");
        if (!job.End()) return Fail(state, "the job's end failed");
    }
    state.counters["pages"] = g_pages;
}

void BM_TextJobThreeCollatedCopies(benchmark::State& state) {
    double replaySeconds = 0, readSeconds = 0, spoolBytes = 0;
    for (auto _ : state) {
        Job job(3, true);
        if (!job.Start()) return Fail(state, "the job did not start");
        for (int p = 0; p < g_pages; ++p)
            if (!job.Page()) return Fail(state, "a page failed");
        render::DeviceRecord& r = job.record();
        // A plain read of the spool file's bytes, outside the measured time.
        state.PauseTiming();
        const std::string path = r.spoolPath;
        std::vector<char> bytes;
        if (HFILE f = _lopen(path.c_str(), OF_READ); f != HFILE_ERROR) {
            bytes.resize(static_cast<size_t>(_llseek(f, 0, FILE_END)));
            _llseek(f, 0, FILE_BEGIN);
            const auto t0 = std::chrono::steady_clock::now();
            _hread(f, bytes.data(), static_cast<LONG>(bytes.size()));
            readSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            _lclose(f);
        }
        spoolBytes += static_cast<double>(bytes.size());
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        if (!job.End()) return Fail(state, "the replay failed");
        replaySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    // The replay reads the spool three times (one set each).
    if (replaySeconds > 0) state.counters["replay_MBps"] = 3 * spoolBytes / replaySeconds / 1e6;
    if (readSeconds > 0) state.counters["plain_read_MBps"] = spoolBytes / readSeconds / 1e6;
    state.counters["pages"] = g_pages * 3;
}

// One job of `pages` text pages, `perSheet` to a sheet.
void PrintSheetJob(benchmark::State& state, int pages, LONG perSheet) {
    for (auto _ : state) {
        Job job(1, false, perSheet);
        if (!job.Start()) return Fail(state, "the job did not start");
        for (int p = 0; p < pages; ++p)
            if (!job.Page()) return Fail(state, "a page failed");
        if (!job.End()) return Fail(state, "the job's end failed");
    }
    state.counters["sheets"] = 1;
}

void BM_OneTextPage(benchmark::State& state) { PrintSheetJob(state, 1, 1); }
void BM_FourUpSheetOfTextPages(benchmark::State& state) { PrintSheetJob(state, 4, 4); }

BENCHMARK(BM_OneTextPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FourUpSheetOfTextPages)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextJobOnce)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextJobThreeCollatedCopies)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--small") == 0) g_pages = 2;
        else args.push_back(argv[i]);
    }
    // A root of its own, removed at the end.
    char folder[] = "/tmp/bench_print_jobs.XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    setenv("PLATFORM_ROOT", folder, 1);
    render::SetMetricFlag(true);
    Text();  // the sample page is made before anything is measured
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return g_failed ? 1 : 0;
}
