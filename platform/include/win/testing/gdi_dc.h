// Test knobs of win/gdi_dc.h: used only by tests, fuzz targets, benchmarks and
// the demonstration tools, never by the system's own code.
#pragma once

#include "win/gdi_dc.h"
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::test {

// Makes the next `count` StartDocW/StartDocA calls of this process fail
// (SP_ERROR, ERROR_ACCESS_DENIED) before a job is made, as when the spooler
// refuses the document; 0 turns it off.
void FailStartDoc(int count);

}  // namespace plat::test

PLAT_API_END
