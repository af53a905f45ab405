/*
 * Paints three kinds of test page on a GDI device context and can repaint the patterned strips of
 * a grey page straight into its 1-bit bitmap. DrawGraphicsPage picks a painter by name, and the
 * painters place their shapes mostly in fractions of dpi, so positions read as inches.
 * RealizedFillsOf works on a grey page already drawn: it shares Strip and the pattern rows with
 * GreyPage, so both need the same width, height, dpi and strip order.
 */
#include "printdemo_graphics.h"

#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "brush_pattern.h"
#include "win/gdi_dc_path.h"

namespace printdemo {

namespace {

// The grey page's strips: 11 solid greys, 6 hatches, 9 pattern levels and
// one coloured pattern, each a strip from 1 inch down to half an inch above
// the bottom, so each crosses every band.
constexpr int kGreys = 11, kHatches = 6, kLevels = 9, kStrips = kGreys + kHatches + kLevels + 1;

// Half an inch stays free at each side, and an eighth of each share is the gap. At 600 dpi and
// 4960 pixels wide, w is 4360 / 27 = 161, so strip 0 covers x = 300 to 441 and strip 1 starts at
// 461.
RECT Strip(int i, int width, int height, int dpi) {
    const int w = (width - dpi) / kStrips;
    return {dpi / 2 + i * w, dpi, dpi / 2 + (i + 1) * w - w / 8, height - dpi / 2};
}

// An 8 x 8 level of k black pixels out of 64, by an ordered dither.
std::array<BYTE, 8> Level(int k) {
    // Holds each threshold from 0 to 63 once, so exactly k cells lie below k and stay black: 0
    // gives all white, 64 all black.
    static constexpr int kBayer[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},   {48, 16, 56, 24, 50, 18, 58, 26},
                                         {12, 44, 4, 36, 14, 46, 6, 38},  {60, 28, 52, 20, 62, 30, 54, 22},
                                         {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
                                         {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};
    std::array<BYTE, 8> rows{};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (kBayer[y][x] >= k) rows[static_cast<size_t>(y)] |= static_cast<BYTE>(0x80 >> x);  // 1 = white
    return rows;
}

// Each row clears two bits of eight, so a quarter of the pixels take the zero colour.
constexpr std::array<BYTE, 8> kBlueRows = {0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD};
constexpr ULONG kBlue = 0xFF0000;  // 0x00BBGGRR

// Builds a packed 1-bit DIB, where clear bits take the colour zero and set bits are white. The
// caller deletes the brush.
HBRUSH PatternBrush(const std::array<BYTE, 8>& rows, COLORREF zero) {
    struct {
        BITMAPINFOHEADER head;
        RGBQUAD colours[2];
        DWORD rows[8];
    } dib{};
    dib.head = {sizeof(BITMAPINFOHEADER), 8, 8, 1, 1, BI_RGB, 0, 0, 0, 2, 2};
    // RGBQUAD stores blue first but COLORREF has red in its low byte, so RGB(0, 0, 255) becomes
    // {255, 0, 0, 0}.
    dib.colours[0] = {static_cast<BYTE>((zero >> 16) & 0xFF), static_cast<BYTE>((zero >> 8) & 0xFF),
                      static_cast<BYTE>(zero & 0xFF), 0};
    dib.colours[1] = {255, 255, 255, 0};
    // DIB rows are padded to four bytes, hence a DWORD for each pattern byte.
    for (int y = 0; y < 8; ++y) dib.rows[7 - y] = rows[static_cast<size_t>(y)];  // bottom-up
    return CreateDIBPatternBrushPt(&dib, DIB_RGB_COLORS);
}

void GreyPage(HDC dc, int width, int height, int dpi) {
    int i = 0;
    for (int g = 0; g < kGreys; ++g, ++i) {
        // Falls from white to black in ten steps: g = 5 gives 255 - 127 = 128.
        const BYTE v = static_cast<BYTE>(255 - g * 255 / (kGreys - 1));
        HBRUSH b = CreateSolidBrush(RGB(v, v, v));
        RECT r = Strip(i, width, height, dpi);
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    for (int h = 0; h < kHatches; ++h, ++i) {
        // The GDI hatch styles HS_HORIZONTAL to HS_DIAGCROSS are 0 to 5, so the loop number serves
        // as the style.
        HBRUSH b = CreateHatchBrush(h, RGB(0, 0, 0));
        RECT r = Strip(i, width, height, dpi);
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    for (int k = 0; k < kLevels; ++k, ++i) {
        HBRUSH b = PatternBrush(Level(k * 8), RGB(0, 0, 0));
        RECT r = Strip(i, width, height, dpi);
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    HBRUSH blue = PatternBrush(kBlueRows, RGB(0, 0, 255));
    RECT r = Strip(i, width, height, dpi);
    FillRect(dc, &r, blue);
    DeleteObject(blue);
}

void PathsPage(HDC dc, int width, int, int dpi) {
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    SelectObject(dc, GetStockObject(BLACK_PEN));
    // A self-intersecting star in each fill mode.
    for (int mode : {ALTERNATE, WINDING}) {
        const int cx = mode == ALTERNATE ? width / 4 : 3 * width / 4, cy = 2 * dpi, radius = dpi;
        POINT star[5];
        for (int k = 0; k < 5; ++k) {
            // Each step turns 144 degrees, so the outline visits every second corner and winds
            // twice round the centre. ALTERNATE leaves the middle pentagon empty, WINDING fills
            // it.
            const double a = -M_PI / 2 + k * 4 * M_PI / 5;
            star[k] = {static_cast<LONG>(std::lround(cx + radius * std::cos(a))),
                       static_cast<LONG>(std::lround(cy + radius * std::sin(a)))};
        }
        SetPolyFillMode(dc, mode);
        Polygon(dc, star, 5);
    }
    // Wide lines with each join (rows) and cap (columns).
    const DWORD joins[3] = {PS_JOIN_ROUND, PS_JOIN_BEVEL, PS_JOIN_MITER};
    const DWORD caps[3] = {PS_ENDCAP_ROUND, PS_ENDCAP_SQUARE, PS_ENDCAP_FLAT};
    LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
    for (int j = 0; j < 3; ++j)
        for (int c = 0; c < 3; ++c) {
            HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | joins[j] | caps[c], static_cast<DWORD>(dpi / 12), &lb, 0,
                                    nullptr);
            HGDIOBJ old = SelectObject(dc, pen);
            const int x = dpi + c * (width - 2 * dpi) / 3, y = 4 * dpi + j * 3 * dpi / 2;
            const POINT v[3] = {{x, y + dpi}, {x + dpi / 2, y}, {x + dpi, y + dpi}};
            Polyline(dc, v, 3);
            // GDI can't delete a pen that is still selected, so the old one goes back first.
            SelectObject(dc, old);
            DeleteObject(pen);
        }
    // Béziers: a cosmetic wave, a wide dashed one and a filled ellipse in grey.
    const int y = 9 * dpi;
    // Seven points make two cubic curves that share the fourth. Its neighbours lie on a straight
    // line through it, so the curves meet without a corner.
    POINT wave[7] = {{dpi, y},           {2 * dpi, y - dpi}, {3 * dpi, y + dpi}, {4 * dpi, y},
                     {5 * dpi, y - dpi}, {6 * dpi, y + dpi}, {7 * dpi, y}};
    PolyBezier(dc, wave, 7);
    HPEN dashed = ExtCreatePen(PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT, static_cast<DWORD>(dpi / 20), &lb, 0, nullptr);
    HGDIOBJ old = SelectObject(dc, dashed);
    for (POINT& p : wave) p.y += dpi * 3 / 2;
    PolyBezier(dc, wave, 7);
    SelectObject(dc, old);
    DeleteObject(dashed);
    HBRUSH grey = CreateSolidBrush(RGB(160, 160, 160));
    SelectObject(dc, grey);
    Ellipse(dc, dpi, 12 * dpi, 4 * dpi, 14 * dpi);
    // A path bracket: a triangle outlined and filled.
    BeginPath(dc);
    MoveToEx(dc, 5 * dpi, 14 * dpi, nullptr);
    LineTo(dc, 7 * dpi, 14 * dpi);
    LineTo(dc, 6 * dpi, 12 * dpi);
    LineTo(dc, 5 * dpi, 14 * dpi);
    EndPath(dc);
    // Uses the current pen and brush, here stock black and grey, and discards the path.
    StrokeAndFillPath(dc);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    DeleteObject(grey);
}

void BlendsPage(HDC dc, int width, int, int dpi) {
    // A black 16 x 16 source blended at 25, 50 and 75 %.
    struct {
        BITMAPINFOHEADER head;
        RGBQUAD colours[2];
    } info{};
    // The negative height makes the rows run top-down. colours[0] stays black from the zero
    // initialisation.
    info.head = {sizeof(BITMAPINFOHEADER), 16, -16, 1, 1, BI_RGB, 0, 0, 0, 2, 2};
    info.colours[1] = {255, 255, 255, 0};
    HDC mem = CreateCompatibleDC(dc);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(mem, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    SelectObject(mem, bitmap);
    PatBlt(mem, 0, 0, 16, 16, BLACKNESS);
    PatBlt(mem, 4, 4, 8, 8, WHITENESS);
    for (int k = 1; k <= 3; ++k)
        AlphaBlend(dc, k * 3 * dpi / 2 - dpi, dpi, dpi, dpi, mem, 0, 0, 16, 16, {AC_SRC_OVER, 0, static_cast<BYTE>(k * 64), 0});
    // Gradients across, down and in a triangle.
    TRIVERTEX h[2] = {{dpi / 2, 3 * dpi, 0, 0, 0, 0}, {width - dpi / 2, 4 * dpi, 0xFF00, 0xFF00, 0xFF00, 0}};
    // Indexes two opposite corners in a vertex array, so one value serves both h and v.
    GRADIENT_RECT rect{0, 1};
    GradientFill(dc, h, 2, &rect, 1, GRADIENT_FILL_RECT_H);
    TRIVERTEX v[2] = {{dpi / 2, 5 * dpi, 0xFF00, 0xFF00, 0xFF00, 0}, {2 * dpi, 8 * dpi, 0, 0, 0, 0}};
    GradientFill(dc, v, 2, &rect, 1, GRADIENT_FILL_RECT_V);
    TRIVERTEX t[3] = {{3 * dpi, 8 * dpi, 0, 0, 0, 0}, {6 * dpi, 8 * dpi, 0xFF00, 0xFF00, 0xFF00, 0},
                      {9 * dpi / 2, 5 * dpi, 0x8000, 0x8000, 0x8000, 0}};
    GRADIENT_TRIANGLE tri{0, 1, 2};
    GradientFill(dc, t, 3, &tri, 1, GRADIENT_FILL_TRIANGLE);
    // The source with its white middle as the key, and turned a quarter.
    SelectObject(dc, GetStockObject(GRAY_BRUSH));
    PatBlt(dc, dpi / 2, 9 * dpi, 2 * dpi, 2 * dpi, PATCOPY);
    // The white key skips the source's middle, so the grey square painted just before shows
    // through a black frame.
    TransparentBlt(dc, dpi / 2, 9 * dpi, 2 * dpi, 2 * dpi, mem, 0, 0, 16, 16, RGB(255, 255, 255));
    // These are the targets of the source's top left, top right and bottom left corners. Its top
    // edge runs down the right side, a clockwise turn.
    const POINT quarter[3] = {{5 * dpi, 9 * dpi}, {5 * dpi, 11 * dpi}, {3 * dpi, 9 * dpi}};
    PlgBlt(dc, quarter, mem, 0, 0, 16, 16, nullptr, 0, 0);
    // The bitmap is still selected into this DC, so the DC has to go before it.
    DeleteDC(mem);
    DeleteObject(bitmap);
}

}  // namespace

bool DrawGraphicsPage(HDC dc, const std::string& kind, int width, int height, int dpi) {
    if (kind == "grey")
        GreyPage(dc, width, height, dpi);
    else if (kind == "paths")
        PathsPage(dc, width, height, dpi);
    else if (kind == "blends")
        BlendsPage(dc, width, height, dpi);
    else
        return false;
    return true;
}

// Expects 1-bit rows, top row first and stride bytes apart, reaching at least to the bottom of the
// strips.
void RealizedFillsOf(const std::string& kind, BYTE* rows, LONG stride, int width, int height, int dpi) {
    if (kind != "grey") return;
    auto paint = [&](int strip, const render::RealizedPattern& p) {
        const RECT r = Strip(strip, width, height, dpi);
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x) {
                // The leftmost pixel is the high bit: x = 300 is bit 0x08 of byte 37.
                BYTE& b = rows[y * stride + x / 8];
                const BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
                // The pattern is aligned to the page's corner, not the strip's. Clear pixels are
                // written too, replacing what was drawn.
                b = p.Pixel(static_cast<DWORD>(x % p.width), static_cast<DWORD>(y % p.height)) ? b | bit : b & ~bit;
            }
    };
    // The solid greys come first and stay as drawn.
    int i = kGreys;
    for (int h = 0; h < kHatches; ++h, ++i) paint(i, render::RealizePattern({}, static_cast<ULONG>(h), dpi, std::nullopt));
    for (int k = 0; k < kLevels; ++k, ++i) paint(i, render::RealizePattern(Level(k * 8), 6, dpi, std::nullopt));
    // i is now 26, the last strip. The colours follow PatternBrush's palette order, blue for clear
    // bits and white for set ones.
    paint(i, render::RealizePattern(kBlueRows, 6, dpi, std::array<ULONG, 2>{kBlue, 0xFFFFFF}));
}

}  // namespace printdemo
