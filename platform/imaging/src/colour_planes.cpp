#include "imaging/colour_planes.h"
#include "imaging/testing/colour_planes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "imaging/page_ops.h"
#include "ssse3.h"

namespace plat::imaging {

namespace {

// Planes and merged pages of this many bytes and more are written with
// streaming stores. A page that large (an A4 page at 300 dpi is 25 MB in
// 24 bits) does not stay in the cache between the split, the merge and the
// print anyway, and a cached store first reads every line it writes; a
// streaming store writes the line without reading it, which cuts the
// memory traffic of the split and the merge by a third. Smaller pages stay
// in the cache, where ordinary stores are faster.
constexpr std::size_t kStreamingBytes = std::size_t(20) << 20;
std::atomic<std::size_t> g_streamingBytes{kStreamingBytes};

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

// Pixels [from, to) of one 24-bit row from three rows of one channel each.
void InterleaveScalar(const BYTE* r, const BYTE* g, const BYTE* b, BYTE* out, int from, int to) {
    for (int x = from; x < to; ++x) {
        out[3 * x] = r[x];
        out[3 * x + 1] = g[x];
        out[3 * x + 2] = b[x];
    }
}

// Pixels [from, to) of one 24-bit row into three rows of one channel each.
void DeinterleaveScalar(const BYTE* in, BYTE* r, BYTE* g, BYTE* b, int from, int to) {
    for (int x = from; x < to; ++x) {
        r[x] = in[3 * x];
        g[x] = in[3 * x + 1];
        b[x] = in[3 * x + 2];
    }
}

// Pixels before the first one whose byte at `row + bytesPerPixel * x` lies
// on a 16-byte boundary (a streaming store needs one), at most w.
int AlignedFrom(const BYTE* row, int bytesPerPixel, int w) {
    int x = 0;
    while (x < w && (reinterpret_cast<std::uintptr_t>(row + bytesPerPixel * x) & 15) != 0) ++x;
    return x;
}

#ifdef IMAGING_SSSE3
// The byte shuffles between 16 pixels of one channel and the three 16-byte
// parts of their 48 bytes in 24 bits. Interleaving: output byte p of part k
// is pixel (16k + p) / 3 of channel (16k + p) % 3; other channels' bytes are
// zero. Deinterleaving: pixel p of channel c is byte 3p + c, which part k
// holds when (3p + c) / 16 == k; other parts give zero.
struct ShuffleMasks {
    alignas(16) BYTE interleave[3][3][16];    // [part][channel][byte]
    alignas(16) BYTE deinterleave[3][3][16];  // [part][channel][pixel]
    constexpr ShuffleMasks() : interleave{}, deinterleave{} {
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 3; ++c)
                for (int p = 0; p < 16; ++p) {
                    const int at = 16 * k + p;
                    interleave[k][c][p] = at % 3 == c ? BYTE(at / 3) : BYTE(0x80);
                    const int from = 3 * p + c;
                    deinterleave[k][c][p] = from / 16 == k ? BYTE(from % 16) : BYTE(0x80);
                }
    }
};
constexpr ShuffleMasks kShuffle;

template <bool Stream>
__attribute__((target("ssse3"))) inline void Store(BYTE* at, __m128i v) {
    if constexpr (Stream)
        _mm_stream_si128(reinterpret_cast<__m128i*>(at), v);
    else
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v);
}

__attribute__((target("ssse3"))) inline __m128i Load(const BYTE* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// Interleaves pixels from `x` in blocks of 16 and answers where it stopped.
// Streaming, `out + 3 * x` lies on a 16-byte boundary.
template <bool Stream>
__attribute__((target("ssse3"))) int InterleaveSsse3(const BYTE* r, const BYTE* g, const BYTE* b, BYTE* out, int x,
                                                     int w) {
    __m128i m[3][3];
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c)
            m[k][c] = _mm_load_si128(reinterpret_cast<const __m128i*>(kShuffle.interleave[k][c]));
    for (; x + 16 <= w; x += 16) {
        const __m128i vr = Load(r + x), vg = Load(g + x), vb = Load(b + x);
        for (int k = 0; k < 3; ++k)
            Store<Stream>(out + 3 * x + 16 * k,
                          _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(vr, m[k][0]), _mm_shuffle_epi8(vg, m[k][1])),
                                       _mm_shuffle_epi8(vb, m[k][2])));
    }
    return x;
}

// Deinterleaves pixels from `x` in blocks of 16 and answers where it
// stopped. Streaming, `r + x`, `g + x` and `b + x` lie on 16-byte boundaries.
template <bool Stream>
__attribute__((target("ssse3"))) int DeinterleaveSsse3(const BYTE* in, BYTE* r, BYTE* g, BYTE* b, int x, int w) {
    __m128i m[3][3];
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c)
            m[k][c] = _mm_load_si128(reinterpret_cast<const __m128i*>(kShuffle.deinterleave[k][c]));
    BYTE* planes[3] = {r, g, b};
    for (; x + 16 <= w; x += 16) {
        const __m128i v0 = Load(in + 3 * x), v1 = Load(in + 3 * x + 16), v2 = Load(in + 3 * x + 32);
        for (int c = 0; c < 3; ++c)
            Store<Stream>(planes[c] + x,
                          _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, m[0][c]), _mm_shuffle_epi8(v1, m[1][c])),
                                       _mm_shuffle_epi8(v2, m[2][c])));
    }
    return x;
}

// Copies bytes from `i` in blocks of 16 with streaming stores to a `to + i`
// on a 16-byte boundary and answers where it stopped.
__attribute__((target("ssse3"))) std::size_t StreamCopySsse3(BYTE* to, const BYTE* from, std::size_t i,
                                                             std::size_t n) {
    for (; i + 64 <= n; i += 64) {
        const __m128i a = Load(from + i), b = Load(from + i + 16), c = Load(from + i + 32), d = Load(from + i + 48);
        Store<true>(to + i, a);
        Store<true>(to + i + 16, b);
        Store<true>(to + i + 32, c);
        Store<true>(to + i + 48, d);
    }
    for (; i + 16 <= n; i += 16) Store<true>(to + i, Load(from + i));
    return i;
}

__attribute__((target("ssse3"))) void StreamFence() { _mm_sfence(); }
#endif

// Whether a step writing `bytes` does so with streaming stores.
bool Streams(std::size_t bytes) {
#ifdef IMAGING_SSSE3
    return HasSsse3() && bytes >= g_streamingBytes.load(std::memory_order_relaxed);
#else
    (void)bytes;
    return false;
#endif
}

// Makes the streaming stores of a step visible before the bitmaps are used.
void EndStreaming(bool stream) {
#ifdef IMAGING_SSSE3
    if (stream) StreamFence();
#else
    (void)stream;
#endif
}

void Interleave(const BYTE* r, const BYTE* g, const BYTE* b, BYTE* out, int w, bool stream) {
    int done = 0;
#ifdef IMAGING_SSSE3
    if (stream) {
        done = AlignedFrom(out, 3, w);
        InterleaveScalar(r, g, b, out, 0, done);
        done = InterleaveSsse3<true>(r, g, b, out, done, w);
    } else if (HasSsse3()) {
        done = InterleaveSsse3<false>(r, g, b, out, 0, w);
    }
#else
    (void)stream;
#endif
    InterleaveScalar(r, g, b, out, done, w);
}

void Deinterleave(const BYTE* in, BYTE* r, BYTE* g, BYTE* b, int w, bool stream) {
    int done = 0;
#ifdef IMAGING_SSSE3
    // The planes share one stride and their memory is 16-byte aligned, so a
    // row starts at one offset in all three; should it not, stores stay cached.
    const auto offset = [](const BYTE* p) { return reinterpret_cast<std::uintptr_t>(p) & 15; };
    if (stream && offset(r) == offset(g) && offset(r) == offset(b)) {
        done = AlignedFrom(r, 1, w);
        DeinterleaveScalar(in, r, g, b, 0, done);
        done = DeinterleaveSsse3<true>(in, r, g, b, done, w);
    } else if (HasSsse3()) {
        done = DeinterleaveSsse3<false>(in, r, g, b, 0, w);
    }
#else
    (void)stream;
#endif
    DeinterleaveScalar(in, r, g, b, done, w);
}

void CopyRow(BYTE* to, const BYTE* from, int w, bool stream) {
#ifdef IMAGING_SSSE3
    if (stream) {
        const std::size_t n = std::size_t(w), head = std::size_t(AlignedFrom(to, 1, w));
        std::memcpy(to, from, head);
        const std::size_t done = StreamCopySsse3(to, from, head, n);
        std::memcpy(to + done, from + done, n - done);
        return;
    }
#else
    (void)stream;
#endif
    std::memcpy(to, from, std::size_t(w));
}

// What the split makes of an 8-bit pixel value in each channel: its
// palette's colour, or the value itself without one.
struct ChannelMaps {
    std::array<std::array<BYTE, 256>, 3> map{};
    bool isRamp = true;  // every channel the value itself
};

ChannelMaps ChannelMapsOf(const std::vector<PaletteEntry>& palette) {
    ChannelMaps m;
    for (int i = 0; i < 256; ++i) {
        const bool listed = std::size_t(i) < palette.size();
        m.map[0][i] = listed ? palette[i].red : BYTE(i);
        m.map[1][i] = listed ? palette[i].green : BYTE(i);
        m.map[2][i] = listed ? palette[i].blue : BYTE(i);
    }
    for (int i = 0; i < 256 && m.isRamp; ++i) m.isRamp = m.map[0][i] == i && m.map[1][i] == i && m.map[2][i] == i;
    return m;
}

// The w pixels of one 8- or 24-bit row into one row of each plane.
void SplitRow(const BYTE* in, int bits, const ChannelMaps& maps, BYTE* r, BYTE* g, BYTE* b, int w, bool stream) {
    if (bits == 8 && maps.isRamp) {
        // A grey ramp (or no palette) gives each plane the row itself.
        for (BYTE* p : {r, g, b}) CopyRow(p, in, w, stream);
    } else if (bits == 24) {
        Deinterleave(in, r, g, b, w, stream);
    } else {
        for (int x = 0; x < w; ++x) {
            r[x] = maps.map[0][in[x]];
            g[x] = maps.map[1][in[x]];
            b[x] = maps.map[2][in[x]];
        }
    }
}

bool CanSplit(const PageImage& source) {
    return !source.Empty() && (source.BitsPerPixel() == 8 || source.BitsPerPixel() == 24);
}

}  // namespace

namespace test {
void StreamEveryPlane(bool on) { g_streamingBytes.store(on ? 0 : kStreamingBytes); }
}  // namespace test

bool SplitPlanes(const PageImage& source, PageImage& red, PageImage& green, PageImage& blue) {
    std::array<PageImage*, 3> planes{&red, &green, &blue};
    if (!CanSplit(source)) {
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
    const ChannelMaps maps = ChannelMapsOf(source.Palette());
    const int stride = red.BytesPerLine();
    const bool stream = Streams(3 * red.Size());
    for (int y = 0; y < h; ++y) {
        BYTE* r = red.Row(y);
        BYTE* g = green.Row(y);
        BYTE* b = blue.Row(y);
        SplitRow(source.Row(y), source.BitsPerPixel(), maps, r, g, b, w, stream);
        for (BYTE* p : {r, g, b}) ClearPadding(p, std::size_t(w), stride);
    }
    EndStreaming(stream);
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
    const bool stream = Streams(target.Size());
    for (int y = 0; y < h; ++y) {
        BYTE* out = target.Row(y);
        Interleave(red.Row(y), green.Row(y), blue.Row(y), out, w, stream);
        ClearPadding(out, 3 * std::size_t(w), stride);
    }
    EndStreaming(stream);
    target.XResolution = red.XResolution;
    target.YResolution = red.YResolution;
    return true;
}

bool SplitAndMergePlanes(const PageImage& source, PageImage& target) {
    if (!CanSplit(source)) {
        target.Free();
        return false;
    }
    const int w = source.Width(), h = source.Height();
    if (!Shape(target, w, h, 24, {})) return false;
    const ChannelMaps maps = ChannelMapsOf(source.Palette());
    // One row of each plane, which stays in the processor's cache from its
    // split to its merge.
    std::vector<BYTE> planeRows(3 * std::size_t(w));
    BYTE* r = planeRows.data();
    BYTE* g = r + w;
    BYTE* b = g + w;
    const int stride = target.BytesPerLine();
    const bool stream = Streams(target.Size());
    for (int y = 0; y < h; ++y) {
        SplitRow(source.Row(y), source.BitsPerPixel(), maps, r, g, b, w, false);
        BYTE* out = target.Row(y);
        Interleave(r, g, b, out, w, stream);
        ClearPadding(out, 3 * std::size_t(w), stride);
    }
    EndStreaming(stream);
    target.XResolution = source.XResolution;
    target.YResolution = source.YResolution;
    return true;
}

}  // namespace plat::imaging
