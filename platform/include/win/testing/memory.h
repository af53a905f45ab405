// Test knobs of win/memory.h: used only by tests, fuzz targets, benchmarks and
// the demonstration tools, never by the system's own code.
#pragma once

#include "win/memory.h"
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::test {

// Allocation failures for the out-of-memory paths, for GlobalAlloc, HeapAlloc
// and HeapReAlloc of this process. FailNthAllocation(1) fails the next one,
// (n) the n-th from now, once; 0 turns it off.
void FailNthAllocation(unsigned n);
// Every allocation of more than `bytes` fails until cleared.
void FailAllocationsAbove(size_t bytes);
// Turns both off.
void ClearAllocationFailures();

}  // namespace plat::test

PLAT_API_END
