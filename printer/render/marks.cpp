/*
 * Draws the watermark text and overlay picture of a page on a white work surface and ANDs the
 * result onto the current band. The drawing calls work in page coordinates on the overlay context
 * and gather the rectangle they may have inked, which limits the final blit. A key of everything
 * the drawing depends on is kept with the surface, so a band with an equal key reuses the pixels.
 * The overlay file is checked in full when loaded and parsed again at each draw, while the
 * watermark font stays in the record until its description changes or it is freed.
 */
#include "marks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "win/codepage.h"
#include "win/files.h"
#include "win/handles.h"

namespace render {

namespace {

constexpr size_t kFileHeader = 14;
// Both halves, for foreground and background, are raster operation 0x88, destination AND source,
// so the result does not depend on a mask. White source bits are ones and leave the band as it is.
constexpr ROP4 kAndRop = 0x8888;
constexpr double kMaxOverlaySide = 65536;  // dots; more than any page at 1200 dpi

// Copied byte by byte because fields of the file header, such as those at offsets 2 and 10, are
// not aligned for a direct DWORD read.
DWORD Dword(const BYTE* p) {
    DWORD v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}
WORD Word16(const BYTE* p) {
    WORD v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

HDC ContextOf(const DeviceRecord& r) { return static_cast<HDC>(r.overlayContext); }

// Grows `into` (empty when its right is not past its left) to hold `r`.
void Include(RECT* into, const RECT& r) {
    // An empty rectangle adds nothing; merging its corners would stretch the box towards a place
    // where nothing was drawn.
    if (r.right <= r.left || r.bottom <= r.top) return;
    if (into->right <= into->left || into->bottom <= into->top) {
        *into = r;
        return;
    }
    *into = {std::min(into->left, r.left), std::min(into->top, r.top), std::max(into->right, r.right),
             std::max(into->bottom, r.bottom)};
}

// The page area a run of extent `size` turned by e tenths of a degree about
// its top-left corner `at` can ink: its turned cell, widened by half a cell
// height each way for glyphs that reach past it, within the page.
RECT TurnedBox(int e, POINT at, SIZE size, const RECT& page) {
    // 1800 tenths of a degree make pi. Positive angles turn counter-clockwise while y grows
    // downwards, hence the minus signs on s in the y values. With e = 900 the corners span 0 to cy
    // across and -cx to 0 down, so the text runs upwards from its corner.
    const double a = e * 3.14159265358979 / 1800.0, c = std::cos(a), s = std::sin(a);
    const double xs[4] = {0.0, size.cx * c, size.cy * s, size.cx * c + size.cy * s};
    const double ys[4] = {0.0, -size.cx * s, size.cy * c, -size.cx * s + size.cy * c};
    double left = xs[0], right = xs[0], top = ys[0], bottom = ys[0];
    for (int i = 1; i < 4; ++i) {
        left = std::min(left, xs[i]);
        right = std::max(right, xs[i]);
        top = std::min(top, ys[i]);
        bottom = std::max(bottom, ys[i]);
    }
    const double pad = size.cy / 2.0 + 2;
    return {std::max<LONG>(page.left, static_cast<LONG>(std::floor(at.x + left - pad))),
            std::max<LONG>(page.top, static_cast<LONG>(std::floor(at.y + top - pad))),
            std::min<LONG>(page.right, static_cast<LONG>(std::ceil(at.x + right + pad))),
            std::min<LONG>(page.bottom, static_cast<LONG>(std::ceil(at.y + bottom + pad)))};
}

// Compares the whole face array, including what follows the terminator. A difference there only
// costs a new font, never a wrong one.
bool SameLogFont(const LOGFONTW& a, const LOGFONTW& b) {
    return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfEscapement == b.lfEscapement &&
           a.lfOrientation == b.lfOrientation && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
           a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet &&
           a.lfOutPrecision == b.lfOutPrecision && a.lfClipPrecision == b.lfClipPrecision &&
           a.lfQuality == b.lfQuality && a.lfPitchAndFamily == b.lfPitchAndFamily &&
           std::equal(std::begin(a.lfFaceName), std::end(a.lfFaceName), std::begin(b.lfFaceName));
}

// Counts at most width - 1 characters, so an array without a terminator is not read past its end:
// a width of 32 gives at most 31.
size_t TextLength(const WCHAR* text, size_t width) {
    size_t n = 0;
    while (n + 1 < width && text[n] != 0) ++n;
    return n;
}

}  // namespace

bool MarkThisPage(const DeviceRecord& r, LONG markPages) {
    DWORD p = r.pagesStarted;
    // A poster's tiles are one engine page.
    const DWORD tiles = r.posterTiles * r.posterTiles;
    // posterTiles counts the tiles along one side. With 2 there are 4 tiles, so started pages 1 to
    // 4 count as page 1 and page 5 as page 2. Zero, meaning no page started, stays zero.
    if (tiles > 1 && p > 0) p = (p - 1) / tiles + 1;
    if (markPages == 0) return p > 1;
    if (markPages == 2) return p == 1;
    // Values other than 0 and 2 mark every page.
    return true;
}

namespace {

// The key of the marks a band gets: everything their drawing depends on
// besides the device's fixed halftone. Valid only while the overlay context
// clips to at most one rectangle, which its box then describes exactly.
DeviceRecord::MarksOnWork MarksKey(const DeviceRecord& r, bool watermark, bool overlay) {
    DeviceRecord::MarksOnWork k;
    HDC context = ContextOf(r);
    k.watermark = watermark;
    k.overlay = overlay;
    k.bandX = r.bandOriginX;
    k.bandY = r.bandOriginY;
    k.pageWidth = GetDeviceCaps(context, HORZRES);
    k.pageHeight = GetDeviceCaps(context, VERTRES);
    RECT clip{};
    POINT brushOrigin{};
    k.clipKind = GetClipBox(context, &clip);
    // A complex region or a failed call leaves the key invalid, which forces a redraw: two
    // different complex clips could share one box.
    k.valid = (k.clipKind == NULLREGION || k.clipKind == SIMPLEREGION) && GetBrushOrgEx(context, &brushOrigin);
    k.clip = {clip.left, clip.top, clip.right, clip.bottom};
    k.brushOrigin = {brushOrigin.x, brushOrigin.y};
    k.context = r.overlayContext;
    k.overlayBitmap = r.overlayBitmap;
    k.overlayScale = r.overlayScale;
    k.yDpi = r.reportedYDpi;
    // Copied only when the watermark is drawn, so that changing an unused watermark does not force
    // the overlay to be drawn again.
    if (watermark) k.watermarkRecord = r.watermark;
    return k;
}

// Every input stored by MarksKey must be compared here, or a band would take over stale marks. The
// drawn rectangle is left out because it is a result of the drawing, not an input.
bool SameMarks(const DeviceRecord::MarksOnWork& a, const DeviceRecord::MarksOnWork& b) {
    return a.valid && b.valid && a.watermark == b.watermark && a.overlay == b.overlay && a.bandX == b.bandX &&
           a.bandY == b.bandY && a.pageWidth == b.pageWidth && a.pageHeight == b.pageHeight &&
           a.clipKind == b.clipKind && std::memcmp(&a.clip, &b.clip, sizeof a.clip) == 0 &&
           a.brushOrigin.x == b.brushOrigin.x && a.brushOrigin.y == b.brushOrigin.y && a.context == b.context &&
           a.overlayBitmap == b.overlayBitmap && a.overlayScale == b.overlayScale && a.yDpi == b.yDpi &&
           std::memcmp(&a.watermarkRecord, &b.watermarkRecord, sizeof a.watermarkRecord) == 0;
}

}  // namespace

void DrawMarksIntoBand(DeviceRecord* r) {
    if (r->workSurface == nullptr || r->bandSurface == nullptr) return;
    const bool watermark = (r->flags & kFlagWatermark) && MarkThisPage(*r, r->watermarkPages);
    const bool overlay = r->overlayPath[0] != 0 && r->overlayBitmap != nullptr && MarkThisPage(*r, r->overlayPages);
    // A page without its mark keeps the band as it is: the white work
    // surface would change nothing.
    if (!watermark && !overlay) return;
    SURFOBJ* work = r->workSurface;
    // The work surface is drawn on only here, so it still holds the marks of
    // the last band drawn; a band with the same key (every page of a
    // one-band job after the first) takes them as they are.
    DeviceRecord::MarksOnWork key = MarksKey(*r, watermark, overlay);
    RECT drawn{0, 0, 0, 0};
    if (SameMarks(key, r->marksOnWork)) {
        const RECTL& kept = r->marksOnWork.drawn;
        drawn = {kept.left, kept.top, kept.right, kept.bottom};
    } else {
        // The old key stops counting before the surface is overwritten; the new one is stored only
        // after both marks are done.
        r->marksOnWork.valid = false;
        r->drawingOnWork = 1;
        // All ones is white, the neutral value for the AND below. It also removes the marks of the
        // previous band.
        if (work->pvBits != nullptr) std::memset(work->pvBits, 0xFF, work->cjBits);
        if (watermark) DrawWatermarkText(r, &drawn);
        // Comes after the text because the picture is copied opaquely: where the two overlap, the
        // picture covers the watermark.
        if (overlay) DrawOverlayBitmap(*r, ContextOf(*r), r->overlayBitmap, static_cast<LONG>(r->overlayScale), &drawn);
        r->drawingOnWork = 0;
        // Kept in page coordinates, so that a later band with the same key can limit its blit
        // without drawing.
        key.drawn = {drawn.left, drawn.top, drawn.right, drawn.bottom};
        r->marksOnWork = key;
    }
    // Only the part of the band the mark can reach changes: the rest of the
    // work surface is white.
    const LONG ox = r->bandOriginX, oy = r->bandOriginY;
    RECTL part{std::max<LONG>(drawn.left - ox, 0), std::max<LONG>(drawn.top - oy, 0),
               std::min(drawn.right - ox, std::min(work->sizlBitmap.cx, r->bandSurface->sizlBitmap.cx)),
               std::min(drawn.bottom - oy, std::min(work->sizlBitmap.cy, r->bandSurface->sizlBitmap.cy))};
    if (part.left >= part.right || part.top >= part.bottom) return;
    POINTL from{part.left, part.top};
    EngBitBlt(r->bandSurface, work, nullptr, nullptr, nullptr, &part, &from, nullptr, nullptr, nullptr, kAndRop);
}

// ---- overlay ----

std::optional<OverlayFile> ParseOverlayFile(const BYTE* file, size_t size) {
    // At least 18 bytes are needed to read the header's own size field. 0x4D42 is the letters BM
    // read as a little-endian word, and the size stored in the file must match exactly, which
    // rejects truncated files.
    if (file == nullptr || size < kFileHeader + 4 || Word16(file) != 0x4D42 || Dword(file + 2) != size) return {};
    const BYTE* head = file + kFileHeader;
    const size_t headerSize = Dword(head);
    // The sizes of the core, info, version 4 and version 5 bitmap headers; the fields read below
    // lie at the same offsets in the last three.
    if (headerSize != 12 && headerSize != 40 && headerSize != 108 && headerSize != 124) return {};
    if (kFileHeader + headerSize > size) return {};
    OverlayFile f;
    f.info = reinterpret_cast<const BITMAPINFO*>(head);
    unsigned bpp = 0;
    size_t tableEntry = 4, tableCount = 0, masks = 0;
    // The core header has 16-bit dimensions, three-byte colour entries and neither a compression
    // nor a colour count field.
    if (headerSize == 12) {
        f.width = Word16(head + 4);
        f.height = Word16(head + 6);
        bpp = Word16(head + 10);
        tableEntry = 3;
        if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) return {};
        if (bpp <= 8) tableCount = size_t{1} << bpp;
    } else {
        const LONG w = static_cast<LONG>(Dword(head + 4)), h = static_cast<LONG>(Dword(head + 8));
        // The lowest LONG has no positive counterpart, so negating it below would overflow.
        if (h == std::numeric_limits<LONG>::min()) return {};
        f.width = w;
        // A negative height marks a picture stored top row first. Only the size is needed here;
        // the drawing call reads the order from the header itself.
        f.height = h < 0 ? -h : h;
        bpp = Word16(head + 14);
        const DWORD compression = Dword(head + 16);
        const DWORD used = Dword(head + 32);
        f.xPelsPerMeter = static_cast<LONG>(Dword(head + 24));
        if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return {};
        if (compression == BI_BITFIELDS) {
            if (bpp != 32) return {};
            // The three colour masks follow a 40-byte header as 12 extra bytes; the longer headers
            // hold them inside.
            if (headerSize == 40) masks = 12;
        } else if (compression != BI_RGB) {
            return {};
        }
        if (bpp <= 8) {
            const size_t full = size_t{1} << bpp;
            // A count of 0, or one not below the full table, means the full table. An 8-bit
            // picture with 16 colours used needs 16 entries, or 64 bytes.
            tableCount = used != 0 && used < full ? used : full;
        }
    }
    if (headerSize == 12) f.xPelsPerMeter = 0;
    if (f.width < 1 || f.height < 1) return {};
    // Colour table (or masks) and pixel array inside the file.
    const unsigned long long tableEnd = kFileHeader + headerSize + masks + tableEntry * tableCount;
    if (tableEnd > size) return {};
    const unsigned long long offset = Dword(file + 10);
    // Rows are padded to four bytes: 10 pixels at 24 bits are 240 bits, giving 32 bytes. In 64
    // bits even the largest width and height at 32 bits per pixel do not overflow the product.
    const unsigned long long stride = (static_cast<unsigned long long>(f.width) * bpp + 31) / 32 * 4;
    const unsigned long long pixels = stride * static_cast<unsigned long long>(f.height);
    // The offset is checked against the size first, so that size - offset cannot wrap below zero.
    if (offset < kFileHeader + headerSize || offset > size || pixels > size - offset) return {};
    // Points into the caller's buffer, as info does, so the result is usable only while that
    // buffer stays in place.
    f.bits = file + offset;
    return f;
}

// The caller owns the returned block. Each failure, from opening to parsing, ends in null with the
// file closed and the block freed.
HGLOBAL LoadOverlayBitmap(LPCWSTR path) {
    if (path == nullptr || path[0] == 0) return nullptr;
    const std::string name = plat::WideToAnsi(std::u16string_view(path, TextLength(path, 260)));
    HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || file == nullptr) return nullptr;
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    HGLOBAL block = nullptr;
    // Empty files and those of 4 GB or more get no block, since the size must fit one DWORD.
    if (size != INVALID_FILE_SIZE && high == 0 && size > 0) block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    bool sound = false;
    if (block != nullptr) {
        BYTE* bytes = static_cast<BYTE*>(GlobalLock(block));
        DWORD read = 0;
        // A short read counts as failure, so the parser sees only bytes that came from the file.
        sound = bytes != nullptr && ReadFile(file, bytes, size, &read, nullptr) && read == size &&
                ParseOverlayFile(bytes, size).has_value();
        if (bytes != nullptr) GlobalUnlock(block);
    }
    CloseHandle(file);
    if (!sound && block != nullptr) {
        GlobalFree(block);
        block = nullptr;
    }
    return block;
}

void FreeOverlayBitmap(DeviceRecord* r) {
    // A later block may come back under the same handle.
    r->marksOnWork.valid = false;
    // The handle is cleared as it is freed, so a second call frees nothing.
    if (r->overlayBitmap != nullptr) GlobalFree(std::exchange(r->overlayBitmap, nullptr));
}

RECT OverlayPlacement(const OverlayFile& f, LONG W, LONG H, LONG scale, LONG yDpi) {
    LONG tw = W, th = H;
    // A scale of -1 keeps the page's own width and height, whatever the picture's proportions.
    if (scale != -1) {
        // The picture's resolution as a real number: a whole number would
        // make 1 to 39 pixels per metre 0 dpi and 300 dpi 299.
        double dpi = f.xPelsPerMeter * 2.54 / 100.0;
        if (dpi < 1.0) dpi = 72.0;
        // At 300 dpi in the file, 50 percent and 600 dpi reported, the factor is 50 * 600 / 30000
        // = 1, so 600 pixels become 600 dots. The vertical resolution serves both directions,
        // which keeps the proportions.
        const double factor = static_cast<double>(scale) * yDpi / (dpi * 100.0);
        // Tested as real numbers before the conversion to LONG, which a huge value would overflow.
        // A negative scale other than -1 gives negative sizes and is refused too.
        const double w = f.width * factor, h = f.height * factor;
        // A picture that would cover more than any page is left out.
        if (!(w >= 0 && h >= 0 && w <= kMaxOverlaySide && h <= kMaxOverlaySide)) return {0, 0, 0, 0};
        tw = static_cast<LONG>(std::lround(w));
        th = static_cast<LONG>(std::lround(h));
    }
    // Negative when the picture is larger than the page: 6000 dots on a page of 5000 start at -500
    // and lose 500 on each side.
    const LONG x = (W - tw) / 2, y = (H - th) / 2;
    return {x, y, x + tw, y + th};
}

BOOL DrawOverlayOn(HDC context, const OverlayFile& file, LONG scale, LONG yDpi, RECT* drawn) {
    const LONG W = GetDeviceCaps(context, HORZRES), H = GetDeviceCaps(context, VERTRES);
    const RECT at = OverlayPlacement(file, W, H, scale, yDpi);
    if (at.right <= at.left || at.bottom <= at.top) return FALSE;
    // Recorded before the drawing and even if it fails; a box that is too large only makes the
    // later blit cover some white.
    if (drawn != nullptr) Include(drawn, at);
    HGDIOBJ brush = SelectObject(context, GetStockObject(WHITE_BRUSH));
    const int mode = SetStretchBltMode(context, HALFTONE);
    POINT origin{0, 0};
    // Windows requires the brush origin to be set after choosing HALFTONE, or the pattern may be
    // misaligned. The previous origin is saved for the restore below.
    SetBrushOrgEx(context, 0, 0, &origin);
    // The result is a count of scan lines, so zero means failure.
    const BOOL ok = StretchDIBits(context, at.left, at.top, at.right - at.left, at.bottom - at.top, 0, 0, file.width,
                                  file.height, file.bits, file.info, DIB_RGB_COLORS, SRCCOPY) != 0;
    SetBrushOrgEx(context, origin.x, origin.y, nullptr);
    if (mode != 0) SetStretchBltMode(context, mode);
    if (brush != nullptr) SelectObject(context, brush);
    return ok;
}

BOOL DrawOverlayBitmap(const DeviceRecord& r, HDC context, HGLOBAL bitmap, LONG scale, RECT* drawn) {
    if (bitmap == nullptr) return FALSE;
    // The lock must last through parsing and drawing, because the parsed file holds pointers into
    // the block.
    const BYTE* bytes = static_cast<const BYTE*>(GlobalLock(bitmap));
    if (bytes == nullptr) return FALSE;
    const auto file = ParseOverlayFile(bytes, GlobalSize(bitmap));
    const BOOL ok = file && DrawOverlayOn(context, *file, scale, static_cast<LONG>(r.reportedYDpi), drawn);
    GlobalUnlock(bitmap);
    return ok;
}

// ---- watermark ----

BOOL DrawWatermarkOn(HDC context, const WATERMARK_RECORD& mark, HDC fontContext, RECT* drawn,
                     DeviceRecord::WatermarkFont* keep) {
    if (fontContext == nullptr) fontContext = context;
    const LONG W = GetDeviceCaps(context, HORZRES), H = GetDeviceCaps(context, VERTRES);
    if (W <= 0 || H <= 0) return FALSE;
    const int e = WatermarkEscapement(mark.Angle);
    WCHAR face[34] = {};
    // At most 33 characters go into the zeroed array of 34, so the name ends with a zero even if
    // the record's does not.
    std::copy_n(mark.FaceName, TextLength(mark.FaceName, 34), face);
    LOGFONTW description;
    if (!WatermarkLogFont(fontContext, face, static_cast<LONG>(mark.PointSize) * 10, 0, mark.Style, e, &description))
        return FALSE;
    HFONT font = nullptr;
    // Reusing the font avoids creating one for each band that has to be drawn.
    if (keep != nullptr && keep->font != nullptr && SameLogFont(keep->logfont, description)) {
        font = static_cast<HFONT>(keep->font);
    } else {
        font = CreateFontIndirectW(&description);
        if (font == nullptr) return FALSE;
        if (keep != nullptr) {
            // The old font goes only after the new one exists, so a failed creation leaves the
            // kept font and its description matching.
            if (keep->font != nullptr) DeleteObject(static_cast<HFONT>(keep->font));
            keep->font = font;
            keep->logfont = description;
        }
    }
    const BYTE g = WatermarkGrey(mark.Density);
    const COLORREF colour = SetTextColor(context, RGB(g, g, g));
    const int bkMode = SetBkMode(context, TRANSPARENT);
    // With this alignment the text position is the top-left corner of the cell, the point about
    // which TurnedBox turns it.
    const UINT align = SetTextAlign(context, TA_LEFT | TA_TOP);
    HGDIOBJ previous = SelectObject(context, font);
    const UINT length = static_cast<UINT>(TextLength(mark.Text, 32));
    SIZE extent{};
    // Measures the text as if it were horizontal, whatever the font's escapement, so the turn is
    // applied afterwards. The font must already be selected.
    BOOL ok = GetTextExtentPointW(context, mark.Text, static_cast<int>(length), &extent);
    if (ok) {
        const POINT at = WatermarkOrigin(e, extent.cx, extent.cy, W, H);
        const RECT page{0, 0, W, H};
        if (drawn != nullptr) Include(drawn, TurnedBox(e, at, extent, page));
        // The clip rectangle keeps glyphs within the page, as TurnedBox assumes when it cuts its
        // box to the page.
        ok = ExtTextOutW(context, at.x + page.left, at.y + page.top, ETO_CLIPPED, &page, mark.Text, length, nullptr);
    }
    SetTextColor(context, colour);
    if (bkMode != 0) SetBkMode(context, bkMode);
    SetTextAlign(context, align);
    // Deselected before any deletion, since a font still selected into a context must not be
    // deleted. This matters for a kept font too, as a later call may replace it.
    if (previous != nullptr) SelectObject(context, previous);
    if (keep == nullptr) DeleteObject(font);
    return ok;
}

BOOL DrawWatermarkText(DeviceRecord* r, RECT* drawn) {
    return DrawWatermarkOn(ContextOf(*r), r->watermark, nullptr, drawn, &r->watermarkFont);
}

// Does nothing harmful when called twice: the handle is cleared along with its description, and
// the next watermark creates a new font.
void FreeWatermarkFont(DeviceRecord* r) {
    if (r->watermarkFont.font != nullptr) DeleteObject(static_cast<HFONT>(std::exchange(r->watermarkFont.font, nullptr)));
    r->watermarkFont.logfont = {};
}

}  // namespace render
