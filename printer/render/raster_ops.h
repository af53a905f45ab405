// Operations on raster blocks before compression: the dot count and the
// toner-save thinning. Both work on the block's bytes (1 bit = black dot).
#pragma once

#include <cstddef>

#include "win/types.h"

namespace render {

// Number of 1 bits in the bytes.
DWORD CountDots(const BYTE* bytes, size_t count);
// Thins the bytes in place for toner save; resolutionCode 4 is the 1200-dpi
// mapping, every other code the per-nibble mapping. Thinning twice changes nothing more.
void TonerSaveThin(BYTE* bytes, size_t count, int resolutionCode);

}  // namespace render
