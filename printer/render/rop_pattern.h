// Raster operations of a realised pattern brush on a 1-bit surface, whole
// 32-bit words at a time with the row's first and last words masked.
#pragma once

#include <vector>

#include "win/gdi.h"

namespace render {

// A realised pattern: rows of width / 8 bytes, most significant bit first;
// width a multiple of 32.
struct PatternBits {
    const BYTE* rows = nullptr;
    DWORD width = 0;
    DWORD height = 0;
};

// Whether rop4 is one of the twelve pattern operations drawn here.
bool IsPatternRop(DWORD rop4);

// Applies the operation inside each rectangle (cut to `bounds` and to the
// surface's size, empty ones skipped) of the surface's rows (`stride` bytes apart, top row first). The
// pattern row for surface row y is (y + origin.y) mod the pattern height; the
// pattern keeps the surface's 32-pixel grid, its word for the rectangle's
// first word being ((origin.x + left) / 32) mod its words per row. An
// operation that is not a pattern operation draws nothing.
void PatternRop(BYTE* bits, LONG stride, SIZEL size, const RECTL& bounds, const std::vector<RECTL>& rects,
                const PatternBits& pattern, POINTL origin, DWORD rop4);

}  // namespace render
