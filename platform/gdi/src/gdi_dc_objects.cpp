// GDI objects of the device contexts: brushes (solid, hatch, DIB pattern),
// pens, fonts, rectangle regions and DIB sections, the stock objects, and
// the engine brush objects made from them for a drawing call.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

#include "gdi_dc_internal.h"
#include "gdi_raster.h"
#include "win/error.h"

namespace plat::dc {

namespace {

// Keeps the table behind GDI handles and turns the objects in it into what a drawing call needs.
// The creating functions fill a GdiObject and enter it under a number; SelectObject resolves that
// number and stores a shared reference in the DC, so the table and the DCs own an object together.
// At drawing time BrushFor and SolidFor reduce colours to 1-bit brushes, FontOf supplies a font
// and ClipFor cuts the page clip to a band. One mutex guards the table, but not the contents of
// the objects.
struct Objects {
    std::mutex mutex;
    std::map<std::uintptr_t, ObjectPtr> table;
    std::uintptr_t next = 0x20000000;
};
Objects& TheObjects() {
    // Allocated once and not destroyed, so handles can still be looked up while other statics are
    // torn down at exit.
    static Objects* o = new Objects;
    return *o;
}

// 8 x 8 hatches, bit set where the hatch line is.
constexpr BYTE kHatch[6][8] = {
    {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00},  // horizontal
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // forward diagonal
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // backward diagonal
    {0x08, 0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08},  // cross
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // diagonal cross
};

// The brush object, and the pattern bitmap it was made from while it lives.
std::shared_ptr<BRUSHOBJ> Wrap(BRUSHOBJ* b, std::shared_ptr<Picture> keep = nullptr) {
    // A shared_ptr made from a null pointer and a deleter still runs the deleter, so null is
    // answered before one is made.
    if (b == nullptr) return nullptr;
    return std::shared_ptr<BRUSHOBJ>(b, [keep = std::move(keep)](BRUSHOBJ* p) {
        DeleteBrushObject(p);
        (void)keep;  // the pattern's bitmap goes after the brush object
    });
}

// A brush object over rows of 1-bit indexes, padded to 32 bits.
std::shared_ptr<BRUSHOBJ> PatternBrush(LONG w, LONG h, const std::vector<BYTE>& rows, ULONG hatch,
                                       const std::shared_ptr<Picture>& source, Dc& dc) {
    RealizeBrushFn realize = nullptr;
    SURFOBJ* target = nullptr;
    // Only a printer DC has a driver to realize the brush; a memory DC passes neither a hook nor a
    // target surface.
    if (dc.device) {
        realize = dc.device->driver.Get<RealizeBrushFn>(INDEX_DrvRealizeBrush);
        target = dc.device->so;
    }
    return Wrap(CreatePatternBrushObject({w, h, rows.data()}, hatch, source != nullptr ? source->so : nullptr,
                                         source != nullptr ? source->xlate : nullptr, target, realize),
                source);
}

// Fields not set here keep GdiObject's defaults, a solid black brush, which is why BLACK_PEN
// changes only the kind. An unknown index gives null.
ObjectPtr MakeStockObject(int index) {
    auto o = std::make_shared<GdiObject>();
    o->stock = true;
    switch (index) {
    case WHITE_BRUSH: o->colour = 0xFFFFFF; break;
    case LTGRAY_BRUSH: o->colour = 0xC0C0C0; break;
    case GRAY_BRUSH: o->colour = 0x808080; break;
    case DKGRAY_BRUSH: o->colour = 0x404040; break;
    case BLACK_BRUSH: o->colour = 0; break;
    case NULL_BRUSH: o->brushStyle = 1; break;
    case WHITE_PEN: o->kind = GdiObject::Kind::Pen; o->colour = 0xFFFFFF; break;
    case BLACK_PEN: o->kind = GdiObject::Kind::Pen; break;
    case NULL_PEN: o->kind = GdiObject::Kind::Pen; o->penStyle = PS_NULL; break;
    // No Font is opened yet; FontOf opens one when the object is first used for text.
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT: o->kind = GdiObject::Kind::Font; break;
    default: return nullptr;
    }
    return o;
}

}  // namespace

// Rows are padded to 32 bits: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8 words, so a
// stride of 32 bytes. The caller's rows must have the same padding and hold stride * h bytes,
// because the copy reads them all.
Picture::Picture(LONG w, LONG h, int depth, bool bottomUp, const BYTE* rows, const ULONG* colours, ULONG count,
                 bool borrowRows)
    : width(w), height(h), stride(((w * depth + 31) / 32) * 4), bpp(depth) {
    BYTE* pixels = const_cast<BYTE*>(rows);  // a borrowed picture is only read
    // Null rows get a zeroed buffer of their own even when borrowing was asked for. The surface
    // works directly on this memory, so bits must not be resized once the constructor is done.
    if (!borrowRows || rows == nullptr) {
        bits.assign(static_cast<size_t>(stride) * static_cast<size_t>(h), 0);
        if (rows != nullptr) std::memcpy(bits.data(), rows, bits.size());
        pixels = bits.data();
    }
    if (colours != nullptr) palette.assign(colours, colours + count);
    // A depth that is not listed is taken as 32 bits, so callers must screen the depth first.
    ULONG format = depth == 1 ? BMF_1BPP : depth == 4 ? BMF_4BPP : depth == 8 ? BMF_8BPP : depth == 16 ? BMF_16BPP
                 : depth == 24 ? BMF_24BPP : BMF_32BPP;
    surface = reinterpret_cast<HSURF>(EngCreateBitmap({w, h}, stride, format, bottomUp ? 0 : BMF_TOPDOWN, pixels));
    // If the surface could not be made, so stays null; CreateDIBSection tests for that.
    so = surface != nullptr ? EngLockSurface(surface) : nullptr;
    // Up to 8 bits a pixel is an index and is judged through the palette; deeper pixels carry
    // their own colour and need no table.
    xlate = depth <= 8 ? CreateXlateToMono(palette.empty() ? nullptr : palette.data(), static_cast<ULONG>(palette.size()))
                       : CreateXlateToMono(nullptr, 0);
}

// Undoes the constructor backwards: the surface has to be unlocked before it is deleted. The null
// tests let a picture whose surface failed be destroyed too.
Picture::~Picture() {
    if (xlate != nullptr) DeleteXlate(xlate);
    if (so != nullptr) EngUnlockSurface(so);
    if (surface != nullptr) EngDeleteSurface(surface);
}

// The reference is copied under the lock, so the object outlives a DeleteObject on another thread
// for as long as the caller holds it. An unknown handle gives null without setting the last error;
// that is left to the caller.
ObjectPtr FindObject(HGDIOBJ handle) {
    Objects& o = TheObjects();
    std::lock_guard lock(o.mutex);
    auto it = o.table.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == o.table.end() ? nullptr : it->second;
}

HGDIOBJ InsertObject(ObjectPtr object) {
    Objects& o = TheObjects();
    std::lock_guard lock(o.mutex);
    // A handle is a counter value, not an address. DeleteObject does not give numbers back, so a
    // stale handle finds nothing rather than a newer object.
    const auto id = o.next;
    o.next += 4;
    o.table.emplace(id, std::move(object));
    return reinterpret_cast<HGDIOBJ>(id);
}

// The weights add up to 256, so white stays exactly 255 after the shift. Pure red gives 77 * 255
// >> 8 = 76 and pure green 151 * 255 >> 8 = 150.
int GreyOf(COLORREF c) {
    return static_cast<int>((77 * (c & 0xFF) + 151 * ((c >> 8) & 0xFF) + 28 * ((c >> 16) & 0xFF)) >> 8);
}

namespace {
// Index 1 is the light side, 0 the dark one: pure green (150) becomes 1, pure red (76) becomes 0.
int IndexOf(COLORREF c) { return GreyOf(c) >= 128 ? 1 : 0; }
}  // namespace

// The colour is cut to black or white here; greys that should be halftoned have to come through
// BrushFor.
std::shared_ptr<BRUSHOBJ> SolidFor(Dc&, COLORREF colour) {
    return Wrap(CreateSolidBrushObject(static_cast<ULONG>(IndexOf(colour))));
}

// Null means there is nothing to paint with, and DrawFigures skips that part. The DC's background
// colour and halftone device are read now, so the finished brush does not follow later changes to
// the DC.
std::shared_ptr<BRUSHOBJ> BrushFor(Dc& dc, const GdiObject* b) {
    if (b == nullptr || b->brushStyle == 1) return nullptr;
    if (b->brushStyle == 0) {
        const int grey = GreyOf(b->colour);
        // With neither a printer device nor a printer the memory DC was made for, there are no
        // halftone cells, and a grey falls to the nearer of black and white.
        const HDEV halftoned = dc.device ? dc.device->hdev : dc.compatible;
        if (grey == 0 || grey == 255 || halftoned == nullptr) return SolidFor(dc, b->colour);
        // A grey on the 1-bit device is the device's halftone of it; a memory
        // DC made for a printer DC halftones it as that printer does.
        const HalftoneCells cells = gdi::DeviceHalftone(halftoned);
        // The gamma is in ten-thousandths: 10000 leaves the grey alone, while 20000 turns 128 into
        // 255 * (128 / 255)^2, rounded to 64.
        const int level = static_cast<int>(std::lround(255.0 * std::pow(grey / 255.0, cells.gamma / 10000.0)));
        // Each row is a single 32-bit word, which holds cells of up to 32 pixels in width.
        std::vector<BYTE> rows(static_cast<size_t>(4 * cells.height), 0);
        // A bit is set where the cell's threshold is above 255 - level: level 64 sets those above
        // 191, and a lighter grey sets more. The leftmost pixel is the top bit, so x = 10 lands in
        // byte 1 as 0x20.
        for (int y = 0; y < cells.height; ++y)
            for (int x = 0; x < cells.width; ++x)
                if (255 - level < cells.cells[y * cells.width + x]) rows[static_cast<size_t>(y * 4 + x / 8)] |= static_cast<BYTE>(0x80 >> (x % 8));
        // The hatch number 6 lies just past the six entries of kHatch (0 to 5), so it names none
        // of them.
        return PatternBrush(cells.width, cells.height, rows, 6, nullptr, dc);
    }
    if (b->brushStyle == 2) {
        const int fg = IndexOf(b->colour), bg = IndexOf(dc.bkColour);
        std::vector<BYTE> rows(32, 0), source(32, 0);
        for (int y = 0; y < 8; ++y) {
            const BYTE line = kHatch[std::clamp(b->hatch, 0, 5)][y];
            rows[static_cast<size_t>(y * 4)] = static_cast<BYTE>((fg ? line : 0) | (bg ? ~line : 0));
            source[static_cast<size_t>(y * 4)] = static_cast<BYTE>(~line);
        }
        // The driver sees the hatch as a 1-bit pattern whose 0 bits are the
        // hatch colour and 1 bits the background colour.
        const ULONG colours[2] = {b->colour & 0xFFFFFF, dc.bkColour & 0xFFFFFF};
        // The picture copies the source rows, so it does not depend on the local vector, and
        // PatternBrush keeps it as long as the brush object.
        auto picture = std::make_shared<Picture>(8, 8, 1, false, source.data(), colours, 2);
        return PatternBrush(8, 8, rows, static_cast<ULONG>(b->hatch), picture, dc);
    }
    // A DIB pattern: each pixel to black or white through its colours.
    const Picture& p = *b->pattern;
    // Rows are whole 32-bit words: a width of 40 gives (40 + 31) / 32 * 4 = 8 bytes.
    const LONG rowBytes = (p.width + 31) / 32 * 4;
    std::vector<BYTE> rows(static_cast<size_t>(rowBytes * p.height), 0);
    const gdi::View view = gdi::ViewOf(p.so);
    const gdi::MonoXlate xl(p.xlate, p.so->iBitmapFormat);
    for (LONG y = 0; y < p.height; ++y)
        for (LONG x = 0; x < p.width; ++x)
            if (xl.Index(gdi::ReadPixel(view, x, y))) rows[static_cast<size_t>(y * rowBytes + x / 8)] |= static_cast<BYTE>(0x80 >> (x % 8));
    // The brush object gets both the 1-bit rows and the picture in its own colours. The reference
    // passed along keeps that picture alive even if the brush's handle is deleted before a
    // journaled command runs.
    return PatternBrush(p.width, p.height, rows, 6, b->pattern, dc);
}

std::shared_ptr<Font> FontOf(Dc& dc) {
    if (dc.font && dc.font->font) return dc.font->font;
    // The default font: 10 points at the DC's resolution.
    static std::mutex m;
    std::lock_guard lock(m);
    // This object is not in the handle table; SelectObject gives it a handle when another font
    // replaces it.
    if (!dc.font) {
        dc.font = std::make_shared<GdiObject>();
        dc.font->kind = GdiObject::Kind::Font;
    }
    if (!dc.font->font) {
        LOGFONTW lf{};
        const LONG dpi = dc.device ? static_cast<LONG>(dc.device->gdi.ulLogPixelsY) : 96;
        // A negative height asks for the character height rather than the cell height. Adding 36,
        // half of 72, rounds to nearest: at 300 dpi (3000 + 36) / 72 = 42, where the exact value
        // is 41.67.
        lf.lfHeight = -(10 * dpi + 36) / 72;
        lf.lfWeight = FW_NORMAL;
        // If no font can be opened the result is null, and the next call tries again.
        dc.font->font = Font::Open(lf);
    }
    return dc.font->font;
}

BandClip::~BandClip() {
    if (clip != nullptr) EngDeleteClip(clip);
}

// Moves the clip from page to band coordinates and cuts it there: with the band at oy = 1000, a
// clip from 900 to 1200 becomes -100 to 200, then 0 to 200. Null tells the command to draw nothing
// in this band.
std::unique_ptr<BandClip> ClipFor(const std::optional<std::vector<RECTL>>& clip, const Band& band) {
    const RECTL whole{0, 0, band.width, band.height};
    std::vector<RECTL> rects;
    // No clip and an empty clip are opposites: the first allows the whole band, the second leaves
    // no rectangles and so gives null.
    if (!clip) {
        rects.push_back(whole);
    } else {
        for (const RECTL& r : *clip) {
            const RECTL moved{r.left - band.ox, r.top - band.oy, r.right - band.ox, r.bottom - band.oy};
            const RECTL cut = gdi::Intersect(moved, whole);
            if (!gdi::Empty(cut)) rects.push_back(cut);
        }
    }
    if (rects.empty()) return nullptr;
    auto out = std::make_unique<BandClip>();
    out->clip = EngCreateClip();
    if (out->clip == nullptr) return nullptr;
    SetClipRects(out->clip, rects.data(), rects.size());
    return out;
}

}  // namespace plat::dc

using namespace plat;
using namespace plat::dc;

namespace {

HBRUSH AsBrush(ObjectPtr o) { return reinterpret_cast<HBRUSH>(InsertObject(std::move(o))); }

}  // namespace

extern "C" {

HBRUSH WINAPI CreateSolidBrush(COLORREF colour) {
    auto o = std::make_shared<GdiObject>();
    // The top byte of a COLORREF is not part of the colour, and is dropped so that stored colours
    // are plain 0x00BBGGRR.
    o->colour = colour & 0xFFFFFF;
    return AsBrush(o);
}

HBRUSH WINAPI CreateHatchBrush(int hatch, COLORREF colour) {
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto o = std::make_shared<GdiObject>();
    o->brushStyle = 2;
    o->hatch = hatch;
    o->colour = colour & 0xFFFFFF;
    return AsBrush(o);
}

// Takes a packed DIB with an RGB colour table, at most 256 pixels each way. The rows are copied
// into the picture, so the caller may free the memory afterwards. A negative height means the rows
// run from the top down.
HBRUSH WINAPI CreateDIBPatternBrushPt(const void* packed, UINT usage) {
    const auto* info = static_cast<const BITMAPINFO*>(packed);
    if (info == nullptr || usage != DIB_RGB_COLORS || info->bmiHeader.biWidth <= 0 || info->bmiHeader.biHeight == 0 ||
        info->bmiHeader.biWidth > 256 || std::abs(info->bmiHeader.biHeight) > 256 ||
        (info->bmiHeader.biBitCount != 1 && info->bmiHeader.biBitCount != 4 && info->bmiHeader.biBitCount != 8 &&
         info->bmiHeader.biBitCount != 24 && info->bmiHeader.biBitCount != 32)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const int bpp = info->bmiHeader.biBitCount;
    // A count of zero stands for the full table, 16 colours at 4 bits. Above 8 bits no table is
    // read.
    const ULONG colours = bpp <= 8 ? (info->bmiHeader.biClrUsed != 0 ? info->bmiHeader.biClrUsed : 1u << bpp) : 0;
    std::vector<ULONG> palette(colours);
    for (ULONG i = 0; i < colours; ++i) {
        const RGBQUAD& q = info->bmiColors[i];
        // RGBQUAD stores blue first, while the palette wants red in the low byte: red 0x12, green
        // 0x34, blue 0x56 become 0x563412.
        palette[i] = ULONG{q.rgbRed} | ULONG{q.rgbGreen} << 8 | ULONG{q.rgbBlue} << 16;
    }
    // The rows follow the header and the table: a 40-byte header with two colours puts them at
    // byte 48.
    const BYTE* rows = reinterpret_cast<const BYTE*>(info) + info->bmiHeader.biSize + colours * sizeof(RGBQUAD);
    auto o = std::make_shared<GdiObject>();
    o->brushStyle = 3;
    o->pattern = std::make_shared<Picture>(info->bmiHeader.biWidth, std::abs(info->bmiHeader.biHeight), bpp,
                                           info->bmiHeader.biHeight > 0, rows, palette.data(), colours);
    return AsBrush(o);
}

// Styles other than PS_NULL are stored as solid. PenOf draws a width of 0 or 1 as a one-pixel line
// and a greater one as a geometric line.
HPEN WINAPI CreatePen(int style, int width, COLORREF colour) {
    auto o = std::make_shared<GdiObject>();
    o->kind = GdiObject::Kind::Pen;
    o->penStyle = style == PS_NULL ? PS_NULL : PS_SOLID;
    o->penWidth = width;
    o->colour = colour & 0xFFFFFF;
    return reinterpret_cast<HPEN>(InsertObject(o));
}

HFONT WINAPI CreateFontIndirectW(const LOGFONTW* font) {
    if (font == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto o = std::make_shared<GdiObject>();
    o->kind = GdiObject::Kind::Font;
    o->logfont = *font;
    // Opened here rather than at first use, so that a font that cannot be had fails the creation
    // and no handle is made.
    o->font = Font::Open(*font);
    if (!o->font) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HFONT>(InsertObject(o));
}

HRGN WINAPI CreateRectRgn(int left, int top, int right, int bottom) {
    auto o = std::make_shared<GdiObject>();
    o->kind = GdiObject::Kind::Region;
    // The corners may come in any order. An empty rectangle still yields a valid handle, to a
    // region without rectangles.
    const RECTL r = gdi::Ordered({left, top, right, bottom});
    if (!gdi::Empty(r)) o->rects.push_back(r);
    return reinterpret_cast<HRGN>(InsertObject(o));
}

HBITMAP WINAPI CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD) {
    if (info == nullptr || usage != DIB_RGB_COLORS || info->bmiHeader.biWidth <= 0 || info->bmiHeader.biHeight == 0 ||
        (info->bmiHeader.biBitCount != 1 && info->bmiHeader.biBitCount != 8 && info->bmiHeader.biBitCount != 24 &&
         info->bmiHeader.biBitCount != 32)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const int bpp = info->bmiHeader.biBitCount;
    const ULONG colours = bpp <= 8 ? (info->bmiHeader.biClrUsed != 0 ? info->bmiHeader.biClrUsed : 1u << bpp) : 0;
    std::vector<ULONG> palette(colours);
    for (ULONG i = 0; i < colours; ++i) {
        const RGBQUAD& q = info->bmiColors[i];
        palette[i] = ULONG{q.rgbRed} | ULONG{q.rgbGreen} << 8 | ULONG{q.rgbBlue} << 16;
    }
    auto o = std::make_shared<GdiObject>();
    o->kind = GdiObject::Kind::Bitmap;
    // The pixel buffer can be large; running out of memory becomes an error code here, so that
    // exception does not leave a C function.
    try {
        o->picture = std::make_shared<Picture>(info->bmiHeader.biWidth, std::abs(info->bmiHeader.biHeight), bpp,
                                               info->bmiHeader.biHeight > 0, nullptr, palette.data(), colours);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (o->picture->so == nullptr) return nullptr;
    // The caller writes straight into the rows the surface reads, so no later call is needed to
    // hand the pixels over. The pointer is good only while the picture lives, that is while the
    // table, a DC or another owner holds it.
    if (bits != nullptr) *bits = o->picture->bits.data();
    return reinterpret_cast<HBITMAP>(InsertObject(o));
}

// Each index is made once and keeps its handle. This lock is held while InsertObject takes the
// table's mutex, so code holding the table's mutex must not call in here.
HGDIOBJ WINAPI GetStockObject(int index) {
    static std::mutex m;
    static std::map<int, HGDIOBJ> made;
    std::lock_guard lock(m);
    auto it = made.find(index);
    if (it != made.end()) return it->second;
    ObjectPtr o = MakeStockObject(index);
    if (!o) return nullptr;
    HGDIOBJ h = InsertObject(o);
    made.emplace(index, h);
    return h;
}

// Puts the object in the DC's slot for its kind and returns the handle of the one it replaces. A
// region has no slot: it becomes the clip, and the answer is a region type, not a handle.
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ object) {
    DcPtr dc = FindDc(hdc);
    ObjectPtr o = FindObject(object);
    if (!dc || !o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ObjectPtr* slot = nullptr;
    switch (o->kind) {
    case GdiObject::Kind::Brush: slot = &dc->brush; break;
    case GdiObject::Kind::Pen: slot = &dc->pen; break;
    case GdiObject::Kind::Font: slot = &dc->font; break;
    case GdiObject::Kind::Bitmap:
        // Only a memory DC takes a bitmap; a printer DC draws on its device's surface.
        if (dc->device) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        slot = &dc->bitmap;
        break;
    case GdiObject::Kind::Region: {
        SelectClipRgn(hdc, reinterpret_cast<HRGN>(object));
        return reinterpret_cast<HGDIOBJ>(SIMPLEREGION);
    }
    }
    // The previous object's handle: look it up by identity.
    HGDIOBJ previous = nullptr;
    {
        // The DC holds references, not handles, so the table is searched for the same object. The
        // lock ends with this block because InsertObject below takes the same mutex, which is not
        // recursive.
        Objects& t = TheObjects();
        std::lock_guard lock(t.mutex);
        for (const auto& [id, obj] : t.table)
            if (obj == *slot) {
                previous = reinterpret_cast<HGDIOBJ>(id);
                break;
            }
    }
    // A DC's default object (its default font) gets a handle of its own, so
    // that selecting the answer back restores it.
    if (previous == nullptr && *slot != nullptr) previous = InsertObject(*slot);
    *slot = o;
    // If nothing was selected before, the new object's own handle is returned, which leaves null
    // to mean failure.
    return previous != nullptr ? previous : object;
}

// Drops the table's reference. If that was the last one, the object is destroyed while the table
// is locked, so its destructor must not use the table.
BOOL WINAPI DeleteObject(HGDIOBJ object) {
    Objects& o = TheObjects();
    std::lock_guard lock(o.mutex);
    auto it = o.table.find(reinterpret_cast<std::uintptr_t>(object));
    if (it == o.table.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Reports success but keeps the object, because GetStockObject goes on handing out the same
    // handle.
    if (it->second->stock) return TRUE;
    // A DC that selected it keeps it alive until it selects another.
    o.table.erase(it);
    return TRUE;
}

}  // extern "C"
