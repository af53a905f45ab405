// printdemo: prints demonstration pages through the printer DC on a queue
// (made on the port USB001, with the driver beside this program, when it
// does not exist yet).
//
//   printdemo [options] page...
//     pages: text (60 lines of 10-point text), shapes (rectangles, lines, a
//     1-bit picture, stripes across the bands), photo (a grey photograph
//     through StretchDIBits), grey (solid greys, hatches and pattern brushes
//     in strips down the page), paths (stars, wide lines, Béziers), blends
//     (alpha blends, gradients, transparent and turned blits), blank; each is
//     numbered by a row of black squares
//   --queue NAME            queue (default "MFP Printer Driver")
//   --dpi N --paper CODE --landscape --copies N --duplex N --negative
//   --scale N --poster --per-sheet N      job options into the settings record
//   --abort-after N         AbortDoc after page N
//   --reset-landscape-at N  ResetDC to landscape before page N
//   --reference DIR         also writes each page as drawn (PBM, 1 = black)
//                           to DIR/page<N>.pbm, to compare with the decoded pages
//   --nup 2|4|9 --order N --border 0|1|2 --booklet
//   --collate --reverse     sheet and replay options into the settings record
//   --pages N               N pages, the listed kinds taken in turn (text when none)
//   --watermark TEXT        a watermark on the pages, with --wm-angle N
//                           (degrees, 45), --wm-size N (points, 72),
//                           --wm-density N (percent, 25), --wm-style N (bit 0
//                           bold, bit 1 italic), --wm-face NAME
//   --overlay FILE          an overlay picture (a BMP file) on the pages
//   --mark-pages N          1 every page, 0 all but the first, 2 the first only
//   --write-overlay FILE    writes a demonstration overlay BMP and ends
//
//   printdemo --read-marks FILE.pbm [--dpi N] [--nup N]
//     prints the page numbers the squares of a decoded page (or of each slot
//     of a decoded 4- or 9-up portrait sheet, row by row) show
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "marks.h"
#include "printdemo_graphics.h"
#include "settings_record.h"
#include "win/codepage.h"
#include "win/error.h"
#include "win/gdi_dc.h"
#include "win/paths.h"
#include "win/spooler.h"

namespace {

struct Options {
    std::u16string queue = u"MFP Printer Driver";
    int dpi = 600, paper = 9, copies = 1, duplex = 1, scale = 100, perSheet = 1;
    bool landscape = false, negative = false, poster = false;
    int abortAfter = 0, resetAt = 0;
    int order = 1, border = 0, pageCount = 0;
    bool booklet = false, collate = false, reverse = false;
    std::string reference, readMarks;
    std::vector<std::string> pages;
};

// The watermark or overlay of the job.
struct MarkOptions {
    std::u16string text, face = u"DejaVu Sans", overlay;
    int angle = 45, size = 72, density = 25, style = 0, pages = 1;
    std::string writeOverlay;
};
MarkOptions g_marks;

// A mark option at argv[i] (its value taken): 1 taken, 0 not a mark option,
// -1 a value is missing.
int ParseMarkOption(int argc, char** argv, int& i) {
    const std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    int* number = a == "--wm-angle" ? &g_marks.angle : a == "--wm-size" ? &g_marks.size
                : a == "--wm-density" ? &g_marks.density : a == "--wm-style" ? &g_marks.style
                : a == "--mark-pages" ? &g_marks.pages : nullptr;
    std::u16string* text = a == "--watermark" ? &g_marks.text : a == "--wm-face" ? &g_marks.face
                         : a == "--overlay" ? &g_marks.overlay : nullptr;
    if (number == nullptr && text == nullptr && a != "--write-overlay") return 0;
    const char* v = value();
    if (v == nullptr) return -1;
    if (number != nullptr) *number = std::atoi(v);
    else if (text != nullptr) *text = plat::Utf8ToWide(v);
    else g_marks.writeOverlay = v;
    return 1;
}

void CopyField(WCHAR* field, size_t width, const std::u16string& text) {
    std::fill_n(field, width, 0);
    std::copy_n(text.begin(), std::min(text.size(), width - 1), field);
}

// The mark into the settings record's private part.
void ApplyMarks(render::SettingsRecord& s) {
    s.priv.MarkPages = g_marks.pages;
    if (!g_marks.overlay.empty()) {
        s.priv.MarkKind = 1;
        CopyField(s.priv.OverlayPath, 264, g_marks.overlay);
    } else if (!g_marks.text.empty()) {
        s.priv.MarkKind = 0;
        render::WATERMARK_RECORD& w = s.priv.Watermark;
        CopyField(w.Name, 32, u"printdemo");
        CopyField(w.Text, 32, g_marks.text);
        CopyField(w.FaceName, 34, g_marks.face);
        w.Angle = static_cast<WORD>(g_marks.angle);
        w.PointSize = static_cast<WORD>(g_marks.size);
        w.Density = static_cast<WORD>(g_marks.density);
        w.Style = static_cast<WORD>(g_marks.style);
    }
}

// A 480 x 320 8-bit grey picture at 150 dpi: a ramp under rings in a frame.
bool WriteDemoOverlay(const std::string& path) {
    const LONG w = 480, h = 320;
    const size_t stride = w, offset = 14 + 40 + 256 * 4;
    std::vector<BYTE> file(offset + stride * h, 0);
    auto put32 = [&](size_t at, DWORD v) { std::memcpy(file.data() + at, &v, 4); };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<DWORD>(file.size()));
    put32(10, static_cast<DWORD>(offset));
    const BITMAPINFOHEADER head{40, w, h, 1, 8, BI_RGB, 0, 5906, 5906, 256, 0};
    std::memcpy(file.data() + 14, &head, sizeof head);
    for (int i = 0; i < 256; ++i) std::memset(file.data() + 54 + 4 * i, i, 3);
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x) {
            const bool frame = x < 8 || y < 8 || x >= w - 8 || y >= h - 8;
            const double d = std::hypot(x - w / 2.0, y - h / 2.0);
            const double v = 255.0 * x / w + 60.0 * std::sin(d / 9.0);
            file[offset + stride * static_cast<size_t>(y) + static_cast<size_t>(x)] =
                frame ? 0 : static_cast<BYTE>(std::clamp(v, 0.0, 255.0));
        }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(out);
}

// The job's mark as the driver draws it, on a memory DC of the printer's
// page size, combined with the reference page's rows as the driver combines
// it with the band.
void DrawReferenceMark(HDC printer, LONG w, LONG h, std::vector<BYTE>& rows, int number) {
    if (g_marks.text.empty() && g_marks.overlay.empty()) return;
    render::DeviceRecord pages;
    pages.pagesStarted = static_cast<DWORD>(number);
    if (!render::MarkThisPage(pages, g_marks.pages)) return;
    const size_t bytes = rows.size();
    void* bits = nullptr;
    struct {
        BITMAPINFOHEADER head;
        RGBQUAD colours[2];
    } info{};
    info.head = {sizeof(BITMAPINFOHEADER), w, -h, 1, 1, BI_RGB, 0, 0, 0, 2, 2};
    info.colours[1] = {255, 255, 255, 0};
    HDC mem = CreateCompatibleDC(printer);
    HBITMAP bitmap = CreateDIBSection(mem, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) {
        DeleteDC(mem);
        return;
    }
    SelectObject(mem, bitmap);
    PatBlt(mem, 0, 0, w, h, WHITENESS);
    render::SettingsRecord s;
    ApplyMarks(s);
    if (!g_marks.overlay.empty()) {
        const HGLOBAL file = render::LoadOverlayBitmap(g_marks.overlay.c_str());
        if (file != nullptr) {
            const BYTE* data = static_cast<const BYTE*>(GlobalLock(file));
            if (const auto parsed = render::ParseOverlayFile(data, GlobalSize(file)))
                render::DrawOverlayOn(mem, *parsed, 100, GetDeviceCaps(printer, LOGPIXELSY));
            GlobalUnlock(file);
            GlobalFree(file);
        }
    } else {
        render::DrawWatermarkOn(mem, s.priv.Watermark, printer);
    }
    // A dot is black where either is black (0 = black).
    const BYTE* mark = static_cast<const BYTE*>(bits);
    for (size_t i = 0; i < bytes; ++i) rows[i] &= mark[i];
    DeleteDC(mem);
    DeleteObject(bitmap);
}

// The queue and its driver, when they are not there yet.
bool EnsureQueue(const Options& o) {
    HANDLE p = nullptr;
    if (OpenPrinterW(const_cast<LPWSTR>(o.queue.c_str()), &p, nullptr)) {
        ClosePrinter(p);
        return true;
    }
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string folder = self;
    folder = folder.substr(0, folder.find_last_of('\\') + 1);
    std::string name = "DV47K2DR", path = folder + "DV47K2DR.DLL";
    DRIVER_INFO_2A driver{3, name.data(), nullptr, path.data(), path.data(), path.data()};
    AddPrinterDriverA(nullptr, 2, reinterpret_cast<LPBYTE>(&driver));  // may be there already
    std::u16string queue = o.queue, port = u"USB001", drv = u"DV47K2DR";
    PRINTER_INFO_2W info{};
    info.pPrinterName = queue.data();
    info.pPortName = port.data();
    info.pDriverName = drv.data();
    p = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    if (p == nullptr) return false;
    ClosePrinter(p);
    return true;
}

// The printer DC whose sizes the pages are drawn at (references on memory
// DCs take them from it too).
HDC g_caps = nullptr;

HFONT PointFont(HDC, int points) {
    LOGFONTW lf{};
    lf.lfHeight = -(points * GetDeviceCaps(g_caps, LOGPIXELSY) + 36) / 72;
    lf.lfWeight = FW_NORMAL;
    const std::u16string face = u"DejaVu Sans";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    return CreateFontIndirectW(&lf);
}

// The page number as a row of black squares at the top left.
void Number(HDC dc, int page) {
    const int side = GetDeviceCaps(g_caps, LOGPIXELSX) / 12;
    for (int i = 0; i < page; ++i) PatBlt(dc, i * side * 2, 0, side, side, BLACKNESS);
}

void TextPage(HDC dc) {
    HFONT font = PointFont(dc, 10);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    const int top = GetDeviceCaps(g_caps, LOGPIXELSY) / 4;
    for (int line = 0; line < 60; ++line) {
        const std::string text = "Line " + std::to_string(line + 1) +
                                 ": The quick brown fox jumps over the lazy dog, 0123456789 (printdemo).";
        const std::u16string wide = plat::Utf8ToWide(text);
        ExtTextOutW(dc, 0, top + line * tm.tmHeight, 0, nullptr, wide.c_str(), static_cast<UINT>(wide.size()), nullptr);
    }
    SelectObject(dc, old);
    DeleteObject(font);
}

void ShapesPage(HDC dc) {
    const int w = GetDeviceCaps(g_caps, HORZRES), h = GetDeviceCaps(g_caps, VERTRES), dpi = GetDeviceCaps(g_caps, LOGPIXELSX);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    PatBlt(dc, dpi / 2, dpi / 2, dpi, dpi / 2, PATCOPY);
    HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(0, 0, 0));
    RECT r{2 * dpi, dpi / 2, 3 * dpi, 3 * dpi / 2};
    FillRect(dc, &r, hatch);
    DeleteObject(hatch);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    for (int i = 0; i <= 10; ++i) {
        MoveToEx(dc, dpi / 2, 2 * dpi + i * dpi / 10, nullptr);
        LineTo(dc, w - dpi / 2, 2 * dpi + i * dpi / 5);
    }
    // Stripes across every band of the page.
    for (int y = 4 * dpi; y < h; y += dpi / 3) PatBlt(dc, 0, y, w, dpi / 30 + 1, BLACKNESS);
    // A 1-bit 64 x 64 checker picture, drawn an inch wide.
    struct {
        BITMAPINFOHEADER head;
        RGBQUAD colours[2];
        BYTE rows[64 * 8];
    } pic{};
    pic.head = {sizeof(BITMAPINFOHEADER), 64, 64, 1, 1, BI_RGB, 0, 0, 0, 2, 2};
    pic.colours[1] = {255, 255, 255, 0};
    for (int y = 0; y < 64; ++y)
        for (int b = 0; b < 8; ++b) pic.rows[y * 8 + b] = ((y / 8 + b) % 2) ? 0xFF : 0x00;
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, 4 * dpi, dpi / 2, dpi, dpi, 0, 0, 64, 64, pic.rows, reinterpret_cast<BITMAPINFO*>(&pic),
                  DIB_RGB_COLORS, SRCCOPY);
}

void PhotoPage(HDC dc) {
    const int w = GetDeviceCaps(g_caps, HORZRES), dpi = GetDeviceCaps(g_caps, LOGPIXELSX);
    // A grey "photograph": rings over a ramp, 256 x 192, 8 bits.
    struct {
        BITMAPINFOHEADER head;
        RGBQUAD colours[256];
    } info{};
    info.head = {sizeof(BITMAPINFOHEADER), 256, -192, 1, 8, BI_RGB, 0, 0, 0, 256, 256};
    for (int i = 0; i < 256; ++i) info.colours[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    std::vector<BYTE> rows(256 * 192);
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 256; ++x) {
            const double d = std::hypot(x - 128.0, y - 96.0);
            rows[static_cast<size_t>(y * 256 + x)] = static_cast<BYTE>(std::clamp(x + 40.0 * std::sin(d / 6.0), 0.0, 255.0));
        }
    SetStretchBltMode(dc, HALFTONE);
    const int width = w - dpi, height = width * 3 / 4;
    StretchDIBits(dc, dpi / 2, dpi / 2, width, height, 0, 0, 256, 192, rows.data(), reinterpret_cast<BITMAPINFO*>(&info),
                  DIB_RGB_COLORS, SRCCOPY);
}

void DrawPage(HDC dc, const std::string& kind, int number) {
    if (kind == "text") TextPage(dc);
    if (kind == "shapes") ShapesPage(dc);
    if (kind == "photo") PhotoPage(dc);
    printdemo::DrawGraphicsPage(dc, kind, GetDeviceCaps(g_caps, HORZRES), GetDeviceCaps(g_caps, VERTRES),
                                GetDeviceCaps(g_caps, LOGPIXELSX));
    Number(dc, number);
}

// The page drawn on a memory DC as the reference, written as PBM.
bool WriteReference(HDC printer, const std::string& kind, int number, const std::string& folder) {
    const LONG w = GetDeviceCaps(printer, HORZRES), h = GetDeviceCaps(printer, VERTRES);
    struct {
        BITMAPINFOHEADER head;
        RGBQUAD colours[2];
    } info{};
    info.head = {sizeof(BITMAPINFOHEADER), w, -h, 1, 1, BI_RGB, 0, 0, 0, 2, 2};
    info.colours[1] = {255, 255, 255, 0};
    HDC mem = CreateCompatibleDC(printer);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(mem, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) return false;
    SelectObject(mem, bitmap);
    PatBlt(mem, 0, 0, w, h, WHITENESS);
    DrawPage(mem, kind, number);
    printdemo::RealizedFillsOf(kind, static_cast<BYTE*>(bits), (w + 31) / 32 * 4, w, h, GetDeviceCaps(printer, LOGPIXELSX));
    const size_t bytes = static_cast<size_t>((w + 31) / 32 * 4) * static_cast<size_t>(h);
    std::vector<BYTE> rows(static_cast<const BYTE*>(bits), static_cast<const BYTE*>(bits) + bytes);
    DrawReferenceMark(printer, w, h, rows, number);
    for (BYTE& b : rows) b = static_cast<BYTE>(~b);
    std::ofstream out(folder + "/page" + std::to_string(number) + ".pbm", std::ios::binary);
    out << "P4\n" << (w + 31) / 32 * 32 << " " << h << "\n";
    out.write(reinterpret_cast<const char*>(rows.data()), static_cast<std::streamsize>(rows.size()));
    DeleteDC(mem);
    DeleteObject(bitmap);
    return static_cast<bool>(out);
}

// The options of sheets and replays; false when `a` is none of them (or
// lacks its value).
bool SheetOption(const std::string& a, int argc, char** argv, int& i, Options& o) {
    auto number = [&](int& into) {
        if (i + 1 >= argc) return false;
        into = std::atoi(argv[++i]);
        return true;
    };
    if (a == "--nup") return number(o.perSheet);
    if (a == "--order") return number(o.order);
    if (a == "--border") return number(o.border);
    if (a == "--pages") return number(o.pageCount);
    if (a == "--booklet") return o.booklet = true;
    if (a == "--collate") return o.collate = true;
    if (a == "--reverse") return o.reverse = true;
    if (a == "--read-marks" && i + 1 < argc) {
        o.readMarks = argv[++i];
        return true;
    }
    return false;
}

void ApplySheetOptions(const Options& o, render::SettingsRecord& s) {
    s.priv.NupOrder = o.order;
    s.priv.Border = o.border;
    s.priv.Booklet = o.booklet ? 1 : 0;
    s.priv.ReverseOrder = o.reverse ? 1 : 0;
    s.dm.dmCollate = o.collate ? 1 : 0;
}

// The numbers the rows of squares of a decoded page show: per slot of a 4-
// or 9-up portrait sheet, the black runs about a square long on the line
// through the squares (0 for a white slot).
int ReadMarks(const Options& o) {
    std::ifstream in(o.readMarks, std::ios::binary);
    std::string magic;
    size_t w = 0, h = 0;
    in >> magic >> w >> h;
    in.get();
    if (magic != "P4" || w == 0 || h == 0) {
        std::fprintf(stderr, "printdemo: %s is no PBM page\n", o.readMarks.c_str());
        return 1;
    }
    const size_t stride = (w + 7) / 8;
    std::vector<BYTE> rows(stride * h);
    in.read(reinterpret_cast<char*>(rows.data()), static_cast<std::streamsize>(rows.size()));
    if (!in) {
        std::fprintf(stderr, "printdemo: %s is cut short\n", o.readMarks.c_str());
        return 1;
    }
    const size_t across = o.perSheet == 9 ? 3 : o.perSheet == 4 ? 2 : 1;
    const size_t side = static_cast<size_t>(o.dpi) / across / 12;
    auto black = [&](size_t x, size_t y) { return (rows[y * stride + x / 8] & (0x80 >> (x % 8))) != 0; };
    std::string out;
    for (size_t row = 0; row < across; ++row)
        for (size_t col = 0; col < across; ++col) {
            const size_t y = row * (h / across) + side / 2;
            const size_t from = col * (w / across) > side ? col * (w / across) - side : 0;
            const size_t to = std::min(w, col * (w / across) + w / across / 2);
            int marks = 0;
            size_t run = 0;
            for (size_t x = from; x <= to && y < h; ++x) {
                if (x < to && black(x, y)) {
                    ++run;
                    continue;
                }
                if (run >= side / 2 && run <= 2 * side) ++marks;
                run = 0;
            }
            if (!out.empty()) out += ' ';
            out += std::to_string(marks);
        }
    std::printf("%s\n", out.c_str());
    return 0;
}

int Usage() {
    std::fprintf(stderr, "usage: printdemo [--queue NAME] [--dpi N] [--paper CODE] [--landscape] [--copies N] "
                         "[--duplex N] [--negative] [--scale N] [--poster] [--per-sheet N] [--abort-after N] "
                         "[--reset-landscape-at N] [--reference DIR] [--nup N] [--order N] [--border N] [--booklet] "
                         "[--collate] [--reverse] [--pages N] [--watermark TEXT [--wm-angle N] "
                         "[--wm-size N] [--wm-density N] [--wm-style N] [--wm-face NAME]] [--overlay FILE] "
                         "[--mark-pages N] [--write-overlay FILE] text|shapes|photo|grey|paths|blends|blank...\n"
                         "       printdemo --read-marks FILE.pbm [--dpi N] [--nup N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto number = [&](int& into) {
            if (i + 1 >= argc) return false;
            into = std::atoi(argv[++i]);
            return true;
        };
        bool ok = true;
        if (const int mark = ParseMarkOption(argc, argv, i); mark != 0) {
            if (mark < 0) return Usage();
            continue;
        }
        if (a == "--queue" && i + 1 < argc) o.queue = plat::Utf8ToWide(argv[++i]);
        else if (a == "--dpi") ok = number(o.dpi);
        else if (a == "--paper") ok = number(o.paper);
        else if (a == "--copies") ok = number(o.copies);
        else if (a == "--duplex") ok = number(o.duplex);
        else if (a == "--scale") ok = number(o.scale);
        else if (a == "--per-sheet") ok = number(o.perSheet);
        else if (a == "--abort-after") ok = number(o.abortAfter);
        else if (a == "--reset-landscape-at") ok = number(o.resetAt);
        else if (a == "--landscape") o.landscape = true;
        else if (a == "--negative") o.negative = true;
        else if (a == "--poster") o.poster = true;
        else if (a == "--reference" && i + 1 < argc) o.reference = argv[++i];
        else if (a == "text" || a == "shapes" || a == "photo" || a == "grey" || a == "paths" || a == "blends" ||
                 a == "blank")
            o.pages.push_back(a);
        else ok = SheetOption(a, argc, argv, i, o);
        if (!ok) return Usage();
    }
    if (!g_marks.writeOverlay.empty()) {
        if (WriteDemoOverlay(g_marks.writeOverlay)) return 0;
        std::fprintf(stderr, "printdemo: cannot write %s\n", g_marks.writeOverlay.c_str());
        return 1;
    }
    if (!o.readMarks.empty()) return ReadMarks(o);
    if (o.pageCount > 0) {
        const std::vector<std::string> kinds = o.pages.empty() ? std::vector<std::string>{"text"} : o.pages;
        o.pages.clear();
        for (int n = 0; n < o.pageCount; ++n) o.pages.push_back(kinds[static_cast<size_t>(n) % kinds.size()]);
    }
    if (o.pages.empty()) return Usage();
    if (!EnsureQueue(o)) {
        std::fprintf(stderr, "printdemo: cannot make the queue (error %u)\n", GetLastError());
        return 1;
    }
    render::SettingsRecord s;
    render::SetDefaultDevmode(&s, o.queue.c_str());
    s.dm.dmPrintQuality = s.dm.dmYResolution = static_cast<SHORT>(o.dpi);
    s.dm.dmPaperSize = static_cast<SHORT>(o.paper);
    s.dm.dmOrientation = o.landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    s.dm.dmCopies = static_cast<SHORT>(o.copies);
    s.dm.dmDuplex = static_cast<SHORT>(o.duplex);
    s.dm.dmScale = static_cast<SHORT>(o.scale);
    s.priv.Negative = o.negative ? 1 : 0;
    s.priv.Poster = o.poster ? 1 : 0;
    s.priv.PagesPerSheet = o.perSheet;
    ApplySheetOptions(o, s);
    ApplyMarks(s);
    HDC dc = CreateDCW(nullptr, o.queue.c_str(), nullptr, &s.dm);
    g_caps = dc;
    if (dc == nullptr) {
        std::fprintf(stderr, "printdemo: no device context for the queue (error %u)\n", GetLastError());
        return 1;
    }
    DOCINFOW doc{20, u"printdemo", nullptr, nullptr, 0};
    if (StartDocW(dc, &doc) <= 0) {
        std::fprintf(stderr, "printdemo: the document did not start (error %u)\n", GetLastError());
        DeleteDC(dc);
        return 1;
    }
    int number = 0;
    for (const std::string& kind : o.pages) {
        ++number;
        if (o.resetAt == number) {
            s.dm.dmOrientation = DMORIENT_LANDSCAPE;
            if (ResetDCW(dc, &s.dm) == nullptr) std::fprintf(stderr, "printdemo: ResetDC failed\n");
        }
        if (StartPage(dc) <= 0) break;
        DrawPage(dc, kind, number);
        if (EndPage(dc) <= 0) {
            std::fprintf(stderr, "printdemo: page %d failed (error %u)\n", number, GetLastError());
            AbortDoc(dc);
            DeleteDC(dc);
            return 1;
        }
        if (!o.reference.empty() && !WriteReference(dc, kind, number, o.reference))
            std::fprintf(stderr, "printdemo: no reference for page %d\n", number);
        std::printf("printdemo: page %d (%s) printed\n", number, kind.c_str());
        if (o.abortAfter == number) {
            AbortDoc(dc);
            DeleteDC(dc);
            std::printf("printdemo: aborted after page %d\n", number);
            return 0;
        }
    }
    const int end = EndDoc(dc);
    DeleteDC(dc);
    if (end <= 0) {
        std::fprintf(stderr, "printdemo: the document did not end (error %u)\n", GetLastError());
        return 1;
    }
    std::printf("printdemo: %d page(s) to \"%s\"\n", number, plat::WideToUtf8(o.queue).c_str());
    return 0;
}
