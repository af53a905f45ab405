// Copy sheets printed as the copy job prints them, in sheets per minute (one
// core): the file loaded, a grey or colour page split into its planes and
// merged back into 24 bits, drawn in slices through the printer device
// context and the driver (the page's output inside EndPage), on a 600-dpi
// queue on the NUL: port. The counters give each stage's share. Sheets: a
// 1-in-1 A4 grey page scanned at 300 dpi (TIFF) and a 4-up colour sheet of
// A4 at 200 dpi (JPEG). Next to them the plane split and merge of each
// page against a memcpy of the same bytes.
//
//   bench_copy_print [--small] [Google Benchmark flags]
//
// --small: the sheets at a quarter of their resolution, the queue at 300 dpi.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_args.h"
#include "imaging/colour_planes.h"
#include "imaging/image_files.h"
#include "imaging/page_ops.h"
#include "imaging/print_bitmap.h"
#include "win/gdi_dc.h"
#include "win/spooler.h"

namespace {

bool g_small = false;
constexpr char kQueue[] = "Bench Copier";
constexpr char kGreySheet[] = "c:\\grey.tif";
constexpr char kColourSheet[] = "c:\\colour.jpg";

int Scaled(int dpi) { return g_small ? dpi / 4 : dpi; }

// An A4 sheet at dpi: grey levels or colours that change across it.
bool WriteSheet(const char* name, int dpi, bool colour) {
    const int w = 210 * dpi * 10 / 254, h = 297 * dpi * 10 / 254;
    plat::imaging::PageImage image;
    if (!plat::imaging::CreateBitmap(w, h, colour ? 24 : 8, image)) return false;
    for (int y = 0; y < h; ++y) {
        BYTE* row = image.Row(y);
        for (int x = 0; x < w; ++x) {
            if (colour) {
                row[3 * x] = BYTE(x * 255 / w);
                row[3 * x + 1] = BYTE(y * 255 / h);
                row[3 * x + 2] = BYTE((x + y) % 256);
            } else {
                row[x] = BYTE((x / 4 + y / 8) % 256);
            }
        }
    }
    image.XResolution = image.YResolution = dpi;
    return plat::imaging::SaveImage(image, name,
                                    colour ? plat::imaging::FileFormat::Jpeg : plat::imaging::FileFormat::Tiff) ==
           plat::imaging::kSaveOk;
}

void PrintSheets(benchmark::State& state, const char* file, int dpi) {
    std::string name = kQueue;
    HDC dc = CreateDCA(nullptr, name.c_str(), nullptr, nullptr);
    DOCINFOA doc{20, "VELTO", nullptr, nullptr, 0};
    if (dc == nullptr || StartDocA(dc, &doc) <= 0) {
        state.SkipWithError("no printer DC or document");
        if (dc != nullptr) DeleteDC(dc);
        return;
    }
    const int logX = GetDeviceCaps(dc, LOGPIXELSX), logY = GetDeviceCaps(dc, LOGPIXELSY);
    double load = 0, planes = 0, draw = 0, output = 0;
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
    // The merged page is kept from sheet to sheet, as the copy printing
    // keeps it.
    plat::imaging::PageImage merged;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        plat::imaging::PageImage image;
        if (!plat::imaging::LoadImage(file, image)) {
            state.SkipWithError("the sheet does not load");
            break;
        }
        const auto t1 = Clock::now();
        plat::imaging::SplitAndMergePlanes(image, merged);
        const auto t2 = Clock::now();
        StartPage(dc);
        const int printed = plat::imaging::PrintBitmap(dc, merged, 0, 0, merged.Width() * logX / dpi,
                                                       merged.Height() * logY / dpi, [](int) { return 1; });
        const auto t3 = Clock::now();
        if (printed != 1 || EndPage(dc) <= 0) {
            state.SkipWithError("the print failed");
            break;
        }
        const auto t4 = Clock::now();
        load += seconds(t0, t1);
        planes += seconds(t1, t2);
        draw += seconds(t2, t3);
        output += seconds(t3, t4);
    }
    EndDoc(dc);
    DeleteDC(dc);
    const double total = load + planes + draw + output;
    state.counters["sheets/min"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 60.0, benchmark::Counter::kIsRate);
    if (total > 0) {
        state.counters["load%"] = 100.0 * load / total;
        state.counters["planes%"] = 100.0 * planes / total;
        state.counters["draw%"] = 100.0 * draw / total;
        state.counters["output%"] = 100.0 * output / total;
    }
}

void BM_GreyOneInOneA4At300(benchmark::State& s) { PrintSheets(s, kGreySheet, Scaled(300)); }
void BM_ColourFourUpA4At200(benchmark::State& s) { PrintSheets(s, kColourSheet, Scaled(200)); }
BENCHMARK(BM_GreyOneInOneA4At300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColourFourUpA4At200)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plane split and merge of a sheet as the copy printing makes it (a row
// at a time, the merged page kept from sheet to sheet), and the split into
// whole-page planes and their merge, against a memcpy of the same bytes: the
// 24-bit page, which is what the merge writes and what the three planes hold
// together. The bitmaps are made once before the timing, as the memcpy's
// buffers are: a fresh bitmap's first touch of its memory would be timed
// otherwise.
void SplitAndMerge(benchmark::State& state, const char* file) {
    plat::imaging::PageImage image, merged;
    if (!plat::imaging::LoadImage(file, image)) {
        state.SkipWithError("the sheet does not load");
        return;
    }
    plat::imaging::SplitAndMergePlanes(image, merged);
    for (auto _ : state) {
        plat::imaging::SplitAndMergePlanes(image, merged);
        benchmark::DoNotOptimize(merged.Bits());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(merged.Size()));
}
void SplitThenMergeWholePlanes(benchmark::State& state, const char* file) {
    plat::imaging::PageImage image, r, g, b, merged;
    if (!plat::imaging::LoadImage(file, image)) {
        state.SkipWithError("the sheet does not load");
        return;
    }
    plat::imaging::SplitPlanes(image, r, g, b);
    plat::imaging::MergePlanes(r, g, b, merged);
    for (auto _ : state) {
        plat::imaging::SplitPlanes(image, r, g, b);
        plat::imaging::MergePlanes(r, g, b, merged);
        benchmark::DoNotOptimize(merged.Bits());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(merged.Size()));
}
void MemcpyOfTheMergedBytes(benchmark::State& state, const char* file) {
    plat::imaging::PageImage image;
    if (!plat::imaging::LoadImage(file, image)) {
        state.SkipWithError("the sheet does not load");
        return;
    }
    const std::size_t bytes = std::size_t(plat::imaging::WordAlignedStride(image.Width(), 24)) * image.Height();
    std::vector<BYTE> from(bytes, 7), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
void BM_PlaneSplitAndMerge(benchmark::State& s) { SplitAndMerge(s, kGreySheet); }
void BM_MemcpyOfTheMergedBytes(benchmark::State& s) { MemcpyOfTheMergedBytes(s, kGreySheet); }
void BM_WholePlanesSplitThenMerge(benchmark::State& s) { SplitThenMergeWholePlanes(s, kGreySheet); }
void BM_PlaneSplitAndMergeColour(benchmark::State& s) { SplitAndMerge(s, kColourSheet); }
void BM_MemcpyOfTheMergedBytesColour(benchmark::State& s) { MemcpyOfTheMergedBytes(s, kColourSheet); }
void BM_WholePlanesSplitThenMergeColour(benchmark::State& s) { SplitThenMergeWholePlanes(s, kColourSheet); }
BENCHMARK(BM_PlaneSplitAndMerge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyOfTheMergedBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WholePlanesSplitThenMerge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlaneSplitAndMergeColour)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyOfTheMergedBytesColour)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WholePlanesSplitThenMergeColour)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    g_small = bench::InitializeWithSmallFlag(argc, argv);
    // A fresh root of our own: the driver beside this program, a queue on NUL:
    // whose settings record asks for 600 dpi (300 with --small).
    auto root = std::filesystem::temp_directory_path() / ("bench-copy-print-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "c");
    setenv("PLATFORM_ROOT", root.c_str(), 1);
    const std::string self = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    std::string name = "DV47K2DR", path = "Z:" + self + "/libDV47K2DR.so";
    for (char& c : path)
        if (c == '/') c = '\\';
    DRIVER_INFO_2A driver{3, name.data(), nullptr, path.data(), path.data(), path.data()};
    AddPrinterDriverA(nullptr, 2, reinterpret_cast<LPBYTE>(&driver));
    std::vector<BYTE> record(sizeof(DEVMODEW));
    auto* dm = reinterpret_cast<DEVMODEW*>(record.data());
    dm->dmSpecVersion = 0x401;
    dm->dmSize = sizeof(DEVMODEW);
    dm->dmFields = DM_PAPERSIZE | DM_PRINTQUALITY | DM_YRESOLUTION;
    dm->dmPaperSize = DMPAPER_A4;
    dm->dmScale = 100;
    dm->dmCopies = 1;
    dm->dmPrintQuality = dm->dmYResolution = g_small ? 300 : 600;
    std::string queue = kQueue, port = "NUL:";
    PRINTER_INFO_2A info{};
    info.pPrinterName = queue.data();
    info.pPortName = port.data();
    info.pDriverName = name.data();
    info.pDevMode = nullptr;
    HANDLE h = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    bool ok = h != nullptr;
    if (ok) {
        PRINTER_INFO_2W settings{};
        settings.pDevMode = dm;
        ok = SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&settings), 0) != FALSE;
        ClosePrinter(h);
    }
    if (!ok || !WriteSheet(kGreySheet, Scaled(300), false) || !WriteSheet(kColourSheet, Scaled(200), true)) {
        std::fprintf(stderr, "bench_copy_print: cannot make the queue or the sheets\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
