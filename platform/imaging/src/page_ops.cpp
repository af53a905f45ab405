#include "imaging/page_ops.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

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

// 24-bit quarter turn in tiles. Eight (or four) source rows at a time give
// twenty-four (or twelve) bytes that lie side by side in the target row,
// written as whole words.
// The rows' memory and strides are taken once: a store through a byte
// pointer could otherwise be the bitmap's own fields, to be read again
// after every pixel.
void RotateColour(const PageImage& source, PageImage& target) {
    const int w = source.Width(), h = source.Height();
    const BYTE* const from0 = source.Bits();
    BYTE* const to0 = target.Bits();
    const std::size_t fromStride = std::size_t(source.BytesPerLine()), toStride = std::size_t(target.BytesPerLine());
    for (int y0 = 0; y0 < h; y0 += kTile) {
        const int y1 = std::min(h, y0 + kTile);
        const int fours = y0 + ((y1 - y0) & ~3);
        for (int x0 = 0; x0 < w; x0 += kTile) {
            const int x1 = std::min(w, x0 + kTile);
            for (int x = x0; x < x1; ++x) {
                BYTE* const row = to0 + std::size_t(x) * toStride;
                const bool wide = x + 1 < w;
                const BYTE* from = from0 + std::size_t(y0) * fromStride + std::size_t(x) * 3;
                int y = y0;
                if (wide) {
                    // Eight rows: twenty-four bytes, three words.
                    for (; y + 8 <= fours; y += 8, from += 8 * fromStride) {
                        std::uint32_t v[8];
                        for (int k = 0; k < 8; ++k) v[k] = Load3(from + std::size_t(k) * fromStride, true);
                        const std::uint64_t w0 = std::uint64_t(v[7]) | std::uint64_t(v[6]) << 24 |
                                                 std::uint64_t(v[5] & 0xFFFFu) << 48;
                        const std::uint64_t w1 = std::uint64_t(v[5] >> 16) | std::uint64_t(v[4]) << 8 |
                                                 std::uint64_t(v[3]) << 32 | std::uint64_t(v[2] & 0xFFu) << 56;
                        const std::uint64_t w2 = std::uint64_t(v[2] >> 8) | std::uint64_t(v[1]) << 16 |
                                                 std::uint64_t(v[0]) << 40;
                        BYTE* const p = row + std::size_t(h - 8 - y) * 3;
                        std::memcpy(p, &w0, 8);
                        std::memcpy(p + 8, &w1, 8);
                        std::memcpy(p + 16, &w2, 8);
                    }
                }
                for (; y < fours; y += 4, from += 4 * fromStride) {
                    const std::uint32_t a = Load3(from, wide), b = Load3(from + fromStride, wide);
                    const std::uint32_t c = Load3(from + 2 * fromStride, wide), d = Load3(from + 3 * fromStride, wide);
                    // Target pixels h-4-y .. h-1-y are source rows y+3 .. y.
                    const std::uint64_t low = std::uint64_t(d) | std::uint64_t(c) << 24 | std::uint64_t(b & 0xFFFFu) << 48;
                    const std::uint32_t high = (b >> 16) | (a << 8);
                    BYTE* const p = row + std::size_t(h - 4 - y) * 3;
                    std::memcpy(p, &low, 8);
                    std::memcpy(p + 8, &high, 4);
                }
                for (; y < y1; ++y, from += fromStride) {
                    BYTE* const p = row + std::size_t(h - 1 - y) * 3;
                    p[0] = from[0], p[1] = from[1], p[2] = from[2];
                }
            }
        }
    }
}

// 8-bit quarter turn in blocks of 8 x 8 pixels, each turned with SSE2
// unpacks: source rows y0 + 7 down to y0 become the bytes of target rows x0
// to x0 + 7 at column h - 8 - y0. The edges that fill no block go pixel by pixel.
void RotateGrey(const PageImage& source, PageImage& target) {
    const int w = source.Width(), h = source.Height();
    const int fullW = w & ~7, fullH = h & ~7;
    const BYTE* const from0 = source.Bits();
    BYTE* const to0 = target.Bits();
    const std::size_t fromStride = std::size_t(source.BytesPerLine()), toStride = std::size_t(target.BytesPerLine());
    for (int y0 = 0; y0 < fullH; y0 += kTile) {
        const int y1 = std::min(fullH, y0 + kTile);
        for (int x0 = 0; x0 < fullW; x0 += kTile) {
            const int x1 = std::min(fullW, x0 + kTile);
            for (int by = y0; by < y1; by += 8) {
                for (int bx = x0; bx < x1; bx += 8) {
                    __m128i r[8];
                    for (int k = 0; k < 8; ++k)
                        r[k] = _mm_loadl_epi64(
                            reinterpret_cast<const __m128i*>(from0 + std::size_t(by + 7 - k) * fromStride + bx));
                    const __m128i a0 = _mm_unpacklo_epi8(r[0], r[1]), a1 = _mm_unpacklo_epi8(r[2], r[3]);
                    const __m128i a2 = _mm_unpacklo_epi8(r[4], r[5]), a3 = _mm_unpacklo_epi8(r[6], r[7]);
                    const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1);
                    const __m128i b2 = _mm_unpacklo_epi16(a2, a3), b3 = _mm_unpackhi_epi16(a2, a3);
                    const __m128i c[4] = {_mm_unpacklo_epi32(b0, b2), _mm_unpackhi_epi32(b0, b2),
                                          _mm_unpacklo_epi32(b1, b3), _mm_unpackhi_epi32(b1, b3)};
                    const int column = h - 8 - by;
                    for (int i = 0; i < 8; ++i) {
                        const __m128i v = (i & 1) ? _mm_srli_si128(c[i / 2], 8) : c[i / 2];
                        _mm_storel_epi64(reinterpret_cast<__m128i*>(to0 + std::size_t(bx + i) * toStride + column), v);
                    }
                }
            }
        }
    }
    // The right edge (columns past the last block) and the bottom edge.
    for (int y = 0; y < h; ++y) {
        const BYTE* from = from0 + std::size_t(y) * fromStride;
        const int firstX = y < fullH ? fullW : 0;
        for (int x = firstX; x < w; ++x) to0[std::size_t(x) * toStride + std::size_t(h - 1 - y)] = from[x];
    }
}

}  // namespace

int WordAlignedStride(int width, int bitsPerPixel) {
    const std::int64_t bytes = (std::int64_t(width) * bitsPerPixel + 7) / 8;
    return int((bytes + 3) & ~std::int64_t{3});
}

bool CreateBitmap(int width, int height, int bitsPerPixel, PageImage& target, std::vector<PaletteEntry> palette,
                  bool defaultPalette) {
    target.Free();
    if (!SupportedDepth(bitsPerPixel) || width <= 0 || height <= 0) return false;
    if (std::int64_t(width) * bitsPerPixel > (std::int64_t{1} << 31) - 64) return false;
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
    std::vector<int> columns(std::size_t(width), 0);
    for (int i = 0; i < width; ++i) columns[std::size_t(i)] = int(std::int64_t(i) * source.Width() / width);
    const int bits = source.BitsPerPixel();
    int lastSourceRow = -1;
    for (int j = 0; j < height; ++j) {
        const int sourceRow = int(std::int64_t(j) * source.Height() / height);
        BYTE* to = target.Row(j);
        if (sourceRow == lastSourceRow) {
            std::memcpy(to, target.Row(j - 1), std::size_t(target.BytesPerLine()));
            continue;
        }
        lastSourceRow = sourceRow;
        const BYTE* from = source.Row(sourceRow);
        if (bits == 8) {
            for (int i = 0; i < width; ++i) to[i] = from[columns[std::size_t(i)]];
        } else if (bits == 24) {
            for (int i = 0; i < width; ++i) {
                const BYTE* p = from + 3 * std::size_t(columns[std::size_t(i)]);
                to[3 * i] = p[0], to[3 * i + 1] = p[1], to[3 * i + 2] = p[2];
            }
        } else {
            for (int i = 0; i < width; ++i)
                if (Bit(from, columns[std::size_t(i)])) to[i >> 3] = BYTE(to[i >> 3] | (0x80 >> (i & 7)));
        }
    }
    return true;
}

bool RotateQuarter(const PageImage& source, PageImage& target) {
    if (source.Empty() || &source == &target || !MakeLike(source, source.Height(), source.Width(), target))
        return false;
    std::swap(target.XResolution, target.YResolution);
    const int h = source.Height();
    switch (source.BitsPerPixel()) {
    case 8: RotateGrey(source, target); break;
    case 24: RotateColour(source, target); break;
    default:
        for (int y = 0; y < h; ++y) {
            const BYTE* from = source.Row(y);
            for (int x = 0; x < source.Width(); ++x)
                if (Bit(from, x)) SetBit(target.Row(x), h - 1 - y, 1);
        }
        break;
    }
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
