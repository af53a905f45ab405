#include "imaging/page_ops.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

#include "row_scaler.h"

namespace plat::imaging {
namespace {

int Brightness(const PaletteEntry& e) { return int(e.red) + int(e.green) + int(e.blue); }

inline int Bit(const BYTE* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

inline void SetBit(BYTE* row, int x, int value) {
    const BYTE mask = BYTE(0x80 >> (x & 7));
    if (value != 0) row[x >> 3] = BYTE(row[x >> 3] | mask);
    else row[x >> 3] = BYTE(row[x >> 3] & ~mask);
}

// Copies `count` pixels of 1 bit from source pixel sx to target pixel tx.
void CopyBits(BYTE* target, int tx, const BYTE* source, int sx, int count) {
    int i = 0;
    // Both at the same bit of a byte: whole bytes in the middle.
    if ((tx & 7) == (sx & 7)) {
        for (; i < count && ((tx + i) & 7) != 0; ++i) SetBit(target, tx + i, Bit(source, sx + i));
        const int bytes = (count - i) / 8;
        if (bytes > 0) {
            std::memcpy(target + ((tx + i) >> 3), source + ((sx + i) >> 3), std::size_t(bytes));
            i += bytes * 8;
        }
    }
    for (; i < count; ++i) SetBit(target, tx + i, Bit(source, sx + i));
}

// The rectangle of w x h source pixels at (sx, sy) onto the target at (tx,
// ty), cut to the parts that lie inside both bitmaps.
void Blit(PageImage& target, int tx, int ty, const PageImage& source, int sx, int sy, int w, int h) {
    auto clip = [](int& t, int& s, int& n, int sourceSize, int targetSize) {
        if (s < 0) t -= s, n += s, s = 0;
        if (t < 0) s -= t, n += t, t = 0;
        n = std::min({n, sourceSize - s, targetSize - t});
    };
    clip(tx, sx, w, source.Width(), target.Width());
    clip(ty, sy, h, source.Height(), target.Height());
    if (w <= 0 || h <= 0) return;
    const int bits = source.BitsPerPixel();
    for (int row = 0; row < h; ++row) {
        const BYTE* from = source.Row(sy + row);
        BYTE* to = target.Row(ty + row);
        if (bits == 1) CopyBits(to, tx, from, sx, w);
        else std::memcpy(to + std::size_t(tx) * (bits / 8), from + std::size_t(sx) * (bits / 8),
                         std::size_t(w) * (bits / 8));
    }
}

bool SupportedDepth(int bits) { return bits == 1 || bits == 8 || bits == 24; }

bool MakeLike(const PageImage& source, int width, int height, PageImage& target) {
    if (!CreateBitmap(width, height, source.BitsPerPixel(), target, source.Palette(), false)) return false;
    target.XResolution = source.XResolution;
    target.YResolution = source.YResolution;
    return true;
}

// Rotation tiles: a square of source pixels whose target rows stay in the cache.
constexpr int kTile = 64;
// Rows turned together where the scaled rows are made in a band, and in
// colour everywhere: eight fill the colour turn's widest stores.
constexpr int kBandRows = 8;

// A 24-bit pixel as the low three bytes of a word (x86 is little-endian);
// `wide` when a four-byte load stays inside the row.
inline std::uint32_t Load3(const BYTE* p, bool wide) {
    if (wide) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v & 0xFFFFFFu;
    }
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
}

// A block of `rows` rows of `width` pixels, `fromStride` bytes apart, to be
// turned a quarter clockwise into target rows 0 .. width - 1 (`toStride`
// bytes apart from `to`): block row k lands in target column
// `column + rows - 1 - k`, so the block's top row becomes its rightmost column.
// The memory and strides are plain values, and the turns take the block by
// value: a store through a byte pointer could otherwise be a bitmap's own
// fields, or the block's, to be read again after every pixel.
struct TurnBlock {
    const BYTE* from;
    std::size_t fromStride;
    int width, rows;
    BYTE* to;
    std::size_t toStride;
    int column;
};

// 24 bits: eight (or four) block rows at a time give twenty-four (or
// twelve) bytes that lie side by side in the target row, written as whole words.
void TurnColour(const TurnBlock b) {
    const int fours = b.rows & ~3;
    const int end = b.column + b.rows;  // one past the column of block row 0
    for (int x = 0; x < b.width; ++x) {
        BYTE* const row = b.to + std::size_t(x) * b.toStride;
        const bool wide = x + 1 < b.width;
        const BYTE* from = b.from + std::size_t(x) * 3;
        int k = 0;
        if (wide) {
            // Eight rows: twenty-four bytes, three words.
            for (; k + 8 <= fours; k += 8, from += 8 * b.fromStride) {
                std::uint32_t v[8];
                for (int i = 0; i < 8; ++i) v[i] = Load3(from + std::size_t(i) * b.fromStride, true);
                const std::uint64_t w0 = std::uint64_t(v[7]) | std::uint64_t(v[6]) << 24 |
                                         std::uint64_t(v[5] & 0xFFFFu) << 48;
                const std::uint64_t w1 = std::uint64_t(v[5] >> 16) | std::uint64_t(v[4]) << 8 |
                                         std::uint64_t(v[3]) << 32 | std::uint64_t(v[2] & 0xFFu) << 56;
                const std::uint64_t w2 = std::uint64_t(v[2] >> 8) | std::uint64_t(v[1]) << 16 |
                                         std::uint64_t(v[0]) << 40;
                BYTE* const p = row + std::size_t(end - 8 - k) * 3;
                std::memcpy(p, &w0, 8);
                std::memcpy(p + 8, &w1, 8);
                std::memcpy(p + 16, &w2, 8);
            }
        }
        for (; k < fours; k += 4, from += 4 * b.fromStride) {
            const std::uint32_t p0 = Load3(from, wide), p1 = Load3(from + b.fromStride, wide);
            const std::uint32_t p2 = Load3(from + 2 * b.fromStride, wide), p3 = Load3(from + 3 * b.fromStride, wide);
            // Target pixels end-4-k .. end-1-k are block rows k+3 .. k.
            const std::uint64_t low = std::uint64_t(p3) | std::uint64_t(p2) << 24 | std::uint64_t(p1 & 0xFFFFu) << 48;
            const std::uint32_t high = (p1 >> 16) | (p0 << 8);
            BYTE* const p = row + std::size_t(end - 4 - k) * 3;
            std::memcpy(p, &low, 8);
            std::memcpy(p + 8, &high, 4);
        }
        for (; k < b.rows; ++k, from += b.fromStride) {
            BYTE* const p = row + std::size_t(end - 1 - k) * 3;
            p[0] = from[0], p[1] = from[1], p[2] = from[2];
        }
    }
}

// 8 bits: squares of 8 x 8 pixels, each turned with SSE2 unpacks (block
// rows k + 7 down to k become the bytes of target rows x to x + 7). The
// edges that fill no square go pixel by pixel.
void TurnGrey(const TurnBlock b) {
    const int fullW = b.width & ~7, fullRows = b.rows & ~7;
    const int end = b.column + b.rows;
    for (int k = 0; k < fullRows; k += 8) {
        for (int x = 0; x < fullW; x += 8) {
            __m128i r[8];
            for (int i = 0; i < 8; ++i)
                r[i] = _mm_loadl_epi64(
                    reinterpret_cast<const __m128i*>(b.from + std::size_t(k + 7 - i) * b.fromStride + x));
            const __m128i a0 = _mm_unpacklo_epi8(r[0], r[1]), a1 = _mm_unpacklo_epi8(r[2], r[3]);
            const __m128i a2 = _mm_unpacklo_epi8(r[4], r[5]), a3 = _mm_unpacklo_epi8(r[6], r[7]);
            const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1);
            const __m128i b2 = _mm_unpacklo_epi16(a2, a3), b3 = _mm_unpackhi_epi16(a2, a3);
            const __m128i c[4] = {_mm_unpacklo_epi32(b0, b2), _mm_unpackhi_epi32(b0, b2),
                                  _mm_unpacklo_epi32(b1, b3), _mm_unpackhi_epi32(b1, b3)};
            const std::size_t column = std::size_t(end - 8 - k);
            for (int i = 0; i < 8; ++i) {
                const __m128i v = (i & 1) ? _mm_srli_si128(c[i / 2], 8) : c[i / 2];
                _mm_storel_epi64(reinterpret_cast<__m128i*>(b.to + std::size_t(x + i) * b.toStride + column), v);
            }
        }
    }
    // The right edge (columns past the last square) and the bottom rows.
    for (int k = 0; k < b.rows; ++k) {
        const BYTE* from = b.from + std::size_t(k) * b.fromStride;
        const std::size_t column = std::size_t(end - 1 - k);
        for (int x = k < fullRows ? fullW : 0; x < b.width; ++x) b.to[std::size_t(x) * b.toStride + column] = from[x];
    }
}

// 1 bit, dot by dot onto a target that is still all zero bits.
void TurnBits(const TurnBlock& b) {
    for (int k = 0; k < b.rows; ++k) {
        const BYTE* from = b.from + std::size_t(k) * b.fromStride;
        const int column = b.column + b.rows - 1 - k;
        for (int x = 0; x < b.width; ++x)
            if (Bit(from, x)) SetBit(b.to + std::size_t(x) * b.toStride, column, 1);
    }
}

void Turn(const TurnBlock& b, int bits) {
    switch (bits) {
    case 8: TurnGrey(b); break;
    case 24: TurnColour(b); break;
    default: TurnBits(b); break;
    }
}

// The byte where pixel x of a row starts (x a multiple of 8 for 1 bit).
inline std::size_t PixelOffset(int x, int bits) {
    return bits == 1 ? std::size_t(x) / 8 : std::size_t(x) * std::size_t(bits / 8);
}

int NearestRow(int j, int sourceHeight, int height) { return int(std::int64_t(j) * sourceHeight / height); }

// The nearest scaling of the source to width x height drawn with its top
// left corner at (x, y) of a target that holds the whole of it. Rows that
// take the same source row as the row before are copied from it.
void ScaleInto(const PageImage& source, int width, int height, PageImage& target, int x, int y) {
    const int bits = source.BitsPerPixel();
    const RowScaler scaler(source.Width(), width, bits);
    const std::size_t rowBytes = bits == 1 ? (std::size_t(width) + 7) / 8 : PixelOffset(width, bits);
    const std::size_t at = PixelOffset(x, bits);
    int lastSourceRow = -1;
    for (int j = 0; j < height; ++j) {
        const int sourceRow = NearestRow(j, source.Height(), height);
        BYTE* to = target.Row(y + j) + at;
        if (sourceRow == lastSourceRow) {
            std::memcpy(to, target.Row(y + j - 1) + at, rowBytes);
            continue;
        }
        lastSourceRow = sourceRow;
        scaler.Scale(source.Row(sourceRow), to);
    }
}

// ScaleInto and a quarter turn of the result in one pass, the turned piece
// (height x width) at (x, y) of a target that holds the whole of it. A band
// of a few scaled rows is made in a small buffer that stays in the cache
// and turned from there: the scaled piece never exists as a whole.
void ScaleAndTurnInto(const PageImage& source, int width, int height, PageImage& target, int x, int y) {
    const int bits = source.BitsPerPixel();
    const RowScaler scaler(source.Width(), width, bits);
    const std::size_t bandStride = std::size_t(WordAlignedStride(width, bits));
    std::vector<BYTE> band(bandStride * kBandRows);
    const std::size_t toStride = std::size_t(target.BytesPerLine());
    for (int y0 = 0; y0 < height; y0 += kBandRows) {
        const int rows = std::min(kBandRows, height - y0);
        for (int k = 0; k < rows; ++k)
            scaler.Scale(source.Row(NearestRow(y0 + k, source.Height(), height)),
                         band.data() + std::size_t(k) * bandStride);
        for (int x0 = 0; x0 < width; x0 += kTile) {
            const TurnBlock block{band.data() + PixelOffset(x0, bits), bandStride, std::min(kTile, width - x0), rows,
                                  target.Row(y + x0), toStride, x + height - y0 - rows};
            Turn(block, bits);
        }
    }
}

bool CanDrawOnto(const PageImage& source, int width, int height, const PageImage& target) {
    return !source.Empty() && !target.Empty() && &source != &target && source.BitsPerPixel() == target.BitsPerPixel() &&
           width > 0 && height > 0;
}

// Whether a piece of w x h drawn at (x, y) goes straight into the target:
// it lies wholly inside, and at 1 bit (whose rows are written as whole
// bytes and turned by setting bits on zero ones) never.
bool DrawsDirectly(const PageImage& source, int w, int h, const PageImage& target, int x, int y) {
    return source.BitsPerPixel() != 1 && x >= 0 && y >= 0 && std::int64_t(x) + w <= target.Width() &&
           std::int64_t(y) + h <= target.Height();
}

}  // namespace

int WordAlignedStride(int width, int bitsPerPixel) {
    const std::int64_t bytes = (std::int64_t(width) * bitsPerPixel + 7) / 8;
    return int((bytes + 3) & ~std::int64_t{3});
}

bool CreateBitmap(int width, int height, int bitsPerPixel, PageImage& target, std::vector<PaletteEntry> palette,
                  bool defaultPalette) {
    // The target's memory is kept for Create to reuse; it is given back only
    // when no bitmap can be made.
    if (!SupportedDepth(bitsPerPixel) || width <= 0 || height <= 0 ||
        std::int64_t(width) * bitsPerPixel > (std::int64_t{1} << 31) - 64) {
        target.Free();
        return false;
    }
    if (palette.empty() && defaultPalette) {
        if (bitsPerPixel == 1) palette = {{255, 255, 255}, {0, 0, 0}};
        if (bitsPerPixel == 8)
            for (int i = 0; i < 256; ++i) palette.push_back({BYTE(i), BYTE(i), BYTE(i)});
    }
    return target.Create(width, height, bitsPerPixel, WordAlignedStride(width, bitsPerPixel), std::move(palette));
}

bool CopyBitmap(const PageImage& source, PageImage& target) {
    if (&source == &target) return !source.Empty();
    // A target of the same shape keeps its memory: fresh pages cost more
    // than the copy itself.
    if (!source.Empty() && target.Width() == source.Width() && target.Height() == source.Height() &&
        target.BitsPerPixel() == source.BitsPerPixel() && target.BytesPerLine() == source.BytesPerLine() &&
        target.Palette() == source.Palette()) {
        std::memcpy(target.Bits(), source.Bits(), source.Size());
        target.XResolution = source.XResolution;
        target.YResolution = source.YResolution;
        return true;
    }
    target.Free();
    if (source.Empty()) return false;
    if (!target.Create(source.Width(), source.Height(), source.BitsPerPixel(), source.BytesPerLine(), source.Palette()))
        return false;
    std::memcpy(target.Bits(), source.Bits(), source.Size());
    target.XResolution = source.XResolution;
    target.YResolution = source.YResolution;
    return true;
}

int WhiteValue(const PageImage& image) {
    if (image.BitsPerPixel() == 24) return 255;
    const auto& palette = image.Palette();
    const int entries = image.BitsPerPixel() == 1 ? 2 : 256;
    if (palette.empty()) return image.BitsPerPixel() == 1 ? 0 : 255;
    int best = 0;
    for (int i = 1; i < std::min<int>(entries, int(palette.size())); ++i)
        if (Brightness(palette[std::size_t(i)]) > Brightness(palette[std::size_t(best)])) best = i;
    return best;
}

void FillWhite(PageImage& image) {
    if (image.Empty()) return;
    const int white = WhiteValue(image);
    const BYTE fill = image.BitsPerPixel() == 1 ? BYTE(white ? 0xFF : 0x00) : BYTE(white);
    std::memset(image.Bits(), fill, image.Size());
}

void FillWhiteRect(PageImage& image, int x, int y, int width, int height) {
    if (image.Empty()) return;
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = int(std::min<std::int64_t>(image.Width(), std::int64_t(x) + width));
    const int y1 = int(std::min<std::int64_t>(image.Height(), std::int64_t(y) + height));
    if (x0 >= x1 || y0 >= y1) return;
    const int white = WhiteValue(image);
    for (int row = y0; row < y1; ++row) {
        BYTE* p = image.Row(row);
        if (image.BitsPerPixel() == 1) {
            for (int i = x0; i < x1; ++i) SetBit(p, i, white);
        } else {
            const int bytes = image.BitsPerPixel() / 8;
            std::memset(p + std::size_t(x0) * bytes, white, std::size_t(x1 - x0) * bytes);
        }
    }
}

bool ScaleNearest(const PageImage& source, int width, int height, PageImage& target) {
    if (source.Empty() || &source == &target || !MakeLike(source, width, height, target)) return false;
    ScaleInto(source, width, height, target, 0, 0);
    return true;
}

bool ScaleOnto(const PageImage& source, int width, int height, PageImage& target, int x, int y) {
    if (!CanDrawOnto(source, width, height, target)) return false;
    if (!DrawsDirectly(source, width, height, target, x, y)) {
        PageImage piece;
        return ScaleNearest(source, width, height, piece) && CombineAt(target, piece, x, y, width, height);
    }
    ScaleInto(source, width, height, target, x, y);
    return true;
}

bool RotateQuarter(const PageImage& source, PageImage& target) {
    if (source.Empty() || &source == &target || !MakeLike(source, source.Height(), source.Width(), target))
        return false;
    std::swap(target.XResolution, target.YResolution);
    const int w = source.Width(), h = source.Height(), bits = source.BitsPerPixel();
    const std::size_t fromStride = std::size_t(source.BytesPerLine()), toStride = std::size_t(target.BytesPerLine());
    // Colour goes in bands of eight rows: taller tiles were measured at half
    // the speed (most likely they touch more pages at once than the address
    // translation cache holds).
    const int tileRows = bits == 24 ? kBandRows : kTile;
    for (int y0 = 0; y0 < h; y0 += tileRows) {
        const int rows = std::min(tileRows, h - y0);
        for (int x0 = 0; x0 < w; x0 += kTile) {
            const TurnBlock block{source.Row(y0) + PixelOffset(x0, bits), fromStride, std::min(kTile, w - x0), rows,
                                  target.Row(x0), toStride, h - y0 - rows};
            Turn(block, bits);
        }
    }
    return true;
}

bool ScaleAndTurn(const PageImage& source, int width, int height, PageImage& target) {
    if (source.Empty() || &source == &target || !MakeLike(source, height, width, target)) return false;
    std::swap(target.XResolution, target.YResolution);
    ScaleAndTurnInto(source, width, height, target, 0, 0);
    return true;
}

bool ScaleAndTurnOnto(const PageImage& source, int width, int height, PageImage& target, int x, int y) {
    if (!CanDrawOnto(source, width, height, target)) return false;
    // The turned piece is height x width.
    if (!DrawsDirectly(source, height, width, target, x, y)) {
        PageImage piece;
        return ScaleAndTurn(source, width, height, piece) && CombineAt(target, piece, x, y, height, width);
    }
    ScaleAndTurnInto(source, width, height, target, x, y);
    return true;
}

bool CombineAt(PageImage& target, const PageImage& source, int x, int y, int width, int height) {
    if (source.Empty() || target.Empty() || source.BitsPerPixel() != target.BitsPerPixel() || &source == &target)
        return false;
    Blit(target, x, y, source, 0, 0, width, height);
    return true;
}

bool CopyRect(const PageImage& source, int left, int top, int width, int height, PageImage& target) {
    if (source.Empty() || &source == &target || !MakeLike(source, width, height, target)) return false;
    FillWhite(target);
    Blit(target, 0, 0, source, left, top, width, height);
    return true;
}

}  // namespace plat::imaging
