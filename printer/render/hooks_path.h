// The path, stroke and blend hooks: each forwards to the engine's service on
// the band (or work) surface with the origin kept in phase across bands;
// strokes on a rectangular clip that the path meets exactly get a clip one
// pixel wider to the right and bottom, so their right and bottom edges stay.
#pragma once

#include "win/gdi_path.h"

namespace render {

BOOL WINAPI DrvFillPath(SURFOBJ* target, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix,
                        FLONG options);
BOOL WINAPI DrvStrokeAndFillPath(SURFOBJ* target, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* stroke,
                                 LINEATTRS* line, BRUSHOBJ* fill, POINTL* brushOrigin, MIX fillMix, FLONG options);
BOOL WINAPI DrvStrokePath(SURFOBJ* target, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush,
                          POINTL* brushOrigin, LINEATTRS* line, MIX mix);
BOOL WINAPI DrvPlgBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                      COLORADJUSTMENT* adjust, POINTL* brushOrigin, POINTFIX* points, RECTL* sourceRect,
                      POINTL* maskPoint, ULONG mode);
BOOL WINAPI DrvAlphaBlend(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* targetRect,
                          RECTL* sourceRect, BLENDOBJ* blend);
BOOL WINAPI DrvGradientFill(SURFOBJ* target, CLIPOBJ* clip, XLATEOBJ* xlate, TRIVERTEX* vertices, ULONG vertexCount,
                            PVOID mesh, ULONG meshCount, RECTL* extents, POINTL* ditherOrigin, ULONG mode);
BOOL WINAPI DrvTransparentBlt(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* targetRect,
                              RECTL* sourceRect, ULONG transparentColour, ULONG reserved);

}  // namespace render
