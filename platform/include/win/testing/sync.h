// Test knobs of win/sync.h: used only by tests, fuzz targets, benchmarks and
// the demonstration tools, never by the system's own code.
#pragma once

#include "win/sync.h"
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::test {
// Threads of this process blocked in a wait on the event at this moment
// (0 for a handle that is not an event). Lets tests pulse only once their
// waiters wait.
std::size_t EventWaiters(HANDLE event);

}  // namespace plat::test

PLAT_API_END
