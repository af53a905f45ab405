// A page through the printer device context and the driver to a queue on
// the NUL: port, in pages per minute (one core): the A4 600-dpi text page
// (60 lines of 10-point text), and the same page in landscape, at 1200 dpi,
// blank, as a grey photograph, and printdemo's grey and paths pages. The counters split each page's time into
// drawing (the calls up to EndPage) and the page's output inside EndPage:
// writing (the time inside WritePrinter), encoding (the page's own raster,
// read back from the job, encoded again block by block as the driver does)
// and band work (the rest of EndPage).
// The text page's peer: the same page drawn by cairo alone on an A1 surface
// and encoded by libjbig, a peer page after each page through the DC.
// The marked pages: the A4 600-dpi text page with a 72-point watermark and
// with an A4 300-dpi overlay picture, and both on Legal at 1200 dpi in bands
// (the mark drawn once per band), each page after a plain text page of the
// same paper printed in the same round, so that the ratio holds on a busy
// machine.
//
//   bench_print_page [--small] [Google Benchmark flags]
//
// --small prints the pages at 300 dpi.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include "bench_print_peers.h"
#include "jbig_block.h"
#include "print_stream_check.h"
#include "printdemo_graphics.h"
#include "settings_record.h"
#include "win/root.h"
#include "win/codepage.h"
#include "win/gdi_dc.h"
#include "win/spooler.h"

// The time the driver spends inside WritePrinter, and the bytes it writes
// while a job is captured. This definition in the program comes before the
// platform library's for the driver, which the printer DC loads into this
// process; it hands every call on to the library's.
namespace {
double g_writeSeconds = 0;
bool g_capture = false;
std::vector<BYTE> g_captured;
}  // namespace

extern "C" BOOL WINAPI WritePrinter(HANDLE printer, LPVOID buffer, DWORD count, LPDWORD written) {
    using Fn = BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, LPDWORD);
    static const Fn next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "WritePrinter"));
    if (next == nullptr) return FALSE;
    const auto t0 = std::chrono::steady_clock::now();
    const BOOL ok = next(printer, buffer, count, written);
    g_writeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (g_capture && ok && buffer != nullptr) {
        const BYTE* bytes = static_cast<const BYTE*>(buffer);
        g_captured.insert(g_captured.end(), bytes, bytes + (written != nullptr ? *written : count));
    }
    return ok;
}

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

void DrawPage(HDC dc, PageKind kind) {
    if (kind == PageKind::Text) DrawText(dc);
    if (kind == PageKind::Photo) DrawPhoto(dc);
    if (kind == PageKind::Grey || kind == PageKind::Paths)
        printdemo::DrawGraphicsPage(dc, kind == PageKind::Grey ? "grey" : "paths", GetDeviceCaps(dc, HORZRES),
                                    GetDeviceCaps(dc, VERTRES), GetDeviceCaps(dc, LOGPIXELSX));
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Seconds of one page: its drawing calls, its EndPage and the part of
// EndPage spent inside WritePrinter; and the processor time of this thread
// for the whole page, which a busy machine disturbs less.
struct PageTimes {
    double drawing = 0, output = 0, writing = 0, cpu = 0;
    double Total() const { return drawing + output; }
    PageTimes& operator+=(const PageTimes& o) {
        drawing += o.drawing;
        output += o.output;
        writing += o.writing;
        cpu += o.cpu;
        return *this;
    }
};

// A document open on the bench queue. `banded`: made while little free
// memory is reported, so that the page is rendered in bands.
class PrintingDc {
public:
    PrintingDc(const render::SettingsRecord& s, bool banded) {
        if (banded) plat::SetRootSetting("memory.avail", "6291456");
        dc_ = CreateDCW(nullptr, kQueue, nullptr, &s.dm);
        if (banded) plat::SetRootSetting("memory.avail", "");
        DOCINFOW doc{20, u"bench", nullptr, nullptr, 0};
        if (dc_ != nullptr && StartDocW(dc_, &doc) <= 0) {
            DeleteDC(dc_);
            dc_ = nullptr;
        }
    }
    ~PrintingDc() {
        if (dc_ == nullptr) return;
        EndDoc(dc_);
        DeleteDC(dc_);
    }
    PrintingDc(const PrintingDc&) = delete;
    PrintingDc& operator=(const PrintingDc&) = delete;

    bool Open() const { return dc_ != nullptr; }

    // One page; false when EndPage failed.
    bool Page(const std::function<void(HDC)>& draw, PageTimes* times) {
        const double c0 = ThreadCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        StartPage(dc_);
        draw(dc_);
        const auto t1 = std::chrono::steady_clock::now();
        const double written = g_writeSeconds;
        const bool ok = EndPage(dc_) > 0;
        const auto t2 = std::chrono::steady_clock::now();
        times->drawing += std::chrono::duration<double>(t1 - t0).count();
        times->output += std::chrono::duration<double>(t2 - t1).count();
        times->writing += g_writeSeconds - written;
        times->cpu += ThreadCpuSeconds() - c0;
        return ok;
    }

private:
    HDC dc_ = nullptr;
};

// The settings of a page (the record's private part follows its DEVMODEW).
render::SettingsRecord PageMode(SHORT paper, SHORT dpi, bool landscape) {
    render::SettingsRecord s;
    render::SetDefaultDevmode(&s, kQueue);
    s.dm.dmPaperSize = paper;
    s.dm.dmPrintQuality = s.dm.dmYResolution = g_small ? 300 : dpi;
    s.dm.dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    return s;
}

// Seconds the driver's encoder takes for one such page: the page printed in
// a job of its own, read back from the stream and encoded again block by
// block as the stream writer does (the blocks must come out as they were
// sent). 0 when the job cannot be read back.
double EncodingSeconds(const render::SettingsRecord& dm, const std::function<void(HDC)>& draw) {
    g_captured.clear();
    g_capture = true;
    {
        PrintingDc job(dm, false);
        PageTimes ignored;
        if (job.Open()) job.Page(draw, &ignored);
    }
    g_capture = false;
    const auto report = mfpsim::print::CheckJob(g_captured);
    g_captured.clear();
    g_captured.shrink_to_fit();
    if (report.error || report.pages.size() != 1) return 0;
    const auto& page = report.pages[0];
    const DWORD bytesPerLine = page.paddedWidth / 8u, lines = page.linesPerBlock;
    if (bytesPerLine == 0 || lines == 0 || page.bitmap.size() % bytesPerLine != 0) return 0;
    const size_t blockBytes = size_t{bytesPerLine} * lines;
    std::vector<BYTE> out(blockBytes * 2 + 4096);
    double best = 0;
    for (int round = 0; round < (g_small ? 1 : 3); ++round) {
        size_t block = 0;
        const auto t0 = std::chrono::steady_clock::now();
        for (size_t at = 0; at < page.bitmap.size(); at += blockBytes, ++block) {
            const DWORD length = static_cast<DWORD>(std::min(blockBytes, page.bitmap.size() - at));
            const LONG n = render::JbigBlock(page.bitmap.data() + at, out.data(), length, static_cast<DWORD>(out.size()),
                                             bytesPerLine, static_cast<DWORD>(block));
            if (n <= 0 || block >= page.blocks.size() || page.blocks[block].size() != static_cast<size_t>(n) ||
                !std::equal(out.begin(), out.begin() + n, page.blocks[block].begin()))
                return 0;
        }
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = round == 0 ? t : std::min(best, t);
    }
    return best;
}

// The counters of pages printed: pages per minute of the pages' own time and
// the shares of drawing, band work, encoding and writing.
void ReportPages(benchmark::State& state, const PageTimes& t, double encodingPerPage) {
    const double pages = static_cast<double>(state.iterations());
    if (t.Total() <= 0 || pages <= 0) return;
    state.counters["ppm"] = 60.0 * pages / t.Total();
    const double encoding = std::min(encodingPerPage * pages, t.output - t.writing);
    state.counters["drawing%"] = 100.0 * t.drawing / t.Total();
    state.counters["band%"] = 100.0 * (t.output - t.writing - encoding) / t.Total();
    state.counters["encoding%"] = 100.0 * encoding / t.Total();
    state.counters["writing%"] = 100.0 * t.writing / t.Total();
}

// One job of one page per iteration, `afterPage` run after each page
// outside the page's time. False (the state skipped with the reason) when
// the job cannot start or a page fails.
bool PrintJobOfIterations(benchmark::State& state, const render::SettingsRecord& dm,
                          const std::function<void(HDC)>& draw, PageTimes* times,
                          const std::function<void()>& afterPage = {}) {
    PrintingDc doc(dm, false);
    if (!doc.Open()) {
        state.SkipWithError("no printer DC or document");
        return false;
    }
    for (auto _ : state) {
        if (!doc.Page(draw, times)) {
            state.SkipWithError("EndPage failed");
            return false;
        }
        if (afterPage) afterPage();
    }
    return true;
}

void PrintPages(benchmark::State& state, PageKind kind, SHORT dpi, bool landscape) {
    const render::SettingsRecord dm = PageMode(9, dpi, landscape);
    const auto draw = [kind](HDC dc) { DrawPage(dc, kind); };
    PageTimes times;
    if (!PrintJobOfIterations(state, dm, draw, &times)) return;
    // A process prints one job at a time: this one after the pages' job.
    ReportPages(state, times, EncodingSeconds(dm, draw));
}

// The text page through the DC and its cairo and libjbig peer, one of each a
// round; "x peer" is the DC page's time over the peer's.
void BM_TextA4WithCairoPeer(benchmark::State& state) {
    const render::SettingsRecord dm = PageMode(9, 600, false);
    const auto draw = [](HDC dc) { DrawText(dc); };
    PageTimes times;
    double peer = 0;
    size_t peerBytes = 0;
    const auto peerPage = [&] {
        const auto t0 = std::chrono::steady_clock::now();
        peerBytes += bench::CairoTextPage(g_small ? 300 : 600);
        peer += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    if (!PrintJobOfIterations(state, dm, draw, &times, peerPage)) return;
    ReportPages(state, times, EncodingSeconds(dm, draw));
    const double pages = static_cast<double>(state.iterations());
    if (peer > 0 && pages > 0) {
        state.counters["peer ppm"] = 60.0 * pages / peer;
        state.counters["x peer"] = times.Total() / peer;
        state.counters["peer bytes"] = static_cast<double>(peerBytes) / pages;
    }
}
BENCHMARK(BM_TextA4WithCairoPeer)->Unit(benchmark::kMillisecond)->UseRealTime();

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

// The text page with a mark against the same page without one: a round is a
// job of a few plain pages and a job of as many marked pages (a process
// prints one job at a time); only the pages are timed. Paper 5 (Legal) is
// printed at 1200 dpi in bands. "ppm" is the marked pages' rate, "x plain"
// their time over the plain pages' ("x plain cpu" in this thread's processor
// time); "mark enc ms" and "plain enc ms" the encoder's time for each page's
// raster alone, and "enc x plain" the marked page's encoding over the whole
// plain page.
void PrintMarkedPages(benchmark::State& state, Mark mark, SHORT paper) {
    if (mark == Mark::Overlay && !WriteOverlayFile()) {
        state.SkipWithError("no overlay file");
        return;
    }
    const bool banded = paper == 5;
    const render::SettingsRecord plainPage = PageMode(paper, banded ? 1200 : 600, false);
    render::SettingsRecord marked = plainPage;
    SetMark(marked, mark);
    const int perJob = g_small ? 2 : 3;
    const auto draw = [](HDC dc) { DrawText(dc); };
    PageTimes plain, withMark;
    auto job = [&](const render::SettingsRecord& settings, PageTimes* times) {
        PrintingDc doc(settings, banded);
        if (!doc.Open()) return false;
        for (int i = 0; i < perJob; ++i)
            if (!doc.Page(draw, times)) return false;
        return true;
    };
    // Every other round starts with the marked job, so that neither kind
    // always comes first.
    bool markedFirst = false;
    for (auto _ : state) {
        const bool ok = markedFirst ? job(marked, &withMark) && job(plainPage, &plain)
                                    : job(plainPage, &plain) && job(marked, &withMark);
        if (!ok) {
            state.SkipWithError("a job failed");
            return;
        }
        markedFirst = !markedFirst;
    }
    const double pages = static_cast<double>(state.iterations()) * perJob;
    if (pages <= 0 || plain.Total() <= 0 || withMark.Total() <= 0) return;
    state.counters["ppm"] = 60.0 * pages / withMark.Total();
    state.counters["plain ppm"] = 60.0 * pages / plain.Total();
    state.counters["x plain"] = withMark.Total() / plain.Total();
    if (plain.cpu > 0) state.counters["x plain cpu"] = withMark.cpu / plain.cpu;
    // The floor the encoder sets: encoding the marked page's raster alone
    // against the whole plain page.
    const double markEncoding = EncodingSeconds(marked, draw), plainEncoding = EncodingSeconds(plainPage, draw);
    if (markEncoding > 0 && plainEncoding > 0) {
        state.counters["mark enc ms"] = 1000.0 * markEncoding;
        state.counters["plain enc ms"] = 1000.0 * plainEncoding;
        state.counters["enc x plain"] = markEncoding * pages / plain.Total();
    }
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
