/*
 * Works out where a turned watermark text starts, how grey it is and which font draws it. The
 * escapement from WatermarkEscapement feeds both WatermarkOrigin and the font functions, so
 * position and letters turn by the same angle. WatermarkLogFont measures under a saved DC state
 * and restores it, and CreateWatermarkFont turns its result into a font.
 */
#include "watermark_font.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace render {
namespace {

// Stops at width - 1, leaving room for the terminator: a 40-letter name is cut to 31.
size_t FaceLength(const WCHAR* text, size_t width) {
    size_t n = 0;
    while (n + 1 < width && text[n] != 0) ++n;
    return n;
}

}  // namespace

// The result is 0 to 3599; 400 degrees gives 400, the same as 40.
int WatermarkEscapement(WORD angle) { return angle * 10 % 3600; }

// Density runs from 0 (white) to 100 (black); 30 gives 70 * 255 / 100 = 178.
BYTE WatermarkGrey(WORD density) { return static_cast<BYTE>((100 - static_cast<int>(density)) * 255 / 100); }

// Finds the text's top left corner within its turned bounding box, one case per quadrant. For e =
// 450, a 200 x 100 text on a 1000 x 800 page has a 212 x 212 box and a rise of 141, giving (394,
// 435).
POINT WatermarkOrigin(int e, LONG cx, LONG cy, LONG W, LONG H) {
    const double a = e * 3.14159 / 1800.0;
    const double c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
    const LONG boxW = static_cast<LONG>(cx * c + cy * s), boxH = static_cast<LONG>(cx * s + cy * c);
    const LONG rise = static_cast<LONG>(cx * s), run = static_cast<LONG>(cx * c);
    if (e <= 900) return {(W - boxW) / 2, (H - boxH) / 2 + rise};
    if (e <= 1800) return {(W - boxW) / 2 + run, H - (H - boxH) / 2};
    if (e <= 2700) return {W - (W - boxW) / 2, H - ((H - boxH) / 2 + rise)};
    return {W - (W - boxW) / 2 - run, (H - boxH) / 2};
}

namespace {

int CALLBACK NoteCharSet(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM data) {
    *reinterpret_cast<BYTE*>(data) = font->lfCharSet;
    return 0;  // the first face reported is enough
}

}  // namespace

bool WatermarkLogFont(HDC context, LPCWSTR face, LONG tenths, LONG width, DWORD style, LONG escapement, LOGFONTW* out) {
    BYTE charSet = 0;
    EnumFontFamiliesW(context, face, &NoteCharSet, reinterpret_cast<LPARAM>(&charSet));
    const int saved = SaveDC(context);
    if (saved == 0) return false;
    // World transforms need the advanced mode, so this comes first. With the transform and origins
    // reset, DPtoLP applies just the mapping mode's scale.
    SetGraphicsMode(context, GM_ADVANCED);
    ModifyWorldTransform(context, nullptr, MWT_IDENTITY);
    SetViewportOrgEx(context, 0, 0, nullptr);
    SetWindowOrgEx(context, 0, 0, nullptr);
    const int horzSize = GetDeviceCaps(context, HORZSIZE), vertSize = GetDeviceCaps(context, VERTSIZE);
    bool ok = horzSize > 0 && vertSize > 0;
    if (ok) {
        const double xDpi = GetDeviceCaps(context, HORZRES) * 25.4 / horzSize;
        const double yDpi = GetDeviceCaps(context, VERTRES) * 25.4 / vertSize;
        POINT p{static_cast<LONG>(width * xDpi / 72), static_cast<LONG>(tenths * yDpi / 72)};
        DPtoLP(context, &p, 1);
        *out = {};
        // Dividing after the conversion keeps the tenths until rounding: 480 at 600 dpi is 4000,
        // so -400 in MM_TEXT. Negative asks for character height, not cell height.
        out->lfHeight = -static_cast<LONG>(std::lround(std::labs(p.y) / 10.0));
        out->lfWidth = 0;
        out->lfEscapement = out->lfOrientation = escapement;
        out->lfWeight = (style & 1) ? FW_BOLD : FW_DONTCARE;
        out->lfItalic = static_cast<BYTE>((style >> 1) & 1);
        out->lfUnderline = static_cast<BYTE>((style >> 2) & 1);
        out->lfStrikeOut = static_cast<BYTE>((style >> 3) & 1);
        out->lfCharSet = charSet;
        if (face != nullptr) std::copy_n(face, FaceLength(face, 32), out->lfFaceName);
    }
    RestoreDC(context, saved);
    return ok;
}

// Returns null when the description fails; otherwise the caller owns the font.
HFONT CreateWatermarkFont(HDC context, LPCWSTR face, LONG tenths, LONG width, DWORD style, LONG escapement) {
    LOGFONTW lf;
    if (!WatermarkLogFont(context, face, tenths, width, style, escapement, &lf)) return nullptr;
    return CreateFontIndirectW(&lf);
}

}  // namespace render
