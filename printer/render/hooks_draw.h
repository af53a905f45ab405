// The drawing hooks that forward to the engine's services on the band (or
// work) surface, with the brush and halftone origins kept in phase from band
// to band, and the colour paths: halftoned stretches for colour sources and
// raster operations on colour sources done in strips.
#pragma once

#include "device_record.h"

namespace render {

BOOL WINAPI DrvBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                      RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush,
                      POINTL* brushOrigin, ROP4 rop4);
BOOL WINAPI DrvCopyBits(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* targetRect,
                        POINTL* sourcePoint);
BOOL WINAPI DrvStretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                          COLORADJUSTMENT* adjust, POINTL* halftoneOrigin, RECTL* targetRect, RECTL* sourceRect,
                          POINTL* maskPoint, ULONG mode);
BOOL WINAPI DrvPaint(SURFOBJ* target, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix);
BOOL WINAPI DrvLineTo(SURFOBJ* target, CLIPOBJ* clip, BRUSHOBJ* brush, LONG x1, LONG y1, LONG x2, LONG y2,
                      RECTL* bounds, MIX mix);
BOOL WINAPI DrvTextOut(SURFOBJ* target, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaqueRect,
                       BRUSHOBJ* foreground, BRUSHOBJ* opaque, POINTL* brushOrigin, MIX mix);

// A colour source under a raster operation: halftoned into a 1-bit strip
// bitmap of at most 1 MB at a time, each strip then blitted with the rop.
BOOL StripStretchBlt(DeviceRecord& r, SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                     XLATEOBJ* xlate, const RECTL& targetRect, const RECTL& sourceRect, POINTL* maskPoint,
                     BRUSHOBJ* brush, POINTL* brushOrigin, ROP4 rop4);

// The surface a "work" hook draws on: the work surface while a mark is drawn.
SURFOBJ* WorkTarget(const DeviceRecord& r);
// The origin a hook passes on: adjusted to the band when the page is banded.
POINTL Origin(const DeviceRecord& r, const POINTL* point);

// Strip height of StripStretchBlt for a target of the given size.
LONG StripHeight(LONG width, LONG height);

}  // namespace render
