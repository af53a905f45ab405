// Test knobs of imaging/colour_planes.h: used only by tests, fuzz targets, benchmarks and
// the demonstration tools, never by the system's own code.
#pragma once

#include "imaging/colour_planes.h"
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::imaging::test {
// On: every split and merge writes with streaming stores where the
// processor has them, as only large pages do otherwise; off: large pages only.
void StreamEveryPlane(bool on);

}  // namespace plat::imaging::test

PLAT_API_END
