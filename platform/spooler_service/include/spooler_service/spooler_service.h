// Internal: the spooler service process of a root (spoolsv). It listens on
// Root()/run/spoolsv, answers the clients of spooler_wire.h, one thread per
// connection, and ends when its socket is removed or replaced (the root was
// deleted, or another service took its place) or on a stop request.
#pragma once
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::spool {

// Runs the service; returns the process's exit code when it cannot start.
int RunService();

}  // namespace plat::spool

PLAT_API_END
