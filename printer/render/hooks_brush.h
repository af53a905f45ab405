// The driver's own brushes: realisation of 8 x 8 pattern and hatch brushes at
// device resolution, and the raster operations of realised pattern brushes
// on the band surface with the rectangles of complex clips kept per clip.
#pragma once

#include <vector>

#include "brush_pattern.h"
#include "device_record.h"

namespace render {

inline constexpr DWORD kRealizedBrushKind = 2;

// What DrvRealizeBrush stores in the brush object (engine memory, one
// allocation: the record and then the source pattern's rows).
struct RealizedBrush {
    DWORD kind = kRealizedBrushKind;
    LONG sourceWidth = 0;
    LONG sourceHeight = 0;
    ULONG sourceFormat = 0;
    ULONG sourceFlags = 0;
    LONG sourceStride = 0;  // absolute
    ULONG hatch = 0;
    DWORD width = 0;        // realised pattern: 32 x 32, or 96 x 96
    DWORD height = 0;
    BYTE pattern[96 * 12] = {};  // rows of width / 8 bytes, 0 = black

    // The source rows, top row first, sourceStride bytes each.
    BYTE* SourceRows() { return reinterpret_cast<BYTE*>(this + 1); }
};

BOOL WINAPI DrvRealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* xlate,
                            ULONG hatch);

// The realised brush of a brush object, realising it now when the engine has
// not; null when the driver refused it.
RealizedBrush* RealizedBrushOf(BRUSHOBJ* brush);

// One of the twelve pattern operations of a realised brush on the surface,
// inside the target rectangle and the clip, with the pattern origin of
// AdjustPatternOrigin. FALSE when the clip's rectangles cannot be kept.
BOOL PatternRopBlt(DeviceRecord& r, SURFOBJ* surface, CLIPOBJ* clip, const RECTL& targetRect,
                   RealizedBrush& brush, POINTL* brushOrigin, ROP4 rop4);

// The cached rectangles of the last complex clip (null: none).
struct ClipCache {
    ULONG uniq = 0;
    std::vector<RECTL> rects;
};
void FreeClipCache(DeviceRecord& r);

// How many times complex clips were enumerated in this process.
size_t ClipEnumerations();

namespace test {
// Makes the next `count` clip lists fail as when memory runs out.
void FailClipLists(int count);
}  // namespace test

}  // namespace render
