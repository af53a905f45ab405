#include "imaging/colour_planes.h"

#include <array>
#include <cstring>

#include "imaging/page_ops.h"

namespace plat::imaging {

bool SplitPlanes(const PageImage& source, PageImage& red, PageImage& green, PageImage& blue) {
    red.Free();
    green.Free();
    blue.Free();
    const int bits = source.BitsPerPixel();
    if (source.Empty() || (bits != 8 && bits != 24)) return false;
    const int w = source.Width(), h = source.Height();
    std::array<PageImage*, 3> planes{&red, &green, &blue};
    for (PageImage* p : planes)
        if (!CreateBitmap(w, h, 8, *p)) {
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
    bool ramp = true;
    for (int i = 0; i < 256 && ramp; ++i) ramp = map[0][i] == i && map[1][i] == i && map[2][i] == i;
    for (int y = 0; y < h; ++y) {
        const BYTE* in = source.Row(y);
        if (bits == 8 && ramp) {
            for (PageImage* p : planes) std::memcpy(p->Row(y), in, std::size_t(w));
            continue;
        }
        BYTE* r = red.Row(y);
        BYTE* g = green.Row(y);
        BYTE* b = blue.Row(y);
        if (bits == 24) {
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
    }
    for (PageImage* p : planes) {
        p->XResolution = source.XResolution;
        p->YResolution = source.YResolution;
    }
    return true;
}

bool MergePlanes(const PageImage& red, const PageImage& green, const PageImage& blue, PageImage& target) {
    target.Free();
    for (const PageImage* p : {&red, &green, &blue})
        if (p->Empty() || p->BitsPerPixel() != 8 || p->Width() != red.Width() || p->Height() != red.Height())
            return false;
    const int w = red.Width(), h = red.Height();
    if (!CreateBitmap(w, h, 24, target)) return false;
    for (int y = 0; y < h; ++y) {
        const BYTE* r = red.Row(y);
        const BYTE* g = green.Row(y);
        const BYTE* b = blue.Row(y);
        BYTE* out = target.Row(y);
        for (int x = 0; x < w; ++x, out += 3) {
            out[0] = r[x];
            out[1] = g[x];
            out[2] = b[x];
        }
    }
    target.XResolution = red.XResolution;
    target.YResolution = red.YResolution;
    return true;
}

}  // namespace plat::imaging
