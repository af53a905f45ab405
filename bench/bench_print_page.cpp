// A page through the printer device context and the driver to a queue on
// the NUL: port, in pages per minute (one core): the A4 600-dpi text page
// (60 lines of 10-point text), and the same page in landscape, at 1200 dpi,
// blank, as a grey photograph, and printdemo's grey and paths pages. The counters split each page's time into
// drawing (the calls up to EndPage) and the page's output (band work,
// encoding and writing, all inside EndPage).
// The marked pages: the A4 600-dpi text page with a 72-point watermark and
// with an A4 300-dpi overlay picture, and both on Legal at 1200 dpi in bands
// (the mark drawn once per band) next to the plain Legal text page.
//
//   bench_print_page [--small] [Google Benchmark flags]
//
// --small prints the pages at 300 dpi.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "printdemo_graphics.h"
#include "settings_record.h"
#include "win/root.h"
#include "win/codepage.h"
#include "win/gdi_dc.h"
#include "win/spooler.h"

namespace {

bool g_small = false;
constexpr char16_t kQueue[] = u"Bench Printer";

enum class PageKind { Text, Blank, Photo, Grey, Paths };

void DrawText(HDC dc) {
    LOGFONTW lf{};
    lf.lfHeight = -(10 * GetDeviceCaps(dc, LOGPIXELSY) + 36) / 72;
    lf.lfWeight = FW_NORMAL;
    const std::u16string face = u"DejaVu Sans";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    HFONT font = CreateFontIndirectW(&lf);
    SelectObject(dc, font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    for (int line = 0; line < 60; ++line) {
        const std::u16string text = plat::Utf8ToWide("Line " + std::to_string(line + 1) +
                                                     ": The quick brown fox jumps over the lazy dog, 0123456789.");
        ExtTextOutW(dc, 0, line * tm.tmHeight, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr);
    }
    DeleteObject(font);
}

void DrawPhoto(HDC dc) {
    struct {
        BITMAPINFOHEADER head;
        RGBQUAD colours[256];
    } info{};
    info.head = {sizeof(BITMAPINFOHEADER), 256, -192, 1, 8, BI_RGB, 0, 0, 0, 256, 256};
    for (int i = 0; i < 256; ++i) info.colours[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    std::vector<BYTE> rows(256 * 192);
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 256; ++x) rows[static_cast<size_t>(y * 256 + x)] = static_cast<BYTE>((x + y) / 2);
    SetStretchBltMode(dc, HALFTONE);
    const int w = GetDeviceCaps(dc, HORZRES);
    StretchDIBits(dc, 0, 0, w, w * 3 / 4, 0, 0, 256, 192, rows.data(), reinterpret_cast<BITMAPINFO*>(&info),
                  DIB_RGB_COLORS, SRCCOPY);
}

void PrintPages(benchmark::State& state, PageKind kind, SHORT dpi, bool landscape) {
    render::SettingsRecord s;
    render::SetDefaultDevmode(&s, kQueue);
    s.dm.dmPaperSize = 9;
    s.dm.dmPrintQuality = s.dm.dmYResolution = g_small ? 300 : dpi;
    s.dm.dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    HDC dc = CreateDCW(nullptr, kQueue, nullptr, &s.dm);
    if (dc == nullptr) {
        state.SkipWithError("no printer DC");
        return;
    }
    DOCINFOW doc{20, u"bench", nullptr, nullptr, 0};
    if (StartDocW(dc, &doc) <= 0) {
        state.SkipWithError("no document");
        DeleteDC(dc);
        return;
    }
    double drawing = 0, output = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        StartPage(dc);
        if (kind == PageKind::Text) DrawText(dc);
        if (kind == PageKind::Photo) DrawPhoto(dc);
        if (kind == PageKind::Grey || kind == PageKind::Paths)
            printdemo::DrawGraphicsPage(dc, kind == PageKind::Grey ? "grey" : "paths", GetDeviceCaps(dc, HORZRES),
                                        GetDeviceCaps(dc, VERTRES), GetDeviceCaps(dc, LOGPIXELSX));
        const auto t1 = std::chrono::steady_clock::now();
        if (EndPage(dc) <= 0) {
            state.SkipWithError("EndPage failed");
            break;
        }
        const auto t2 = std::chrono::steady_clock::now();
        drawing += std::chrono::duration<double>(t1 - t0).count();
        output += std::chrono::duration<double>(t2 - t1).count();
    }
    EndDoc(dc);
    DeleteDC(dc);
    const double total = drawing + output;
    state.counters["ppm"] = benchmark::Counter(static_cast<double>(state.iterations()) * 60.0, benchmark::Counter::kIsRate);
    if (total > 0) {
        state.counters["drawing%"] = 100.0 * drawing / total;
        state.counters["output%"] = 100.0 * output / total;
    }
}

void BM_TextA4(benchmark::State& s) { PrintPages(s, PageKind::Text, 600, false); }
void BM_TextA4Landscape(benchmark::State& s) { PrintPages(s, PageKind::Text, 600, true); }
void BM_TextA4At1200(benchmark::State& s) { PrintPages(s, PageKind::Text, 1200, false); }
void BM_BlankA4(benchmark::State& s) { PrintPages(s, PageKind::Blank, 600, false); }
void BM_PhotoA4(benchmark::State& s) { PrintPages(s, PageKind::Photo, 600, false); }
BENCHMARK(BM_TextA4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextA4Landscape)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextA4At1200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlankA4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PhotoA4)->Unit(benchmark::kMillisecond)->UseRealTime();
// The graphics pages of printdemo; their cairo peers are in bench_print_graphics.cpp.
void BM_GreyA4(benchmark::State& s) { PrintPages(s, PageKind::Grey, 600, false); }
void BM_PathsA4(benchmark::State& s) { PrintPages(s, PageKind::Paths, 600, false); }
BENCHMARK(BM_GreyA4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PathsA4)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- watermark and overlay ----

enum class Mark { None, Watermark, Overlay };
constexpr char16_t kOverlayPath[] = u"c:\\bench-overlay.bmp";

// An A4 picture at 300 dpi (75 dpi with --small), 8-bit grey, in the root's
// drive C:.
bool WriteOverlayFile() {
    const LONG dpi = g_small ? 75 : 300, w = 210 * dpi * 10 / 254, h = 297 * dpi * 10 / 254;
    const LONG ppm = static_cast<LONG>(std::lround(dpi * 100 / 2.54));
    const size_t stride = static_cast<size_t>((w + 3) / 4 * 4), offset = 14 + 40 + 1024;
    std::vector<BYTE> file(offset + stride * static_cast<size_t>(h), 0);
    auto put32 = [&](size_t at, DWORD v) { std::memcpy(file.data() + at, &v, 4); };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<DWORD>(file.size()));
    put32(10, static_cast<DWORD>(offset));
    const BITMAPINFOHEADER head{40, w, h, 1, 8, BI_RGB, 0, ppm, ppm, 256, 0};
    std::memcpy(file.data() + 14, &head, sizeof head);
    for (int i = 0; i < 256; ++i) std::memset(file.data() + 54 + 4 * i, i, 3);
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x)
            file[offset + stride * static_cast<size_t>(y) + static_cast<size_t>(x)] = static_cast<BYTE>((x * 3 + y) % 256);
    const auto path = std::filesystem::path(std::getenv("PLATFORM_ROOT")) / "c" / "bench-overlay.bmp";
    std::filesystem::create_directories(path.parent_path());
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    const bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    return std::fclose(out) == 0 && ok;
}

void SetMark(render::SettingsRecord& s, Mark mark) {
    auto put = [](WCHAR* field, size_t width, std::u16string_view text) {
        std::fill_n(field, width, 0);
        std::copy_n(text.begin(), std::min(text.size(), width - 1), field);
    };
    s.priv.MarkPages = 1;
    if (mark == Mark::Watermark) {
        s.priv.MarkKind = 0;
        render::WATERMARK_RECORD& w = s.priv.Watermark;
        put(w.Name, 32, u"bench");
        put(w.FaceName, 34, u"DejaVu Sans");
        put(w.Text, 32, u"CONFIDENTIAL");
        w.PointSize = 72;
        w.Angle = 45;
        w.Density = 25;
    } else if (mark == Mark::Overlay) {
        s.priv.MarkKind = 1;
        put(s.priv.OverlayPath, 264, kOverlayPath);
    }
}

// The text page with a mark; paper 5 (Legal) is printed at 1200 dpi in bands.
void PrintMarkedPages(benchmark::State& state, Mark mark, SHORT paper) {
    if (mark == Mark::Overlay && !WriteOverlayFile()) {
        state.SkipWithError("no overlay file");
        return;
    }
    const bool banded = paper == 5;
    render::SettingsRecord s;
    render::SetDefaultDevmode(&s, kQueue);
    s.dm.dmPaperSize = paper;
    s.dm.dmPrintQuality = s.dm.dmYResolution = g_small ? 300 : banded ? 1200 : 600;
    SetMark(s, mark);
    // Little free memory: the page is rendered in bands.
    if (banded) plat::SetRootSetting("memory.avail", "6291456");
    HDC dc = CreateDCW(nullptr, kQueue, nullptr, &s.dm);
    if (banded) plat::SetRootSetting("memory.avail", "");
    DOCINFOW doc{20, u"bench marks", nullptr, nullptr, 0};
    if (dc == nullptr || StartDocW(dc, &doc) <= 0) {
        state.SkipWithError("no printer DC or document");
        if (dc != nullptr) DeleteDC(dc);
        return;
    }
    for (auto _ : state) {
        StartPage(dc);
        DrawText(dc);
        if (EndPage(dc) <= 0) {
            state.SkipWithError("EndPage failed");
            break;
        }
    }
    EndDoc(dc);
    DeleteDC(dc);
    state.counters["ppm"] = benchmark::Counter(static_cast<double>(state.iterations()) * 60.0, benchmark::Counter::kIsRate);
}

void BM_TextA4Watermark(benchmark::State& s) { PrintMarkedPages(s, Mark::Watermark, 9); }
void BM_TextA4Overlay(benchmark::State& s) { PrintMarkedPages(s, Mark::Overlay, 9); }
void BM_TextLegal1200Banded(benchmark::State& s) { PrintMarkedPages(s, Mark::None, 5); }
void BM_TextLegal1200BandedWatermark(benchmark::State& s) { PrintMarkedPages(s, Mark::Watermark, 5); }
void BM_TextLegal1200BandedOverlay(benchmark::State& s) { PrintMarkedPages(s, Mark::Overlay, 5); }
BENCHMARK(BM_TextA4Watermark)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextA4Overlay)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextLegal1200Banded)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextLegal1200BandedWatermark)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextLegal1200BandedOverlay)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--small") == 0)
            g_small = true;
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    // A fresh root of our own: the driver beside this program, a queue on NUL:.
    auto root = std::filesystem::temp_directory_path() / ("bench-print-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    setenv("PLATFORM_ROOT", root.c_str(), 1);
    const std::string self = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    std::string name = "DV47K2DR", path = "Z:" + self + "/libDV47K2DR.so";
    for (char& c : path)
        if (c == '/') c = '\\';
    DRIVER_INFO_2A driver{3, name.data(), nullptr, path.data(), path.data(), path.data()};
    AddPrinterDriverA(nullptr, 2, reinterpret_cast<LPBYTE>(&driver));
    std::u16string queue = kQueue, port = u"NUL:", drv = u"DV47K2DR";
    PRINTER_INFO_2W info{};
    info.pPrinterName = queue.data();
    info.pPortName = port.data();
    info.pDriverName = drv.data();
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    if (h == nullptr) {
        std::fprintf(stderr, "bench_print_page: cannot make the queue\n");
        return 1;
    }
    ClosePrinter(h);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
