// A bitmap as three colour planes and back: the copy printing hands every
// grey or colour page to the printer as a 24-bit picture this way.
#pragma once

#include "imaging/page_image.h"
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::imaging {

// The red, green and blue planes of an 8-bit (through its palette; without
// one a grey ramp) or 24-bit bitmap: three 8-bit bitmaps of its size with a
// grey ramp, its resolution kept. Planes that already hold bitmaps of that
// shape (the planes of the last sheet) keep their memory and are written
// over. False (the planes empty) for another depth or without memory.
bool SplitPlanes(const PageImage& source, PageImage& red, PageImage& green, PageImage& blue);

// One 24-bit bitmap of three 8-bit planes of one size, the resolution of
// the red plane, written in one pass over the rows. A target that already
// holds a 24-bit bitmap of that size keeps its memory. False (target empty)
// when they differ or without memory.
bool MergePlanes(const PageImage& red, const PageImage& green, const PageImage& blue, PageImage& target);

// The 24-bit bitmap that SplitPlanes and then MergePlanes make of `source`,
// byte for byte, made a row at a time: each row is split into one row of
// each plane, which is merged back at once while it is still in the
// processor's cache, so the planes of the whole page are never written to
// memory and read back. `target` (another bitmap than `source`) keeps its
// memory when it already holds a 24-bit bitmap of that size. False (target
// empty) for another depth or without memory.
bool SplitAndMergePlanes(const PageImage& source, PageImage& target);

}  // namespace plat::imaging

PLAT_API_END
