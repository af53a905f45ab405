// Brush, halftone and pattern origins that stay in phase from band to band.
#pragma once

#include "device_record.h"

namespace render {

// -((band origin + point) mod the dither cell), per axis; a missing point is
// (0, 0), and so is the result while the cell size is not known.
POINTL AdjustBrushOrigin(const DeviceRecord& r, const POINTL* point);
// (band origin + point) mod the realised pattern's width and height.
POINTL AdjustPatternOrigin(const DeviceRecord& r, const POINTL* point, DWORD patternWidth, DWORD patternHeight);

}  // namespace render
