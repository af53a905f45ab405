// Test knobs of win/gdi.h: used only by tests, fuzz targets, benchmarks and
// the demonstration tools, never by the system's own code.
#pragma once

#include "win/gdi.h"
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::test {

// Makes EngCheckAbort report an abort for every surface of the device
// (null: every device), as the engine does for a cancelled job.
void SetEngineAbort(HDEV device, bool aborted);
// Makes the next `count` EngCreateBitmap calls that would allocate more than
// `minBytes` fail, as when memory runs out.
void FailBitmapsAbove(size_t minBytes, int count);

}  // namespace plat::test

PLAT_API_END
