// Internal: the root without a copy, for the platform's own per-call lookups.
#pragma once

#include <filesystem>
#include "win/export.h"

PLAT_API_BEGIN

namespace plat {

// The root Root() gives. Each root used is kept for the process at one
// address, so the reference stays valid and its address names the root.
const std::filesystem::path& RootPath();

// The root's settings file (code page and the root settings), by its name
// within the root.
inline constexpr const char* kRootSettingsFile = "platform.conf";

}  // namespace plat

PLAT_API_END
