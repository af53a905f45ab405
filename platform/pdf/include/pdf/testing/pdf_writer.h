// Test knobs of pdf/pdf_writer.h: used only by tests, fuzz targets, benchmarks and
// the demonstration tools, never by the system's own code.
#pragma once

#include "pdf/pdf_writer.h"
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::pdf::test {

// Makes the `nth` piece of document output from now throw inside the PDF
// library's writer, as when it fails while writing; 0 turns it off.
void ThrowAtWrite(int nth);

}  // namespace plat::pdf::test

PLAT_API_END
