// The drawing calls of device contexts. Each takes the DC's state when it
// is made (brush, pen, origin, mix, clip) and becomes one command in page
// coordinates that reaches the driver's hook (or, on a memory DC, the
// engine) with its rectangles moved to the band and its clip cut to it.
// Brush and halftone origins stay in page coordinates.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "gdi_dc_internal.h"
#include "gdi_raster.h"
#include "win/codepage.h"
#include "win/error.h"

namespace plat::dc {

namespace {

using BitBltFn = BOOL(WINAPI*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*,
                               POINTL*, ROP4);
using StretchBltFn = BOOL(WINAPI*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*,
                                   RECTL*, POINTL*, ULONG);
using LineToFn = BOOL(WINAPI*)(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, LONG, LONG, LONG, LONG, RECTL*, MIX);
using TextOutFn = BOOL(WINAPI*)(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*,
                                MIX);

// Turns page coordinates into band coordinates: on a band at (0,1000) a top of 1200 becomes 200.
RECTL Moved(const RECTL& r, const Band& b) { return {r.left - b.ox, r.top - b.oy, r.right - b.ox, r.bottom - b.oy}; }

// A band without a driver belongs to a memory DC and goes to the engine. With a driver only its
// own hook is called, and the engine is not used in its place when the hook is missing.
void BitBltOn(const Band& b, SURFOBJ* src, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* rect, POINTL* sp, BRUSHOBJ* brush,
              POINTL* org, ROP4 rop) {
    if (b.driver != nullptr) {
        if (auto fn = b.driver->Get<BitBltFn>(INDEX_DrvBitBlt)) fn(b.so, src, nullptr, clip, xlate, rect, sp, nullptr, brush, org, rop);
        return;
    }
    EngBitBlt(b.so, src, nullptr, clip, xlate, rect, sp, nullptr, brush, org, rop);
}

}  // namespace

// The picture of a memory DC, copied so that a journal keeps it as it was.
std::shared_ptr<Picture> CopyOf(const Picture& p) {
    // The sign of lDelta is the row order of a surface, so it is passed on to keep the copy the
    // same way up as its bits.
    return std::make_shared<Picture>(p.width, p.height, p.bpp, p.so->lDelta < 0, p.bits.data(),
                                     p.palette.empty() ? nullptr : p.palette.data(), static_cast<ULONG>(p.palette.size()));
}

// Takes a snapshot of a memory DC as the source of a blit. Later drawing on that DC cannot change
// a journaled command, and copying a DC onto itself reads the pixels from before the call. Printer
// DCs and DCs without a bitmap are refused.
std::shared_ptr<Picture> SourceOf(HDC source) {
    DcPtr s = FindDc(source);
    if (!s || s->device || !s->bitmap || !s->bitmap->picture) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return CopyOf(*s->bitmap->picture);
}

namespace {

// Fills a rectangle by a raster operation that needs no source, for PatBlt and FillRect. Corners
// may come in any order; an empty rectangle succeeds without drawing.
bool PatBltWith(Dc& dc, const RECTL& rect, BYTE rop, const GdiObject* brushObject) {
    const RECTL r = gdi::Ordered(rect);
    if (gdi::Empty(r)) return true;
    // The brush is resolved now, not when the band is drawn, so the command keeps the brush and
    // colours of the moment of the call.
    auto brush = gdi::UsesPattern(rop) ? BrushFor(dc, brushObject) : nullptr;
    if (gdi::UsesPattern(rop) && !brush) return true;  // the null brush draws nothing
    const POINTL org{dc.brushOrg.x, dc.brushOrg.y};
    // All is captured by value, as the command can outlive this call and run once per band. The
    // entries take writable pointers, so the rectangle and origin are copied afresh in each run.
    return Run(dc, [=, clip = dc.clip](const Band& b) {
        auto c = ClipFor(clip, b);
        if (!c) return;
        RECTL moved = Moved(r, b);
        POINTL o = org;
        // A ROP4 holds one ROP3 for the foreground and one for the background of a mask.
        // Multiplying by 0x101 puts the same one in both, 0xF0 becoming 0xF0F0, so no mask is
        // needed.
        BitBltOn(b, nullptr, c->clip, nullptr, &moved, nullptr, brush.get(), &o, static_cast<ROP4>(rop) * 0x101);
    });
}

// Common end of BitBlt, StretchBlt and StretchDIBits. The picture is shared with the command,
// which keeps it alive in the journal. Rectangles are not put in order here, because a right edge
// left of the left one asks for a mirrored image.
bool StretchPicture(Dc& dc, std::shared_ptr<Picture> picture, const RECTL& target, const RECTL& source, DWORD rop) {
    const BYTE rop3 = static_cast<BYTE>(rop >> 16);
    const ULONG mode = static_cast<ULONG>(dc.stretchMode);
    const POINTL org{dc.brushOrg.x, dc.brushOrg.y};
    const bool sameSize = target.right - target.left == source.right - source.left &&
                          target.bottom - target.top == source.bottom - source.top;
    // The stretch entry is called without a raster operation and can only copy, so any operation
    // but 0xCC (source copy) needs equal sizes and the plain blit below.
    if (rop3 != 0xCC && !sameSize) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    auto brush = gdi::UsesPattern(rop3) ? BrushFor(dc, dc.brush.get()) : nullptr;
    return Run(dc, [=, clip = dc.clip](const Band& b) {
        auto c = ClipFor(clip, b);
        if (!c) return;
        RECTL to = Moved(target, b), from = source;
        POINTL o = org;
        // The plain blit serves the other raster operations, and copies of 1-bit pictures that are
        // neither scaled, mirrored nor halftoned. All other copies use the stretch entry even at
        // equal size, since it is the one that receives the stretch mode.
        if (rop3 != 0xCC || (sameSize && target.left <= target.right && target.top <= target.bottom &&
                             mode != HALFTONE && picture->bpp == 1)) {
            POINTL sp{source.left, source.top};
            BitBltOn(b, picture->so, c->clip, picture->xlate, &to, &sp, brush.get(), &o, static_cast<ROP4>(rop3) * 0x101);
            return;
        }
        if (b.driver != nullptr) {
            if (auto fn = b.driver->Get<StretchBltFn>(INDEX_DrvStretchBlt))
                fn(b.so, picture->so, nullptr, c->clip, picture->xlate, nullptr, &o, &to, &from, nullptr, mode);
            return;
        }
        EngStretchBlt(b.so, picture->so, nullptr, c->clip, picture->xlate, nullptr, &o, &to, &from, nullptr, mode);
    });
}

// Glyphs laid out in page coordinates. The positions refer to bitmaps owned by the Font, so a run
// may be used only while its font is held.
struct TextRun {
    std::vector<GLYPHPOS> glyphs;
    LONG advance = 0;
};

// Glyph positions along the font's baseline from its origin (x, y); the
// advance is measured along the baseline.
TextRun Layout(Font& font, LPCWSTR text, UINT count, const INT* dx, LONG x, LONG y) {
    TextRun run;
    LONG pen = 0;
    const double c = font.cosine(), s = font.sine();
    for (UINT i = 0; i < count; ++i) {
        char32_t ch = text[i];
        // Surrogate pairs form one character.
        if (ch >= 0xD800 && ch < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A half without its
            // partner is looked up as it stands.
            ch = 0x10000 + ((ch - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        Glyph* g = font.GlyphOf(ch);
        // Each position is rounded from the total advance, so rounding errors do not add up along
        // turned text. Page y grows downwards, hence the minus: at 90 degrees an advance of 100
        // puts the glyph at (x, y - 100).
        const POINTL at{x + static_cast<LONG>(std::lround(pen * c)), y - static_cast<LONG>(std::lround(pen * s))};
        run.glyphs.push_back({static_cast<ULONG>(ch), g->bits(), at});
        pen += dx != nullptr ? dx[i] : g->advance;
    }
    run.advance = pen;
    return run;
}

}  // namespace

}  // namespace plat::dc

using namespace plat;
using namespace plat::dc;

extern "C" {

BOOL WINAPI PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
    DcPtr dc = FindDc(hdc);
    if (!dc) return FALSE;
    const BYTE rop3 = static_cast<BYTE>(rop >> 16);
    // There is no source here to read from. The operation is the third byte of the code: PATCOPY,
    // 0x00F00021, gives 0xF0.
    if (gdi::UsesSource(rop3)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return PatBltWith(*dc, {x, y, x + width, y + height}, rop3, dc->brush.get()) ? TRUE : FALSE;
}

// Fills with the brush passed in and leaves the selected one alone; 0xF0 copies the pattern
// whatever was there before. A null brush draws nothing and still counts as success.
int WINAPI FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    DcPtr dc = FindDc(hdc);
    ObjectPtr b = FindObject(reinterpret_cast<HGDIOBJ>(brush));
    if (!dc || rect == nullptr || !b || b->kind != GdiObject::Kind::Brush) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return PatBltWith(*dc, {rect->left, rect->top, rect->right, rect->bottom}, 0xF0, b.get()) ? 1 : 0;
}

BOOL WINAPI BitBlt(HDC hdc, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
    DcPtr dc = FindDc(hdc);
    if (!dc) return FALSE;
    const BYTE rop3 = static_cast<BYTE>(rop >> 16);
    // Without use of the source the source handle is not looked at, so it may be null.
    if (!gdi::UsesSource(rop3)) return PatBlt(hdc, x, y, width, height, rop);
    auto picture = SourceOf(source);
    if (!picture) return FALSE;
    return StretchPicture(*dc, picture, {x, y, x + width, y + height}, {sx, sy, sx + width, sy + height}, rop) ? TRUE : FALSE;
}

// Unlike BitBlt, this wants a valid source DC for every raster operation. Differing sizes work
// only with a source copy, as StretchPicture checks.
BOOL WINAPI StretchBlt(HDC hdc, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                       DWORD rop) {
    DcPtr dc = FindDc(hdc);
    if (!dc) return FALSE;
    auto picture = SourceOf(source);
    if (!picture) return FALSE;
    return StretchPicture(*dc, picture, {x, y, x + width, y + height}, {sx, sy, sx + sw, sy + sh}, rop) ? TRUE : FALSE;
}

int WINAPI StretchDIBits(HDC hdc, int x, int y, int width, int height, int sx, int sy, int sw, int sh,
                         const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    DcPtr dc = FindDc(hdc);
    if (!dc || usage != DIB_RGB_COLORS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    bool bottomUp = true;
    // Drawn at once, the picture is gone before StretchDIBits returns: it
    // reads the caller's rows in place. A journaled one keeps its own copy.
    std::shared_ptr<Picture> picture = PictureOfPackedDib(info, bits, &bottomUp, DrawsAtOnce(*dc));
    if (!picture) return 0;
    // A bottom-up DIB counts its source rows from the bottom.
    const LONG top = bottomUp ? picture->height - sy - sh : sy;
    if (!StretchPicture(*dc, picture, {x, y, x + width, y + height}, {sx, top, sx + sw, top + sh}, rop)) return 0;
    return sh;
}

BOOL WINAPI MoveToEx(HDC hdc, int x, int y, POINT* previous) {
    DcPtr dc = FindDc(hdc);
    if (!dc) return FALSE;
    if (previous != nullptr) *previous = dc->pos;
    dc->pos = {x, y};
    return TRUE;
}

// Draws from the current position with the pen's colour and the DC's mix.
BOOL WINAPI LineTo(HDC hdc, int x, int y) {
    DcPtr dc = FindDc(hdc);
    if (!dc) return FALSE;
    // The position moves before anything can return, so a null pen, a line taken by the path or a
    // refused command still leaves it at the new point.
    const POINT from = std::exchange(dc->pos, POINT{x, y});
    if (AddLineToPath(*dc, from, {x, y})) return TRUE;
    const GdiObject* pen = dc->pen.get();
    if (pen != nullptr && pen->penStyle == PS_NULL) return TRUE;
    // Without a selected pen the line is black. The colour is fixed now, so selecting another pen
    // later does not alter a journaled line.
    auto brush = SolidFor(*dc, pen != nullptr ? pen->colour : 0);
    const MIX mix = static_cast<MIX>(dc->rop2);
    return Run(*dc, [=, clip = dc->clip](const Band& b) {
        auto c = ClipFor(clip, b);
        if (!c) return;
        RECTL bounds = Moved(gdi::Ordered({from.x, from.y, x, y}), b);
        const LONG x1 = from.x - b.ox, y1 = from.y - b.oy, x2 = x - b.ox, y2 = y - b.oy;
        if (b.driver != nullptr) {
            if (auto fn = b.driver->Get<LineToFn>(INDEX_DrvLineTo)) fn(b.so, c->clip, brush.get(), x1, y1, x2, y2, &bounds, mix);
            return;
        }
        EngLineTo(b.so, c->clip, brush.get(), x1, y1, x2, y2, &bounds, mix);
    }) ? TRUE : FALSE;
}

// Lays the text out once in page coordinates and issues it as one command together with its
// optional background rectangle. Font, brushes and clip are settled at the time of the call.
BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                        const INT* dx) {
    DcPtr dc = FindDc(hdc);
    if (!dc || (text == nullptr && count != 0)) return FALSE;
    std::shared_ptr<Font> font = FontOf(*dc);
    if (!font) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // The top-left reference point lies the ascent above the (turned) baseline.
    LONG bx = x, by = y;
    // Layout works from the baseline, so a top-left reference is moved by the ascent at right
    // angles to it. With ascent 40, level text goes from (x, y) to (x, y + 40), and text turned 90
    // degrees to (x + 40, y).
    if ((dc->textAlign & TA_BASELINE) != TA_BASELINE) {
        const LONG ascent = font->metrics().ascent;
        bx += static_cast<LONG>(std::lround(ascent * font->sine()));
        by += static_cast<LONG>(std::lround(ascent * font->cosine()));
    }
    auto run = std::make_shared<TextRun>(Layout(*font, text, count, dx, bx, by));
    // Grey text is the device's halftone of its colour, as a grey brush is.
    GdiObject ink;
    ink.colour = dc->textColour;
    auto fg = BrushFor(*dc, &ink);
    if (!fg) return FALSE;
    std::shared_ptr<BRUSHOBJ> opaque;
    std::optional<RECTL> opaqueRect;
    std::optional<RECTL> given;
    if (rect != nullptr) given = gdi::Ordered({rect->left, rect->top, rect->right, rect->bottom});
    if (given && (options & ETO_OPAQUE)) {
        opaque = SolidFor(*dc, dc->bkColour);
        opaqueRect = given;
    }
    // The DC's clip, cut to the rectangle with ETO_CLIPPED.
    const auto clip = [&]() -> std::optional<std::vector<RECTL>> {
        // An unset result still means no limit. Once cut, a list without rectangles hides the text
        // entirely, so the two must not be confused.
        if (!given || !(options & ETO_CLIPPED)) return dc->clip;
        std::vector<RECTL> cut;
        if (!dc->clip) {
            cut.push_back(*given);
        } else {
            for (const RECTL& c : *dc->clip)
                if (RECTL i = gdi::Intersect(c, *given); !gdi::Empty(i)) cut.push_back(i);
        }
        return cut;
    }();
    const POINTL org{dc->brushOrg.x, dc->brushOrg.y};
    return Run(*dc, [=](const Band& b) {
        auto c = ClipFor(clip, b);
        if (!c) return;
        // Positions are shifted in a copy because the shared run must stay in page coordinates for
        // the next band.
        std::vector<GLYPHPOS> glyphs = run->glyphs;
        for (GLYPHPOS& g : glyphs) g.ptl = {g.ptl.x - b.ox, g.ptl.y - b.oy};
        STROBJ str{};
        str.cGlyphs = static_cast<ULONG>(glyphs.size());
        str.pgp = glyphs.data();
        RECTL box = opaqueRect ? Moved(*opaqueRect, b) : RECTL{};
        POINTL o = org;
        (void)font;  // keeps the glyph bitmaps alive
        if (b.driver != nullptr) {
            if (auto fn = b.driver->Get<TextOutFn>(INDEX_DrvTextOut))
                fn(b.so, &str, nullptr, c->clip, nullptr, opaqueRect ? &box : nullptr, fg.get(), opaque.get(), &o, R2_COPYPEN);
            return;
        }
        EngTextOut(b.so, &str, nullptr, c->clip, nullptr, opaqueRect ? &box : nullptr, fg.get(), opaque.get(), &o, R2_COPYPEN);
    }) ? TRUE : FALSE;
}

// Measures with the same Layout that ExtTextOutW draws with, so the two agree when no dx is given.
// The width runs along the baseline, so turning the font does not change how the extent is
// counted.
BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, SIZE* size) {
    DcPtr dc = FindDc(hdc);
    if (!dc || size == nullptr || count < 0 || (text == nullptr && count > 0)) return FALSE;
    std::shared_ptr<Font> font = FontOf(*dc);
    if (!font) return FALSE;
    const TextRun run = Layout(*font, text, static_cast<UINT>(count), nullptr, 0, 0);
    size->cx = run.advance;
    size->cy = font->metrics().ascent + font->metrics().descent;
    return TRUE;
}

BOOL WINAPI GetTextExtentPointW(HDC hdc, LPCWSTR text, int count, SIZE* size) {
    return GetTextExtentPoint32W(hdc, text, count, size);
}

BOOL WINAPI GetTextMetricsW(HDC hdc, TEXTMETRICW* tm) {
    DcPtr dc = FindDc(hdc);
    if (!dc || tm == nullptr) return FALSE;
    std::shared_ptr<Font> font = FontOf(*dc);
    if (!font) return FALSE;
    const FontMetrics& m = font->metrics();
    *tm = {};
    tm->tmAscent = m.ascent;
    tm->tmDescent = m.descent;
    tm->tmHeight = m.ascent + m.descent;
    // The part of the height beyond the requested size: ascent 40, descent 10 and size 42 give 8.
    // It is held at 0 when the font is lower than its size.
    tm->tmInternalLeading = std::max<LONG>(0, tm->tmHeight - font->pixelSize());
    tm->tmAveCharWidth = m.aveWidth;
    tm->tmMaxCharWidth = m.maxWidth;
    // Weights below FW_NORMAL, among them 0 for "don't care", are reported as FW_NORMAL.
    tm->tmWeight = dc->font ? std::max<LONG>(dc->font->logfont.lfWeight, FW_NORMAL) : FW_NORMAL;
    tm->tmItalic = dc->font ? dc->font->logfont.lfItalic : 0;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFFFC;
    tm->tmDefaultChar = 0x25A1;
    tm->tmBreakChar = 0x20;
    tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = dc->device ? static_cast<LONG>(dc->device->gdi.ulLogPixelsX) : 96;
    return TRUE;
}

// Calls back for each face found, or for one face per family when no family is named, until the
// callback answers 0. The last answer is returned, and 1 if there was nothing to report.
int WINAPI EnumFontFamiliesW(HDC hdc, LPCWSTR family, FONTENUMPROCW callback, LPARAM data) {
    DcPtr dc = FindDc(hdc);
    if (!dc || callback == nullptr) return 0;
    const std::string wanted = family != nullptr ? WideToUtf8(std::u16string_view(family)) : std::string();
    const std::vector<FontFamily> faces = ListFontFaces(wanted);
    int answer = 1;
    std::string last;
    for (const FontFamily& f : faces) {
        // Without a family name each family is reported once.
        if (family == nullptr && f.family == last) continue;
        last = f.family;
        LOGFONTW lf{};
        const std::u16string name = Utf8ToWide(f.family);
        // At most 31 units are copied, which leaves the closing zero of the cleared name field in
        // place.
        std::copy_n(name.begin(), std::min<size_t>(name.size(), 31), lf.lfFaceName);
        lf.lfWeight = f.weight;
        lf.lfItalic = f.italic ? 1 : 0;
        lf.lfOutPrecision = 3;
        TEXTMETRICW tm{};
        tm.tmWeight = f.weight;
        tm.tmItalic = lf.lfItalic;
        answer = callback(&lf, &tm, TRUETYPE_FONTTYPE, data);
        if (answer == 0) break;
    }
    return answer;
}

}  // extern "C"

