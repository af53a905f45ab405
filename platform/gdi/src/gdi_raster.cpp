// The engine's 1-bit raster services: bit-block transfer with every rop4,
// copy, paint and cosmetic lines. Rows are worked on whole 32-bit words;
// the first and last word of each row are masked so that pixels outside
// the rectangle keep their value.
#include <algorithm>
#include <cstring>
#include <vector>

#include "gdi_raster.h"
#include "win/error.h"

namespace plat::gdi {

// Rectangles that don't meet give an inverted result, which Empty recognises: x ranges 0..10 and
// 20..30 become left 20, right 10.
RECTL Intersect(const RECTL& a, const RECTL& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

RECTL Ordered(const RECTL& r) {
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

// The view shares the surface's pixels. A null surface gives a null scan0, which ReadPixel answers
// with 0.
View ViewOf(const SURFOBJ* s) {
    View v;
    if (s == nullptr) return v;
    v.scan0 = static_cast<BYTE*>(s->pvScan0);
    v.delta = s->lDelta;
    v.size = s->sizlBitmap;
    v.format = s->iBitmapFormat;
    return v;
}

int BitsPerPixel(ULONG format) {
    switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    // EngBitBlt takes 0 as an unsupported source format.
    default: return 0;
    }
}

// Byte-wise form of LoadWord. With rowBytes 6 and w 1, bytes 4 and 5 fill the top 16 bits and the
// low 16 stay 0.
Word LoadWordAtEdge(const BYTE* row, LONG rowBytes, LONG w) {
    const LONG at = w * 4;
    Word v = 0;
    for (LONG i = 0; i < 4; ++i)
        if (at + i >= 0 && at + i < rowBytes) v |= Word{row[at + i]} << (24 - 8 * i);
    return v;
}

void StoreWordAtEdge(BYTE* row, LONG rowBytes, LONG w, Word value) {
    const LONG at = w * 4;
    for (LONG i = 0; i < 4; ++i)
        if (at + i >= 0 && at + i < rowBytes) row[at + i] = static_cast<BYTE>(value >> (24 - 8 * i));
}

Word Fetch32AtEdge(const BYTE* row, LONG rowBytes, LONG bit) {
    // Division truncates towards zero, so negative positions are rounded down by hand: bit -3
    // gives byte -1 and shift 5.
    const LONG byte = bit >= 0 ? bit / 8 : -((-bit + 7) / 8);
    const int shift = static_cast<int>(bit - byte * 8);
    std::uint64_t v = 0;
    // 32 bits that start up to 7 bits into a byte can touch five bytes, hence the 64-bit
    // accumulator.
    for (LONG i = 0; i < 5; ++i) {
        const LONG at = byte + i;
        v = (v << 8) | (at >= 0 && at < rowBytes ? row[at] : 0);
    }
    // Of the 40 bits gathered, the low 8 - shift are dropped here and the cast drops the top shift
    // bits.
    return static_cast<Word>(v >> (8 - shift));
}

// Ors together one term for each set bit of the code. For 0x88, bits 3 and 7 give (~p & s & d) |
// (p & s & d), which is s & d.
Word Rop3Any(BYTE rop, Word d, Word s, Word p) {
    Word out = 0;
    for (int i = 0; i < 8; ++i) {
        if (!((rop >> i) & 1)) continue;
        out |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return out;
}

// Widens a two-input table, indexed by P<<1 | D, to rop3 by ignoring S. Mix 13 gives r2 = 12,
// whose set bits 2 and 3 both have P = 1, so the result is 0xF0. Since S has no influence, callers
// need no source surface.
BYTE Rop3OfMix(ULONG mix) {
    const ULONG r2 = ((mix & 0xFF) - 1) & 0x0F;
    BYTE rop = 0;
    for (int i = 0; i < 8; ++i) {
        const int p = (i >> 2) & 1, d = i & 1;
        if ((r2 >> (p * 2 + d)) & 1) rop = static_cast<BYTE>(rop | (1 << i));
    }
    return rop;
}

ULONG ReadPixel(const View& v, LONG x, LONG y) {
    // SourceWords relies on this check, as its shifted coordinates may fall outside the bitmap.
    if (v.scan0 == nullptr || x < 0 || y < 0 || x >= v.size.cx || y >= v.size.cy) return 0;
    const BYTE* row = v.Row(y);
    switch (v.format) {
    case BMF_1BPP: return (row[x / 8] >> (7 - x % 8)) & 1;
    // The even pixel is in the high nibble.
    case BMF_4BPP: return (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
    case BMF_8BPP: return row[x];
    // Multi-byte pixels are put together low byte first, whatever the host's byte order.
    case BMF_16BPP: return ULONG{row[2 * x]} | ULONG{row[2 * x + 1]} << 8;
    case BMF_24BPP: return ULONG{row[3 * x]} | ULONG{row[3 * x + 1]} << 8 | ULONG{row[3 * x + 2]} << 16;
    case BMF_32BPP:
        return ULONG{row[4 * x]} | ULONG{row[4 * x + 1]} << 8 | ULONG{row[4 * x + 2]} << 16 |
               ULONG{row[4 * x + 3]} << 24;
    default: return 0;
    }
}

// For up to 8 bits per pixel every possible value is translated once here, so drawing needs only a
// table lookup per pixel. Without a translation, 0 stays 0 and all other values become 1.
MonoXlate::MonoXlate(XLATEOBJ* xlate, ULONG format) : xlate_(xlate), format_(format) {
    const int bpp = BitsPerPixel(format);
    if (bpp >= 1 && bpp <= 8) {
        table_.resize(size_t{1} << bpp);
        for (ULONG i = 0; i < table_.size(); ++i) {
            ULONG idx = xlate != nullptr ? XLATEOBJ_iXlate(xlate, i) : (i == 0 ? 0 : 1);
            table_[i] = static_cast<BYTE>(idx & 1);
        }
        // Even a 1-bit source has two table entries, so both reads are in range.
        index0 = table_[0];
        index1 = table_[1];
    }
}

int MonoXlate::Index(ULONG value) const {
    if (!table_.empty()) return value < table_.size() ? table_[value] : 0;
    // Formats without a table are reduced to grey and split at 128: 127 becomes 0, 128 becomes 1.
    return SourceGrey(xlate_, format_, value) >= 128 ? 1 : 0;
}

// Takes 1-bit sources a word at a time and other formats pixel by pixel. In the second case x0
// must not be negative, as x / 32 would then pick the wrong word; EngBitBlt passes clipped
// rectangles.
void SourceWords(const View& s, const MonoXlate& xl, LONG sy, LONG dx, LONG x0, LONG x1, LONG first, LONG count,
                 Word* out) {
    if (s.format == BMF_1BPP) {
        const bool rowInside = sy >= 0 && sy < s.size.cy;
        const BYTE* row = rowInside ? s.Row(sy) : nullptr;
        // Bits past the bitmap's width read as 0 too.
        const LONG rowBytes = std::min(s.RowBytes(), (s.size.cx + 7) / 8);
        for (LONG i = 0; i < count; ++i) {
            // The fetch need not be aligned: with dx 5, target word 0 takes source bits 5 to 36.
            Word v = row != nullptr ? Fetch32(row, rowBytes, (first + i) * 32 + dx) : 0;
            // Two indices allow just four translations: constant 0, constant 1, inverted or
            // unchanged. Zeros read from outside the source are translated as well, as on the
            // pixel path.
            if (xl.index0 == xl.index1)
                v = xl.index0 ? ~Word{0} : 0;
            else if (xl.index0 == 1)
                v = ~v;
            out[i] = v;
        }
        return;
    }
    // Bits outside x0..x1 stay 0 here, and the caller's edge masks keep them off the target.
    std::fill_n(out, count, Word{0});
    for (LONG x = x0; x < x1; ++x)
        if (xl.Index(ReadPixel(s, x + dx, sy))) out[x / 32 - first] |= Word{1} << (31 - (x & 31));
}

// Covers target words first to first + count - 1. A null brush or an unusable pattern leaves the
// object invalid, so Valid must be checked before Row is called.
PatternWords::PatternWords(const BRUSHOBJ* brush, POINTL origin, LONG first, LONG count)
    : origin_(origin), first_(first), count_(count) {
    if (brush == nullptr) return;
    if (brush->iSolidColor != BR_SOLID_NONE) {
        solid_ = true;
        solidWord_ = (brush->iSolidColor & 1) ? ~Word{0} : 0;
        // A solid brush looks the same on every line, so one row serves for all y.
        solidRow_.assign(static_cast<size_t>(count), solidWord_);
        valid_ = true;
        return;
    }
    pattern_ = EnginePatternOf(brush);
    if (pattern_.width <= 0 || pattern_.height <= 0 || pattern_.bits == nullptr) return;
    // The pattern repeats vertically, so one row of words per pattern line is enough; each is
    // filled when first asked for.
    rows_.assign(static_cast<size_t>(count) * static_cast<size_t>(pattern_.height), 0);
    built_.assign(static_cast<size_t>(pattern_.height), 0);
    valid_ = true;
}

// Element 0 of the result is target word first_, not word 0 of the target row.
const Word* PatternWords::Row(LONG y) {
    if (solid_) return solidRow_.data();
    const LONG py = Mod(y - origin_.y, pattern_.height);
    Word* row = rows_.data() + static_cast<size_t>(py) * static_cast<size_t>(count_);
    if (built_[static_cast<size_t>(py)]) return row;
    built_[static_cast<size_t>(py)] = 1;
    // Pattern lines are padded to 32 bits: width 8 takes 4 bytes, width 33 takes 8.
    const BYTE* prow = pattern_.bits + static_cast<size_t>(py) * static_cast<size_t>((pattern_.width + 31) / 32 * 4);
    auto bit = [&](LONG x) {
        const LONG px = Mod(x - origin_.x, pattern_.width);
        return (prow[px / 8] >> (7 - px % 8)) & 1;
    };
    // If the width divides 32, every word starts at the same pattern phase and the first can be
    // copied. Width 8 qualifies; width 24 doesn't, as the phase shifts by 8 pixels per word.
    const bool repeatsPerWord = 32 % pattern_.width == 0;
    for (LONG i = 0; i < count_; ++i) {
        if (repeatsPerWord && i > 0) {
            row[i] = row[0];
            continue;
        }
        Word v = 0;
        for (LONG b = 0; b < 32; ++b) v = (v << 1) | static_cast<Word>(bit((first_ + i) * 32 + b));
        row[i] = v;
    }
    return row;
}

// Does no range check, so x must lie in the row. With rop 0x5A, pen 1 and a set pixel, the index
// is 7 and bit 7 of the code is 0, so the pixel is cleared.
void MixPixel(BYTE* row, LONG x, BYTE rop3, int pen) {
    BYTE& b = row[x / 8];
    const int shift = 7 - x % 8;
    const int d = (b >> shift) & 1;
    const int v = (rop3 >> ((pen << 2) | (pen << 1) | d)) & 1;  // the pen stands for P and S alike
    b = static_cast<BYTE>(v ? b | (1 << shift) : b & ~(1 << shift));
}

}  // namespace plat::gdi

using namespace plat;
using namespace plat::gdi;

namespace {

// The positive size also means SurfaceRect is not empty for an accepted target.
bool IsOneBitTarget(const SURFOBJ* s) {
    return s != nullptr && s->iBitmapFormat == BMF_1BPP && s->pvScan0 != nullptr && s->sizlBitmap.cx > 0 &&
           s->sizlBitmap.cy > 0;
}

RECTL SurfaceRect(const SURFOBJ* s) { return {0, 0, s->sizlBitmap.cx, s->sizlBitmap.cy}; }

}  // namespace

extern "C" {

// Checks the operands the rop needs, clips, then combines target, source, pattern and mask a word
// at a time. Nothing is drawn before the checks have passed.
BOOL WINAPI EngBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                      RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush,
                      POINTL* brushOrigin, ROP4 rop4) {
    if (!IsOneBitTarget(target) || targetRect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The low byte applies where the mask is 1, the next byte where it is 0. If they are equal the
    // mask can't matter and isn't looked at.
    const BYTE fg = static_cast<BYTE>(rop4 & 0xFF), bg = static_cast<BYTE>((rop4 >> 8) & 0xFF);
    const bool useMask = fg != bg;
    const bool needSource = UsesSource(fg) || UsesSource(bg);
    const bool needPattern = UsesPattern(fg) || UsesPattern(bg);
    // Operands the rop doesn't use may be null; EngPaint and EngCopyBits depend on this.
    if ((needSource && (source == nullptr || source->pvScan0 == nullptr || BitsPerPixel(source->iBitmapFormat) == 0)) ||
        (useMask && (mask == nullptr || mask->pvScan0 == nullptr || mask->iBitmapFormat != BMF_1BPP)) ||
        (needPattern && brush == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const RECTL asked = *targetRect;
    const RECTL bound = Intersect(Ordered(asked), SurfaceRect(target));
    const std::vector<RECTL> rects = ClipRects(clip, bound);
    // Being clipped away entirely counts as success.
    if (rects.empty()) return TRUE;
    // The union of the clip rectangles sizes the row buffers once for all of them.
    RECTL all = rects[0];
    for (const RECTL& r : rects)
        all = {std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
               std::max(all.bottom, r.bottom)};
    // right is exclusive, hence the - 1: a union from 40 to 100 covers words 1 to 3, so count is
    // 3.
    const LONG first = all.left / 32, count = (all.right - 1) / 32 - first + 1;

    View t = ViewOf(target);
    View s = needSource ? ViewOf(source) : View{};
    std::vector<BYTE> snapshot;
    if (needSource && s.scan0 == t.scan0) {
        // A blit within one bitmap reads the source as it was before.
        const size_t bytes = static_cast<size_t>(s.RowBytes()) * static_cast<size_t>(s.size.cy);
        // With a negative delta, row 0 has the highest address and the last row is where the
        // memory starts.
        BYTE* low = s.delta < 0 ? s.Row(s.size.cy - 1) : s.scan0;
        snapshot.assign(low, low + bytes);
        // Row 0 must keep its place within the copy: with delta -8 and 3 rows, it begins at byte
        // 16 of 24.
        s.scan0 = s.delta < 0 ? snapshot.data() + bytes - s.RowBytes() : snapshot.data();
    }
    const View m = useMask ? ViewOf(mask) : View{};
    const MonoXlate xl(xlate, needSource ? s.format : BMF_1BPP);
    const POINTL sp = sourcePoint != nullptr ? *sourcePoint : POINTL{0, 0};
    const POINTL mp = maskPoint != nullptr ? *maskPoint : POINTL{0, 0};
    PatternWords pattern(needPattern ? brush : nullptr, brushOrigin != nullptr ? *brushOrigin : POINTL{0, 0}, first,
                         count);
    // A brush can be present and still have no usable pattern, which shows only once the pattern
    // is set up.
    if (needPattern && !pattern.Valid()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Source and mask pixels line up with the target rectangle's top-left.
    const LONG left = std::min(asked.left, asked.right), top = std::min(asked.top, asked.bottom);
    // Added to a target position these give the source position: left 10 and source x 3 make sdx
    // -7, so pixel 10 reads pixel 3. They come from the requested rectangle, not the clipped one,
    // so clipping doesn't shift the image.
    const LONG sdx = sp.x - left, sdy = sp.y - top;
    const LONG mdx = mp.x - left, mdy = mp.y - top;
    std::vector<Word> sw(static_cast<size_t>(count)), mw(static_cast<size_t>(count));
    // Only fills the pointer when no pattern is used; pv is then 0 and nothing is read through it.
    const Word* none = sw.data();
    const LONG tRowBytes = t.RowBytes();
    const LONG mRowBytes = useMask ? std::min(m.RowBytes(), (m.size.cx + 7) / 8) : 0;

    for (const RECTL& r : rects) {
        const LONG wFirst = r.left / 32, wLast = (r.right - 1) / 32;
        // The buffers start at word first of the union, so o is this rectangle's offset into them.
        const LONG o = wFirst - first, n = wLast - wFirst + 1;
        // Rows run away from the source within one bitmap; the snapshot makes
        // the order free, so top to bottom.
        for (LONG y = r.top; y < r.bottom; ++y) {
            if (needSource) SourceWords(s, xl, y + sdy, sdx, r.left, r.right, wFirst, n, sw.data() + o);
            if (useMask) {
                const LONG my = y + mdy;
                // Mask rows and bits outside the mask read as 0 and so select the background rop.
                const BYTE* mrow = my >= 0 && my < m.size.cy ? m.Row(my) : nullptr;
                for (LONG i = 0; i < n; ++i)
                    mw[static_cast<size_t>(o + i)] = mrow != nullptr ? Fetch32(mrow, mRowBytes, (wFirst + i) * 32 + mdx) : 0;
            }
            const Word* pw = needPattern ? pattern.Row(y) : none;
            BYTE* row = t.Row(y);
            for (LONG i = 0; i < n; ++i) {
                const LONG w = wFirst + i;
                // Both masks apply when the rectangle lies in one word: pixels 5 to 8 (left 5,
                // right 9) give 0x07FFFFFF & 0xFF800000 = 0x07800000.
                Word edge = ~Word{0};
                if (w == wFirst) edge &= LeftMask(r.left);
                if (w == wLast) edge &= RightMask(r.right);
                const Word d = LoadWord(row, tRowBytes, w);
                const Word sv = needSource ? sw[static_cast<size_t>(o + i)] : 0;
                const Word pv = needPattern ? pw[o + i] : 0;
                Word v = Rop3(fg, d, sv, pv);
                if (useMask) {
                    const Word mv = mw[static_cast<size_t>(o + i)];
                    // Both rops work on the d loaded before the store, and the mask picks between
                    // them bit by bit.
                    v = (v & mv) | (Rop3(bg, d, sv, pv) & ~mv);
                }
                StoreWord(row, tRowBytes, w, (d & ~edge) | (v & edge));
            }
        }
    }
    return TRUE;
}

BOOL WINAPI EngCopyBits(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* targetRect,
                        POINTL* sourcePoint) {
    // 0xCC in both bytes copies the source everywhere, so neither mask nor brush is needed.
    return EngBitBlt(target, source, nullptr, clip, xlate, targetRect, sourcePoint, nullptr, nullptr, nullptr, 0xCCCC);
}

BOOL WINAPI EngPaint(SURFOBJ* target, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix) {
    if (!IsOneBitTarget(target)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The whole clip region is painted.
    RECTL area = SurfaceRect(target);
    // A trivial clip doesn't restrict the area, so its bounds are not consulted.
    if (clip != nullptr && clip->iDComplexity != DC_TRIVIAL) area = Intersect(area, clip->rclBounds);
    if (Empty(area)) return TRUE;
    const BYTE rop = Rop3OfMix(mix);
    // With the same rop3 in both bytes no mask is needed. Only the low byte of the mix has an
    // effect, through Rop3OfMix.
    return EngBitBlt(target, nullptr, nullptr, clip, nullptr, &area, nullptr, nullptr, brush, brushOrigin,
                     static_cast<ROP4>(rop) | static_cast<ROP4>(rop) << 8);
}

// Steps through the whole line from its real start and tests each pixel against the clip, so
// clipping never changes which pixels the line passes through. A zero-length line draws nothing.
BOOL WINAPI EngLineTo(SURFOBJ* target, CLIPOBJ* clip, BRUSHOBJ* brush, LONG x1, LONG y1, LONG x2, LONG y2,
                      RECTL* bounds, MIX mix) {
    if (!IsOneBitTarget(target) || brush == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    RECTL area = SurfaceRect(target);
    if (bounds != nullptr) {
        // The bounds are the line's own, right- and bottom-inclusive of its pixels.
        const RECTL b = Ordered(*bounds);
        // The added 1 turns the inclusive edges into the exclusive ones that Intersect and
        // ClipRects work with.
        area = Intersect(area, {b.left, b.top, b.right + 1, b.bottom + 1});
    }
    const std::vector<RECTL> rects = ClipRects(clip, area);
    if (rects.empty()) return TRUE;
    const BYTE rop = Rop3OfMix(mix);
    // A pattern brush draws with its first pixel's colour.
    int pen = 0;
    if (brush->iSolidColor != BR_SOLID_NONE) {
        pen = static_cast<int>(brush->iSolidColor & 1);
    } else if (BrushPattern p = EnginePatternOf(brush); p.bits != nullptr) {
        // The top bit of the first byte is pixel 0. If the brush has no pattern bits, pen stays 0.
        pen = (p.bits[0] >> 7) & 1;
    }
    const View t = ViewOf(target);
    auto plot = [&](LONG x, LONG y) {
        for (const RECTL& r : rects)
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
                MixPixel(t.Row(y), x, rop, pen);
                // Stops at the first rectangle that holds the pixel, so it is mixed once at most;
                // an inverting mix applied twice would undo itself.
                return;
            }
    };
    // Bresenham along the major axis; the last pixel is left out.
    const LONG dx = x2 - x1, dy = y2 - y1;
    const LONG ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    const LONG sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    LONG x = x1, y = y1;
    // Lines at exactly 45 degrees take this branch.
    if (ax >= ay) {
        // err is the scaled distance from the ideal line, kept in integers. From (0, 0) to (4, 2)
        // it starts at 0 and the pixels are (0, 0), (1, 0), (2, 1) and (3, 1).
        LONG err = 2 * ay - ax;
        for (LONG i = 0; i < ax; ++i) {
            plot(x, y);
            // The strict comparison leaves an exact tie on the current row.
            if (err > 0) {
                y += sy;
                err -= 2 * ax;
            }
            err += 2 * ay;
            x += sx;
        }
    } else {
        // The same walk with the axes exchanged: y advances every step, x only when err is
        // positive.
        LONG err = 2 * ax - ay;
        for (LONG i = 0; i < ay; ++i) {
            plot(x, y);
            if (err > 0) {
                x += sx;
                err -= 2 * ay;
            }
            err += 2 * ax;
            y += sy;
        }
    }
    return TRUE;
}

}  // extern "C"
