// The root folder that holds all Windows-namespace state of this machine
// (drives, registry, device endpoints, sockets), and its settings.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include "win/export.h"

PLAT_API_BEGIN

namespace plat {

// $PLATFORM_ROOT, or ~/.local/share/mfp-root when it is unset. The standard
// folders (c:\windows\system32, c:\windows\temp, c:\temp, dev, run) are made
// the first time a root is used.
std::filesystem::path Root();

// Settings of the root (code page, reported system version, test knobs),
// kept as "key=value" lines in $PLATFORM_ROOT/platform.conf so that every
// process started in the root sees them.
std::string RootSetting(std::string_view key, std::string_view fallback = {});
long RootSettingInt(std::string_view key, long fallback);
// Sets (or, with an empty value, removes) a setting for every process of the root.
bool SetRootSetting(std::string_view key, std::string_view value);

}  // namespace plat

PLAT_API_END
