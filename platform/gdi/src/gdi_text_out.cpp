// The engine's text output onto 1-bit bitmaps from glyph bitmaps: the
// opaque rectangle first, then the ink of every glyph in the foreground
// brush under the mix, word by word inside the clip.
#include <algorithm>
#include <vector>

#include "gdi_raster.h"
#include "win/error.h"

using namespace plat;
using namespace plat::gdi;

// Fills the opaque rectangle through EngBitBlt, then merges each glyph into the surface one
// 32-pixel word at a time, using the glyph's bits as a mask and the brush's pattern row as the
// colour. Glyphs are drawn in turn and read back what is already there, so under a mix that
// depends on the target, a pixel shared by two glyphs is changed twice. An unusable foreground
// brush is found only after the opaque fill, so that FALSE can leave the rectangle painted.
extern "C" BOOL WINAPI EngTextOut(SURFOBJ* target, STROBJ* text, FONTOBJ*, CLIPOBJ* clip, RECTL*, RECTL* opaqueRect,
                                  BRUSHOBJ* foreground, BRUSHOBJ* opaque, POINTL* brushOrigin, MIX mix) {
    if (target == nullptr || target->iBitmapFormat != BMF_1BPP || target->pvScan0 == nullptr || text == nullptr ||
        foreground == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (opaqueRect != nullptr && opaque != nullptr &&
        !EngBitBlt(target, nullptr, nullptr, clip, nullptr, opaqueRect, nullptr, nullptr, opaque, brushOrigin, 0xF0F0))
        return FALSE;
    if (text->cGlyphs == 0 || text->pgp == nullptr) return TRUE;
    const RECTL surface{0, 0, target->sizlBitmap.cx, target->sizlBitmap.cy};
    const std::vector<RECTL> rects = ClipRects(clip, surface);
    if (rects.empty()) return TRUE;
    const View t = ViewOf(target);
    const LONG rowBytes = t.RowBytes();
    // A mix whose low byte is zero draws as R2_COPYPEN.
    const BYTE rop = Rop3OfMix(mix & 0xFF ? mix : R2_COPYPEN);
    // Rounded up, so a surface 33 pixels wide has 2 words; the pattern rows are indexed by the
    // same word numbers as the target rows.
    const LONG words = (surface.right + 31) / 32;
    PatternWords pattern(foreground, brushOrigin != nullptr ? *brushOrigin : POINTL{0, 0}, 0, words);
    if (!pattern.Valid()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    for (ULONG g = 0; g < text->cGlyphs; ++g) {
        const GLYPHPOS& pos = text->pgp[g];
        const GLYPHBITS* bits = pos.pgdf;
        if (bits == nullptr || bits->sizlBitmap.cx <= 0 || bits->sizlBitmap.cy <= 0) continue;
        const LONG left = pos.ptl.x + bits->ptlOrigin.x, top = pos.ptl.y + bits->ptlOrigin.y;
        const RECTL box{left, top, left + bits->sizlBitmap.cx, top + bits->sizlBitmap.cy};
        const LONG glyphRowBytes = (bits->sizlBitmap.cx + 7) / 8;
        for (const RECTL& clipRect : rects) {
            const RECTL r = Intersect(box, clipRect);
            if (Empty(r)) continue;
            // The right edge is exclusive: a box from 30 to 64 covers words 0 and 1, not 2.
            const LONG wFirst = r.left / 32, wLast = (r.right - 1) / 32;
            for (LONG y = r.top; y < r.bottom; ++y) {
                const BYTE* grow = bits->aj + static_cast<std::ptrdiff_t>(y - top) * glyphRowBytes;
                const Word* pw = pattern.Row(y);
                BYTE* row = t.Row(y);
                for (LONG w = wFirst; w <= wLast; ++w) {
                    // The offset is negative where the word starts before the glyph: with left =
                    // 40, word 1 gives -8, so the glyph's first column falls on the word's ninth
                    // pixel.
                    Word ink = Fetch32(grow, glyphRowBytes, w * 32 - left);
                    if (w == wFirst) ink &= LeftMask(r.left);
                    if (w == wLast) ink &= RightMask(r.right);
                    if (ink == 0) continue;
                    const Word d = LoadWord(row, rowBytes, w);
                    const Word v = Rop3(rop, d, 0, pw[w]);
                    // Pixels without ink keep their old value, whatever the mix computed for them.
                    StoreWord(row, rowBytes, w, (d & ~ink) | (v & ink));
                }
            }
        }
    }
    return TRUE;
}
