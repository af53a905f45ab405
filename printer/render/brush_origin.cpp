/*
 * Moves an origin by the band's own origin and folds it into one cell, so that a pattern runs on
 * unbroken across bands.
 */
#include "brush_origin.h"

namespace render {

namespace {

// C++ keeps the dividend's sign in %, so -3 with n = 16 is lifted to 13.
LONG Mod(LONG a, DWORD n) {
    if (n == 0) return 0;
    const LONG m = static_cast<LONG>(n);
    return ((a % m) + m) % m;
}

}  // namespace

POINTL AdjustBrushOrigin(const DeviceRecord& r, const POINTL* point) {
    const POINTL p = point != nullptr ? *point : POINTL{0, 0};
    return {-Mod(r.bandOriginX + p.x, r.ditherWidth), -Mod(r.bandOriginY + p.y, r.ditherHeight)};
}

POINTL AdjustPatternOrigin(const DeviceRecord& r, const POINTL* point, DWORD patternWidth, DWORD patternHeight) {
    const POINTL p = point != nullptr ? *point : POINTL{0, 0};
    return {Mod(r.bandOriginX + p.x, patternWidth), Mod(r.bandOriginY + p.y, patternHeight)};
}

}  // namespace render
