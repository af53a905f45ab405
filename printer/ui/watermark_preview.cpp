/*
 * Turns a watermark entry into one text drawing step for the page picture. PreviewTextOp builds a
 * font for the entry's face, size, style and angle, measures the text on a throwaway memory
 * surface, centres the turned text in the picture at 100 percent, and only then applies the
 * display scale to position, font height and clip.
 */
#include "watermark_preview.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "watermark_font.h"

namespace ui {
namespace {

// The surface the preview's font is measured on: a memory picture 960
// pixels high, whose page size gives exactly the screen's 96 pixels per
// inch (VERTRES x 25.4 / VERTSIZE).
class MeasureSurface {
public:
    MeasureSurface() {
        dc_ = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 8;
        // A negative height makes the rows run top-down. Eight pixels of width do, since text is
        // only measured here.
        info.bmiHeader.biHeight = -960;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (dc_ != nullptr && bitmap_ != nullptr) previous_ = SelectObject(dc_, bitmap_);
    }
    ~MeasureSurface() {
        // A bitmap still selected into a device context cannot be deleted, so the old one goes
        // back first.
        if (previous_ != nullptr) SelectObject(dc_, previous_);
        if (bitmap_ != nullptr) DeleteObject(bitmap_);
        if (dc_ != nullptr) DeleteDC(dc_);
    }
    // previous_ is set only when context, bitmap and selection all succeeded, so this one test
    // covers each failure.
    HDC dc() const { return previous_ != nullptr ? dc_ : nullptr; }

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

// Rounds halves away from zero: 7 at 50 percent gives 4.
int Scaled(int v, int scale) { return static_cast<int>(std::lround(v * scale / 100.0)); }

}  // namespace

// The fraction is cut off: 48 points give 480 / 9.15 = 52.4, so 52 tenths.
LONG PreviewTenths(WORD pointSize) { return static_cast<LONG>(pointSize * 10 / 9.15); }

LONG PreviewEscapement(WORD mode, WORD angle, LONG width, LONG height) {
    switch (mode) {
        case 0: return 0;
        case 1: return 900;
        // A picture 210 wide and 297 high gives 54.7 degrees, so 547.
        case 2: return static_cast<LONG>(std::atan2(static_cast<double>(height), static_cast<double>(width)) * 1800.0 /
                                         3.14159265358979);
        default: return render::WatermarkEscapement(angle);
    }
}

POINT PreviewOrigin(LONG escapement, LONG cx, LONG cy, LONG W, LONG H) {
    return render::WatermarkOrigin(static_cast<int>(escapement), cx, cy, W, H);
}

std::optional<plat::forms::DrawOp> PreviewTextOp(const WATERMARK_ITEM& item, const plat::forms::DrawRect& picture,
                                                 int scale) {
    size_t length = 0;
    while (length + 1 < std::size(item.Text) && item.Text[length] != 0) ++length;
    if (length == 0 || scale <= 0 || picture.width <= 2 || picture.height <= 2) return std::nullopt;
    MeasureSurface surface;
    if (surface.dc() == nullptr) return std::nullopt;
    WCHAR face[34] = {};
    // Copies 33 of 34 characters, so the last one stays NUL even if the entry's name is not
    // terminated.
    std::copy_n(item.FaceName, 33, face);
    const LONG e = PreviewEscapement(item.Mode, item.Angle, picture.width, picture.height);
    LOGFONTW lf{};
    if (!render::WatermarkLogFont(surface.dc(), face, PreviewTenths(item.PointSize), 0, item.Style, e, &lf))
        return std::nullopt;
    HFONT font = CreateFontIndirectW(&lf);
    if (font == nullptr) return std::nullopt;
    HGDIOBJ previous = SelectObject(surface.dc(), font);
    SIZE extent{};
    const BOOL measured = GetTextExtentPointW(surface.dc(), item.Text, static_cast<int>(length), &extent);
    // The font must leave the context before it can be deleted; the measuring result is tested
    // only after both, so a failure leaks nothing.
    SelectObject(surface.dc(), previous);
    DeleteObject(font);
    if (!measured) return std::nullopt;

    // Drawn one pixel inside the picture's edges, then shown at the scale.
    const int W = picture.width - 2, H = picture.height - 2;
    const POINT at = PreviewOrigin(e, extent.cx, extent.cy, W, H);
    plat::forms::DrawOp op;
    op.kind = plat::forms::DrawOp::Kind::Text;
    op.text.assign(item.Text, length);
    op.face = face;
    // lfHeight can be negative, which in GDI means character height; only the size counts here.
    op.fontHeight = std::max(1, Scaled(static_cast<int>(std::labs(lf.lfHeight)), scale));
    op.bold = (item.Style & 1) != 0;
    op.italic = (item.Style & 2) != 0;
    op.escapement = static_cast<int>(e);
    const BYTE g = render::WatermarkGrey(item.Density);
    // Repeats the grey in all three colour bytes: 0x80 becomes 0x808080.
    op.color = static_cast<std::uint32_t>(g) * 0x010101u;
    op.dest = {picture.x + Scaled(1 + at.x, scale), picture.y + Scaled(1 + at.y, scale), 0, 0};
    const int visibleW = std::min(picture.width, Scaled(picture.width, scale));
    const int visibleH = std::min(picture.height, Scaled(picture.height, scale));
    const int inset = std::max(1, Scaled(1, scale));
    // Keeps the text off the picture's edge and inside its visible part. With width 100, a scale
    // of 50 gives inset 1 and clip width 49; 150 gives inset 2 and width 98, as the picture never
    // shows wider than 100.
    op.clip = {picture.x + inset, picture.y + inset, std::max(0, std::min(Scaled(W, scale), visibleW - inset)),
               std::max(0, std::min(Scaled(H, scale), visibleH - inset))};
    return op;
}

}  // namespace ui
