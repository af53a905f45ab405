// The engine's blend services on 1-bit bitmaps, each a small function on
// the halftone core: a parallelogram blit, alpha blending of a source over
// the target, gradient fills of rectangles and triangles, and the
// transparent blit with a colour key. Greys are halftoned as the stretch
// blit halftones them: the device's gamma, then its cell at the pixel's
// phase ((x - origin x) mod width, (y - origin y) mod height).
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "gdi_raster.h"
#include "win/error.h"
#include "win/gdi_path.h"

using namespace plat;
using namespace plat::gdi;

namespace {

// Turns a grey into a 1-bit pixel by comparing it with a threshold cell that repeats over the
// target. Each drawing call that needs it builds one, so the gamma table is computed once per call
// and not per pixel.
class Halftone {
public:
    // The device's gamma is stored in ten-thousandths: 10000 leaves greys as they are, while 20000
    // squares them, so that 128 becomes 64.
    Halftone(HDEV device, POINTL origin) : cells_(DeviceHalftone(device)), origin_(origin) {
        for (int l = 0; l < 256; ++l)
            gamma_[l] = static_cast<BYTE>(std::lround(255.0 * std::pow(l / 255.0, cells_.gamma / 10000.0)));
    }
    // Greys outside 0 to 255 are clamped before the table lookup. A level of 200 leaves 55, so
    // cells up to 55 give 0 and higher ones give 1; level 0 gives 0 in every cell.
    int Index(LONG x, LONG y, int grey) const {
        const int level = gamma_[std::clamp(grey, 0, 255)];
        const BYTE cell = cells_.cells[Mod(y - origin_.y, cells_.height) * cells_.width + Mod(x - origin_.x, cells_.width)];
        return 255 - level >= cell ? 0 : 1;
    }

private:
    HalftoneCells cells_;
    POINTL origin_;
    BYTE gamma_[256];
};

// The size and the scan pointer are checked too, because the drawing code addresses the target's
// rows directly.
bool IsOneBit(const SURFOBJ* s) {
    return s != nullptr && s->iBitmapFormat == BMF_1BPP && s->pvScan0 != nullptr && s->sizlBitmap.cx > 0 &&
           s->sizlBitmap.cy > 0;
}
bool IsReadable(const SURFOBJ* s) {
    return s != nullptr && s->pvScan0 != nullptr && BitsPerPixel(s->iBitmapFormat) != 0;
}

// Sets every pixel of `bounds` inside the clip that `pixel` answers 0 or 1
// for (-1 leaves it as it is).
void Render(SURFOBJ* target, CLIPOBJ* clip, const RECTL& bounds, const std::function<int(LONG, LONG)>& pixel) {
    // Cropping to the surface keeps the row and word addresses below inside the bitmap, however
    // far the caller's bounds reach.
    const RECTL area = Intersect(Ordered(bounds), {0, 0, target->sizlBitmap.cx, target->sizlBitmap.cy});
    const std::vector<RECTL> rects = ClipRects(clip, area);
    const View t = ViewOf(target);
    const LONG rowBytes = t.RowBytes();
    for (const RECTL& r : rects) {
        // The right edge is exclusive, hence the - 1: a rectangle from 30 to 70 touches words 0 to
        // 2, with pixels 30-31, 32-63 and 64-69.
        const LONG wFirst = r.left / 32, wLast = (r.right - 1) / 32;
        for (LONG y = r.top; y < r.bottom; ++y) {
            BYTE* row = t.Row(y);
            for (LONG w = wFirst; w <= wLast; ++w) {
                Word value = 0, mask = 0;
                const LONG x0 = std::max(r.left, w * 32), x1 = std::min(r.right, w * 32 + 32);
                for (LONG x = x0; x < x1; ++x) {
                    const int v = pixel(x, y);
                    if (v < 0) continue;
                    // The leftmost pixel of a word is its highest bit, so x = 33 is bit 30 of word
                    // 1.
                    const Word bit = Word{1} << (31 - (x & 31));
                    mask |= bit;
                    if (v) value |= bit;
                }
                if (mask == 0) continue;
                // The word is read and stored only after its pixels are computed, so a callback
                // that reads the target, as alpha blending does, still sees the old values. Bits
                // outside the mask are kept.
                const Word d = LoadWord(row, rowBytes, w);
                StoreWord(row, rowBytes, w, (d & ~mask) | (value & mask));
            }
        }
    }
}

// A set bit counts as white (255) and a clear one as black. Pixel 10 is bit 5 of byte 1.
int TargetGrey(const View& t, LONG x, LONG y) { return (t.Row(y)[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0; }

// Uses the high byte of each 16-bit channel. The weights add up to 256, so full white gives
// exactly 255.
int Grey16(const TRIVERTEX& v) { return (77 * (v.Red >> 8) + 151 * (v.Green >> 8) + 28 * (v.Blue >> 8)) >> 8; }

// The nearest source pixel of target pixel x along a stretch of dw target
// pixels over sw source pixels.
LONG Nearest(LONG u, LONG dw, LONG sw) {
    // Maps the centre of the target pixel, not its left edge: 4 pixels over 2 source pixels read
    // 0, 0, 1, 1. For u below dw the result stays below sw, and the 64-bit products keep large
    // sizes from overflowing.
    return static_cast<LONG>((2 * static_cast<long long>(u) + 1) * sw / (2 * static_cast<long long>(dw)));
}

}  // namespace

extern "C" {

// Walks the target's pixels and maps each back into the source, so a turned or enlarged picture
// has no holes. An empty source rectangle or a flat parallelogram succeeds without drawing.
BOOL WINAPI EngPlgBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate, COLORADJUSTMENT*,
                      POINTL* brushOrigin, POINTFIX* points, RECTL* sourceRect, POINTL* maskPoint, ULONG mode) {
    if (!IsOneBit(target) || !IsReadable(source) || points == nullptr || sourceRect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const RECTL src = Ordered(*sourceRect);
    const LONG sw = src.right - src.left, sh = src.bottom - src.top;
    if (sw <= 0 || sh <= 0) return TRUE;
    // Target = A + u (B - A) + v (C - A), for u and v in [0, 1).
    const double ax = points[0].x / 16.0, ay = points[0].y / 16.0;
    const double ux = points[1].x / 16.0 - ax, uy = points[1].y / 16.0 - ay;
    const double vx = points[2].x / 16.0 - ax, vy = points[2].y / 16.0 - ay;
    const double det = ux * vy - uy * vx;
    // The determinant is the signed area; near zero the corners lie on one line and the mapping
    // cannot be inverted.
    if (std::fabs(det) < 1e-9) return TRUE;
    const double xs[4] = {ax, ax + ux, ax + vx, ax + ux + vx}, ys[4] = {ay, ay + uy, ay + vy, ay + uy + vy};
    // The box around all four corners, the fourth being B + C - A. It may be too large, since the
    // callback rejects pixels outside the parallelogram.
    const RECTL bounds{static_cast<LONG>(std::floor(*std::min_element(xs, xs + 4))),
                       static_cast<LONG>(std::floor(*std::min_element(ys, ys + 4))),
                       static_cast<LONG>(std::ceil(*std::max_element(xs, xs + 4))) + 1,
                       static_cast<LONG>(std::ceil(*std::max_element(ys, ys + 4))) + 1};
    const View s = ViewOf(source);
    // A mask in any other format is ignored, and the empty view then stands for having no mask.
    const View m = mask != nullptr && mask->iBitmapFormat == BMF_1BPP ? ViewOf(mask) : View{};
    const POINTL mp = maskPoint != nullptr ? *maskPoint : POINTL{0, 0};
    const bool halftone = mode == HALFTONE && source->iBitmapFormat != BMF_1BPP;
    const Halftone ht(target->hdev, brushOrigin != nullptr ? *brushOrigin : POINTL{0, 0});
    const MonoXlate xl(xlate, s.format);
    Render(target, clip, bounds, [&](LONG x, LONG y) {
        const double px = x + 0.5 - ax, py = y + 0.5 - ay;
        // Solves the mapping for the pixel's centre. With A (0,0), B (10,0) and C (0,5), pixel
        // (2,1) gives u = 2.5 * 5 / 50 = 0.25 and v = 10 * 1.5 / 50 = 0.3; in an 8 by 10 source
        // that is column 2, row 3.
        const double u = (px * vy - py * vx) / det, v = (ux * py - uy * px) / det;
        if (u < 0 || u >= 1 || v < 0 || v >= 1) return -1;
        // Though u is below 1, the product may round up to sw, so the minimum keeps the read
        // inside the rectangle.
        const LONG sx = src.left + std::min(sw - 1, static_cast<LONG>(u * sw));
        const LONG sy = src.top + std::min(sh - 1, static_cast<LONG>(v * sh));
        // The mask is addressed from the source rectangle's corner plus the mask point, not from
        // the target; a 0 there leaves the target pixel alone.
        if (m.scan0 != nullptr && ReadPixel(m, sx - src.left + mp.x, sy - src.top + mp.y) == 0) return -1;
        const ULONG value = ReadPixel(s, sx, sy);
        return halftone ? ht.Index(x, y, SourceGrey(xlate, s.format, value)) : xl.Index(value);
    });
    return TRUE;
}

// Blends in grey: both the source and the 1-bit target become 0 to 255, are mixed, and go back
// through the halftone. The source is stretched by nearest pixel.
BOOL WINAPI EngAlphaBlend(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* targetRect,
                          RECTL* sourceRect, BLENDOBJ* blend) {
    if (!IsOneBit(target) || !IsReadable(source) || targetRect == nullptr || sourceRect == nullptr || blend == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const RECTL trg = Ordered(*targetRect), src = Ordered(*sourceRect);
    const LONG dw = trg.right - trg.left, dh = trg.bottom - trg.top, sw = src.right - src.left, sh = src.bottom - src.top;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return TRUE;
    const BLENDFUNCTION f = blend->BlendFunction;
    const int constant = f.SourceConstantAlpha;
    // Only 32-bit pixels have an alpha byte to read; other formats use the constant alpha alone.
    const bool perPixel = (f.AlphaFormat & AC_SRC_ALPHA) && source->iBitmapFormat == BMF_32BPP;
    const View s = ViewOf(source), t = ViewOf(target);
    const Halftone ht(target->hdev, {0, 0});
    Render(target, clip, trg, [&](LONG x, LONG y) {
        const LONG sx = src.left + Nearest(x - trg.left, dw, sw), sy = src.top + Nearest(y - trg.top, dh, sh);
        const ULONG value = ReadPixel(s, sx, sy);
        const int d = TargetGrey(t, x, y);
        int out;
        if (perPixel) {
            // Premultiplied: result = S * c + D * (1 - a * c).
            const int a = static_cast<int>(value >> 24) * constant / 255;
            const int sg = SourceGrey(nullptr, BMF_32BPP, value & 0xFFFFFF);
            // Source grey 100 with alpha 128 and constant 255 over white gives 100 + 127 = 227.
            // The source is not multiplied by its alpha again, since it already contains it.
            out = (sg * constant + 127) / 255 + (d * (255 - a) + 127) / 255;
        } else {
            const int sg = SourceGrey(xlate, s.format, value);
            // The 127 rounds to nearest: black at constant 128 over white gives (255 * 127 + 127)
            // / 255 = 127.
            out = (sg * constant + d * (255 - constant) + 127) / 255;
        }
        return ht.Index(x, y, std::min(out, 255));
    });
    return TRUE;
}

// Draws the mesh elements in order, so later ones cover earlier ones. An element naming a vertex
// beyond the array is skipped and the rest are still drawn.
BOOL WINAPI EngGradientFill(SURFOBJ* target, CLIPOBJ* clip, XLATEOBJ*, TRIVERTEX* vertices, ULONG vertexCount,
                            PVOID mesh, ULONG meshCount, RECTL* extents, POINTL* ditherOrigin, ULONG mode) {
    if (!IsOneBit(target) || vertices == nullptr || (mesh == nullptr && meshCount > 0) || mode > GRADIENT_FILL_TRIANGLE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const Halftone ht(target->hdev, ditherOrigin != nullptr ? *ditherOrigin : POINTL{0, 0});
    const RECTL limit = extents != nullptr ? Ordered(*extents) : RECTL{0, 0, target->sizlBitmap.cx, target->sizlBitmap.cy};
    for (ULONG i = 0; i < meshCount; ++i) {
        if (mode == GRADIENT_FILL_TRIANGLE) {
            const auto& tri = static_cast<const GRADIENT_TRIANGLE*>(mesh)[i];
            if (tri.Vertex1 >= vertexCount || tri.Vertex2 >= vertexCount || tri.Vertex3 >= vertexCount) continue;
            const TRIVERTEX &a = vertices[tri.Vertex1], &b = vertices[tri.Vertex2], &c = vertices[tri.Vertex3];
            // Twice the signed area. Its sign cancels in the weights below, so the vertices may
            // run either way round; zero means a triangle without area.
            const double det = double(b.x - a.x) * (c.y - a.y) - double(c.x - a.x) * (b.y - a.y);
            if (det == 0) continue;
            const RECTL box{std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::max({a.x, b.x, c.x}) + 1,
                            std::max({a.y, b.y, c.y}) + 1};
            const int ga = Grey16(a), gb = Grey16(b), gc = Grey16(c);
            Render(target, clip, Intersect(box, limit), [&](LONG x, LONG y) {
                const double px = x + 0.5, py = y + 0.5;
                // Each weight is the share of one vertex. With a (0,0), b (10,0) and c (0,10),
                // pixel (2,3) gives wb 0.25, wc 0.35 and wa 0.4, so greys 0, 200 and 100 mix to
                // 85.
                const double wb = ((px - a.x) * (c.y - a.y) - (c.x - a.x) * (py - a.y)) / det;
                const double wc = ((b.x - a.x) * (py - a.y) - (px - a.x) * (b.y - a.y)) / det;
                const double wa = 1 - wb - wc;
                if (wa < 0 || wb < 0 || wc < 0) return -1;
                return ht.Index(x, y, static_cast<int>(std::lround(wa * ga + wb * gb + wc * gc)));
            });
        } else {
            const auto& gr = static_cast<const GRADIENT_RECT*>(mesh)[i];
            if (gr.UpperLeft >= vertexCount || gr.LowerRight >= vertexCount) continue;
            const TRIVERTEX &a = vertices[gr.UpperLeft], &b = vertices[gr.LowerRight];
            const RECTL box = Ordered({a.x, a.y, b.x, b.y});
            const bool across = mode == GRADIENT_FILL_RECT_H;
            // Start and span keep the order of the vertices although the box is sorted: from x =
            // 10 to 0, pixel 4 has at = -6 and span = -10, still six tenths of the way.
            const LONG from = across ? a.x : a.y, span = across ? b.x - a.x : b.y - a.y;
            const int ga = Grey16(a), gb = Grey16(b);
            Render(target, clip, Intersect(box, limit), [&](LONG x, LONG y) {
                const LONG at = (across ? x : y) - from;
                // From grey 0 to 200 over 100 pixels, offset 25 gives 50. The zero test guards the
                // division.
                const int g = span == 0 ? ga : static_cast<int>(ga + static_cast<long long>(gb - ga) * at / span);
                return ht.Index(x, y, g);
            });
        }
    }
    return TRUE;
}

// Copies through the two-colour translation without halftoning, leaving the target unchanged
// wherever the source has the key colour.
BOOL WINAPI EngTransparentBlt(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* targetRect,
                              RECTL* sourceRect, ULONG transparentColour, ULONG) {
    if (!IsOneBit(target) || !IsReadable(source) || targetRect == nullptr || sourceRect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const RECTL trg = Ordered(*targetRect), src = Ordered(*sourceRect);
    const LONG dw = trg.right - trg.left, dh = trg.bottom - trg.top, sw = src.right - src.left, sh = src.bottom - src.top;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return TRUE;
    const View s = ViewOf(source);
    const MonoXlate xl(xlate, s.format);
    Render(target, clip, trg, [&](LONG x, LONG y) {
        const ULONG value = ReadPixel(s, src.left + Nearest(x - trg.left, dw, sw), src.top + Nearest(y - trg.top, dh, sh));
        // The key is compared with the raw source value before translation, so it must be in the
        // source's own pixel format.
        if (value == transparentColour) return -1;
        return xl.Index(value);
    });
    return TRUE;
}

}  // extern "C"
