// Shared pieces of the engine's 1-bit drawing services: rectangles, clip
// rectangles, word access to rows (pixel 0 in a word's top bit, as the
// bytes hold it), raster operations on whole words, pixels of any source
// format, and the brush's pattern rows.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "win/gdi.h"

namespace plat::gdi {

using Word = std::uint32_t;

inline LONG Mod(LONG a, LONG n) { return n <= 0 ? 0 : ((a % n) + n) % n; }

inline bool Empty(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }
RECTL Intersect(const RECTL& a, const RECTL& b);
// A rectangle with left <= right and top <= bottom.
RECTL Ordered(const RECTL& r);

// The rectangles of the clip inside `bound` (a null or trivial clip: bound).
std::vector<RECTL> ClipRects(CLIPOBJ* clip, const RECTL& bound);

// A read or write view of a bitmap surface.
struct View {
    BYTE* scan0 = nullptr;
    LONG delta = 0;
    SIZEL size{};
    ULONG format = 0;

    BYTE* Row(LONG y) const { return scan0 + static_cast<std::ptrdiff_t>(y) * delta; }
    LONG RowBytes() const { return delta < 0 ? -delta : delta; }
};
View ViewOf(const SURFOBJ* surface);
int BitsPerPixel(ULONG format);

// The row accessors below are inline: the drawing loops call them for every
// word. Words wholly inside the row take one 4-byte access; the rest (a row
// edge, or a position outside the row) go through the byte-wise forms.
inline Word BigEndianWord(const BYTE* p) {
    Word v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
    return v;
}
Word LoadWordAtEdge(const BYTE* row, LONG rowBytes, LONG w);
void StoreWordAtEdge(BYTE* row, LONG rowBytes, LONG w, Word value);
Word Fetch32AtEdge(const BYTE* row, LONG rowBytes, LONG bit);

// Word w of a row (bytes beyond the row read as 0, and are not written).
inline Word LoadWord(const BYTE* row, LONG rowBytes, LONG w) {
    const LONG at = w * 4;
    if (at >= 0 && at + 4 <= rowBytes) [[likely]]
        return BigEndianWord(row + at);
    return LoadWordAtEdge(row, rowBytes, w);
}
inline void StoreWord(BYTE* row, LONG rowBytes, LONG w, Word value) {
    const LONG at = w * 4;
    if (at >= 0 && at + 4 <= rowBytes) [[likely]] {
        if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap32(value);
        std::memcpy(row + at, &value, sizeof value);
        return;
    }
    StoreWordAtEdge(row, rowBytes, w, value);
}
// Pixels left..right-1 of their words.
inline Word LeftMask(LONG left) { return ~Word{0} >> (left & 31); }
inline Word RightMask(LONG right) { return ~Word{0} << (31 - ((right - 1) & 31)); }
// 32 bits of a 1-bit row from bit position `bit` (may lie outside the row:
// those bits read 0).
inline Word Fetch32(const BYTE* row, LONG rowBytes, LONG bit) {
    const LONG byte = bit >> 3;  // rounds down for negative positions too
    if (byte >= 0 && byte + 5 <= rowBytes) [[likely]] {
        const std::uint64_t v = std::uint64_t{BigEndianWord(row + byte)} << 8 | row[byte + 4];
        return static_cast<Word>(v >> (8 - (bit & 7)));
    }
    return Fetch32AtEdge(row, rowBytes, bit);
}

// rop3 on words: bit i of the code is the result for P<<2 | S<<1 | D.
Word Rop3Any(BYTE rop, Word d, Word s, Word p);
inline Word Rop3(BYTE rop, Word d, Word s, Word p) {
    switch (rop) {
    case 0x00: return 0;
    case 0xFF: return ~Word{0};
    case 0xAA: return d;
    case 0x55: return ~d;
    case 0xCC: return s;
    case 0x33: return ~s;
    case 0xF0: return p;
    case 0x0F: return ~p;
    case 0x88: return d & s;
    case 0xEE: return d | s;
    case 0x66: return d ^ s;
    case 0x5A: return d ^ p;
    case 0xA0: return d & p;
    case 0xFA: return d | p;
    case 0xC0: return s & p;
    case 0xB8: return ((d ^ p) & s) ^ p;
    case 0xE2: return ((p ^ d) & s) ^ d;
    default: return Rop3Any(rop, d, s, p);
    }
}
inline bool UsesSource(BYTE rop) { return ((rop >> 2) & 0x33) != (rop & 0x33); }
inline bool UsesPattern(BYTE rop) { return ((rop >> 4) & 0x0F) != (rop & 0x0F); }
// The rop3 of an R2_* mix, the pen being the pattern.
BYTE Rop3OfMix(ULONG mix);

// A source pixel's raw value (0 outside the bitmap).
ULONG ReadPixel(const View& v, LONG x, LONG y);

// The target index (0 or 1) of source pixel values through a translation.
class MonoXlate {
public:
    MonoXlate(XLATEOBJ* xlate, ULONG format);
    int Index(ULONG value) const;
    // 1-bit sources: what source 0 and 1 become.
    int index0 = 0, index1 = 1;

private:
    XLATEOBJ* xlate_;
    ULONG format_;
    std::vector<BYTE> table_;  // indexed sources
};

// Source pixels as target bits: target word first+i of out takes the pixels
// of source row sy at target x + dx, right for x in [x0, x1).
void SourceWords(const View& s, const MonoXlate& xl, LONG sy, LONG dx, LONG x0, LONG x1, LONG first, LONG count,
                 Word* out);

// The brush as words of the target's 32-pixel grid, pattern pixel
// ((x - origin x) mod width, (y - origin y) mod height).
class PatternWords {
public:
    PatternWords(const BRUSHOBJ* brush, POINTL origin, LONG first, LONG count);
    bool Valid() const { return valid_; }
    const Word* Row(LONG y);

private:
    bool valid_ = false;
    bool solid_ = false;
    Word solidWord_ = 0;
    BrushPattern pattern_;
    POINTL origin_{};
    LONG first_ = 0, count_ = 0;
    std::vector<Word> solidRow_;
    std::vector<Word> rows_;
    std::vector<char> built_;
};

// The halftone cells of a device (the 8 x 8 clustered dot when unknown).
HalftoneCells DeviceHalftone(HDEV device);

// Sets or clears pixel x of a 1-bit row under a mix with pen colour `pen`.
void MixPixel(BYTE* row, LONG x, BYTE rop3, int pen);

}  // namespace plat::gdi
