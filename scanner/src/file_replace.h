// Files the library writes whole (Prnu.dat, firmDebug.txt): written beside
// the target and renamed over it, so a process killed mid-write or a full
// disk leaves the old copy in place.
#pragma once

#include <span>
#include <string>

#include "win/types.h"

namespace rt552c {

// Writes the pieces, one after the other, into "<name>.new" and renames it
// to name. False (the old file kept, the temporary removed) when any step
// fails.
bool ReplaceWholeFile(const std::string& name, std::span<const std::span<const BYTE>> pieces);

}  // namespace rt552c
