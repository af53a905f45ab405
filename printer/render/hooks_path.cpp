/*
 * Passes path, stroke and blend calls on to the engine, drawing on the driver's surface instead of
 * the one named in the call. The path hooks use WorkTarget, while the blits, blends and gradients
 * go to the band surface. Hooks that take an origin hand on a local copy from Origin, so the
 * caller's point is not changed. DrvStrokePath alone alters the clip, through WidenedClip.
 */
#include "hooks_path.h"

#include <algorithm>

#include "hooks_draw.h"
#include "pdev.h"

namespace render {

namespace {

// A rectangular clip that the path's bounds meet at its left and top and at
// its right or bottom: the same clip one pixel wider there (null: none).
CLIPOBJ* WidenedClip(CLIPOBJ* clip, PATHOBJ* path) {
    if (clip == nullptr || clip->iDComplexity != DC_RECT) return nullptr;
    RECTFX b{};
    PATHOBJ_vGetBounds(path, &b);
    // Path bounds are fixed point with four fraction bits, so the shift rounds down to whole
    // pixels: 165 becomes 10. A path that starts left of or above the surface counts as starting
    // at 0, where it can still match the clip.
    const LONG left = std::max<LONG>(0, b.xLeft >> 4), top = std::max<LONG>(0, b.yTop >> 4);
    const LONG right = b.xRight >> 4, bottom = b.yBottom >> 4;
    const RECTL& c = clip->rclBounds;
    // Left and top must both match, but one of right and bottom is enough.
    if (left != c.left || top != c.top || (right != c.right && bottom != c.bottom)) return nullptr;
    RECTL wider = c;
    // Only the side that matches grows. With a clip of 0, 0, 100, 50 and path bounds ending at
    // 100, 40, the result is 0, 0, 101, 50.
    if (right == c.right) ++wider.right;
    if (bottom == c.bottom) ++wider.bottom;
    CLIPOBJ* out = EngCreateClip();
    // If no clip can be created the result is null, and the stroke is drawn with the caller's
    // clip.
    if (out != nullptr) plat::SetClipRects(out, &wider, 1);
    return out;
}

}  // namespace

BOOL WINAPI DrvFillPath(SURFOBJ* target, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix,
                        FLONG options) {
    DeviceRecord* r = ValidateDevice(target);
    if (r == nullptr) return FALSE;
    POINTL origin = Origin(*r, brushOrigin);
    return EngFillPath(WorkTarget(*r), path, clip, brush, &origin, mix, options);
}

BOOL WINAPI DrvStrokeAndFillPath(SURFOBJ* target, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* stroke,
                                 LINEATTRS* line, BRUSHOBJ* fill, POINTL* brushOrigin, MIX fillMix, FLONG options) {
    DeviceRecord* r = ValidateDevice(target);
    if (r == nullptr) return FALSE;
    POINTL origin = Origin(*r, brushOrigin);
    return EngStrokeAndFillPath(WorkTarget(*r), path, clip, xform, stroke, line, fill, &origin, fillMix, options);
}

BOOL WINAPI DrvStrokePath(SURFOBJ* target, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush,
                          POINTL* brushOrigin, LINEATTRS* line, MIX mix) {
    DeviceRecord* r = ValidateDevice(target);
    // The path is checked here because WidenedClip reads its bounds before the engine sees it.
    if (r == nullptr || path == nullptr) return FALSE;
    // A stroke without a brush origin is drawn from 0, 0 like the other
    // path hooks, not dropped.
    POINTL origin = Origin(*r, brushOrigin);
    CLIPOBJ* wider = WidenedClip(clip, path);
    const BOOL ok = EngStrokePath(WorkTarget(*r), path, wider != nullptr ? wider : clip, xform, brush, &origin, line, mix);
    // Only the temporary clip is deleted; the caller's own was never modified.
    if (wider != nullptr) EngDeleteClip(wider);
    return ok;
}

BOOL WINAPI DrvPlgBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                      COLORADJUSTMENT* adjust, POINTL* brushOrigin, POINTFIX* points, RECTL* sourceRect,
                      POINTL* maskPoint, ULONG mode) {
    DeviceRecord* r = ValidateDevice(target);
    if (r == nullptr) return FALSE;
    POINTL origin = Origin(*r, brushOrigin);
    return EngPlgBlt(r->bandSurface, source, mask, clip, xlate, adjust, &origin, points, sourceRect, maskPoint, mode);
}

BOOL WINAPI DrvAlphaBlend(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* targetRect,
                          RECTL* sourceRect, BLENDOBJ* blend) {
    DeviceRecord* r = ValidateDevice(target);
    if (r == nullptr) return FALSE;
    // There is no origin to adjust in this call, so everything but the target surface passes
    // unchanged.
    return EngAlphaBlend(r->bandSurface, source, clip, xlate, targetRect, sourceRect, blend);
}

BOOL WINAPI DrvGradientFill(SURFOBJ* target, CLIPOBJ* clip, XLATEOBJ* xlate, TRIVERTEX* vertices, ULONG vertexCount,
                            PVOID mesh, ULONG meshCount, RECTL* extents, POINTL* ditherOrigin, ULONG mode) {
    DeviceRecord* r = ValidateDevice(target);
    if (r == nullptr) return FALSE;
    // The dither origin follows the band like a brush origin, which keeps the dither pattern
    // continuous from one band to the next.
    POINTL origin = Origin(*r, ditherOrigin);
    return EngGradientFill(r->bandSurface, clip, xlate, vertices, vertexCount, mesh, meshCount, extents, &origin, mode);
}

BOOL WINAPI DrvTransparentBlt(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* targetRect,
                              RECTL* sourceRect, ULONG transparentColour, ULONG reserved) {
    DeviceRecord* r = ValidateDevice(target);
    if (r == nullptr) return FALSE;
    return EngTransparentBlt(r->bandSurface, source, clip, xlate, targetRect, sourceRect, transparentColour, reserved);
}

}  // namespace render
