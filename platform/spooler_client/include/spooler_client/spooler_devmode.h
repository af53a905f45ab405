// Internal: a printer's settings record in its two forms. The service keeps
// the wide form (DEVMODEW, dmSize 188, 212 or 220, then dmDriverExtra bytes
// of the driver's private part); the A calls see the narrow form (DEVMODEA,
// dmSize 124, 148 or 156), whose device and form names are in the system
// code page. The private part is carried whole either way.
#pragma once

#include <string>
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::spool {

// The narrow record of a wide one; empty when the bytes are no whole wide
// record (too short for its header or for dmSize + dmDriverExtra).
std::string NarrowDevmode(const std::string& wide);
// The wide record of a narrow one; empty when the bytes are no whole narrow record.
std::string WideDevmode(const std::string& narrow);

}  // namespace plat::spool

PLAT_API_END
