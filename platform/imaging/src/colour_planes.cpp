#include "imaging/colour_planes.h"

#include <array>
#include <cstring>

#include "imaging/page_ops.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define COLOUR_PLANES_SSSE3 1
#endif

namespace plat::imaging {

namespace {

std::vector<PaletteEntry> GreyRamp() {
    std::vector<PaletteEntry> ramp(256);
    for (int i = 0; i < 256; ++i) ramp[std::size_t(i)] = {BYTE(i), BYTE(i), BYTE(i)};
    return ramp;
}

// Gives `image` the shape of a bitmap of w x h at `bits` with `palette`.
// One that already has this shape keeps its memory and its bytes (the
// caller writes every byte of every row, the padding too); any other is
// made anew, zero-filled. False (the image empty) without memory.
bool Shape(PageImage& image, int w, int h, int bits, const std::vector<PaletteEntry>& palette) {
    if (!image.Empty() && image.Width() == w && image.Height() == h && image.BitsPerPixel() == bits &&
        image.BytesPerLine() == WordAlignedStride(w, bits) && image.Palette() == palette)
        return true;
    return CreateBitmap(w, h, bits, image, palette, false);
}

// The bytes of a row after its pixels.
void ClearPadding(BYTE* row, std::size_t used, int stride) {
    if (std::size_t(stride) > used) std::memset(row + used, 0, std::size_t(stride) - used);
}

// One row of 24-bit pixels from three rows of one channel each.
void InterleaveScalar(const BYTE* r, const BYTE* g, const BYTE* b, BYTE* out, int from, int w) {
    for (int x = from; x < w; ++x) {
        out[3 * x] = r[x];
        out[3 * x + 1] = g[x];
        out[3 * x + 2] = b[x];
    }
}

#ifdef COLOUR_PLANES_SSSE3
// The byte shuffles that put 16 pixels of one channel into the three
// 16-byte parts of their 48 output bytes: output byte p of part k is pixel
// (16k + p) / 3 of channel (16k + p) % 3; other channels' bytes are zero.
struct InterleaveMasks {
    alignas(16) BYTE mask[3][3][16];  // [part][channel][byte]
    constexpr InterleaveMasks() : mask{} {
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 3; ++c)
                for (int p = 0; p < 16; ++p) {
                    const int at = 16 * k + p;
                    mask[k][c][p] = at % 3 == c ? BYTE(at / 3) : BYTE(0x80);
                }
    }
};
constexpr InterleaveMasks kInterleave;

__attribute__((target("ssse3"))) int InterleaveSsse3(const BYTE* r, const BYTE* g, const BYTE* b, BYTE* out, int w) {
    __m128i m[3][3];
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c) m[k][c] = _mm_load_si128(reinterpret_cast<const __m128i*>(kInterleave.mask[k][c]));
    int x = 0;
    for (; x + 16 <= w; x += 16) {
        const __m128i vr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + x));
        const __m128i vg = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + x));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        for (int k = 0; k < 3; ++k) {
            const __m128i part = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(vr, m[k][0]), _mm_shuffle_epi8(vg, m[k][1])),
                                              _mm_shuffle_epi8(vb, m[k][2]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x + 16 * k), part);
        }
    }
    return x;
}

bool HasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

void Interleave(const BYTE* r, const BYTE* g, const BYTE* b, BYTE* out, int w) {
    int done = 0;
#ifdef COLOUR_PLANES_SSSE3
    if (HasSsse3()) done = InterleaveSsse3(r, g, b, out, w);
#endif
    InterleaveScalar(r, g, b, out, done, w);
}

}  // namespace

bool SplitPlanes(const PageImage& source, PageImage& red, PageImage& green, PageImage& blue) {
    const int bits = source.BitsPerPixel();
    std::array<PageImage*, 3> planes{&red, &green, &blue};
    if (source.Empty() || (bits != 8 && bits != 24)) {
        for (PageImage* p : planes) p->Free();
        return false;
    }
    const int w = source.Width(), h = source.Height();
    const std::vector<PaletteEntry> ramp = GreyRamp();
    for (PageImage* p : planes)
        if (!Shape(*p, w, h, 8, ramp)) {
            for (PageImage* q : planes) q->Free();
            return false;
        }
    std::array<std::array<BYTE, 256>, 3> map{};
    const auto& palette = source.Palette();
    for (int i = 0; i < 256; ++i) {
        const bool listed = std::size_t(i) < palette.size();
        map[0][i] = listed ? palette[i].red : BYTE(i);
        map[1][i] = listed ? palette[i].green : BYTE(i);
        map[2][i] = listed ? palette[i].blue : BYTE(i);
    }
    // A grey ramp (or no palette) gives each plane the rows themselves.
    bool isRamp = true;
    for (int i = 0; i < 256 && isRamp; ++i) isRamp = map[0][i] == i && map[1][i] == i && map[2][i] == i;
    const int stride = red.BytesPerLine();
    for (int y = 0; y < h; ++y) {
        const BYTE* in = source.Row(y);
        BYTE* r = red.Row(y);
        BYTE* g = green.Row(y);
        BYTE* b = blue.Row(y);
        if (bits == 8 && isRamp) {
            for (BYTE* p : {r, g, b}) std::memcpy(p, in, std::size_t(w));
        } else if (bits == 24) {
            for (int x = 0; x < w; ++x, in += 3) {
                r[x] = in[0];
                g[x] = in[1];
                b[x] = in[2];
            }
        } else {
            for (int x = 0; x < w; ++x) {
                r[x] = map[0][in[x]];
                g[x] = map[1][in[x]];
                b[x] = map[2][in[x]];
            }
        }
        for (BYTE* p : {r, g, b}) ClearPadding(p, std::size_t(w), stride);
    }
    for (PageImage* p : planes) {
        p->XResolution = source.XResolution;
        p->YResolution = source.YResolution;
    }
    return true;
}

bool MergePlanes(const PageImage& red, const PageImage& green, const PageImage& blue, PageImage& target) {
    for (const PageImage* p : {&red, &green, &blue})
        if (p->Empty() || p->BitsPerPixel() != 8 || p->Width() != red.Width() || p->Height() != red.Height()) {
            target.Free();
            return false;
        }
    const int w = red.Width(), h = red.Height();
    if (!Shape(target, w, h, 24, {})) return false;
    const int stride = target.BytesPerLine();
    for (int y = 0; y < h; ++y) {
        BYTE* out = target.Row(y);
        Interleave(red.Row(y), green.Row(y), blue.Row(y), out, w);
        ClearPadding(out, 3 * std::size_t(w), stride);
    }
    target.XResolution = red.XResolution;
    target.YResolution = red.YResolution;
    return true;
}

}  // namespace plat::imaging
