// Internal: mapping Windows paths onto the root.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include "win/export.h"

PLAT_API_BEGIN

namespace plat {

// Maps a Windows path in the system code page ("c:\windows\win.ini",
// "z:\usr\bin", "\temp\x" on the current drive, or relative to the current
// directory) to a Linux path. Each component that exists is found without
// regard to case; the rest keep their spelling. Returns nothing for names
// that cannot be mapped (an unknown drive, a device name).
std::optional<std::filesystem::path> ResolveWindowsPath(std::string_view windowsPath);
// The same for a Windows path already in UTF-8 (from a wide-character call).
std::optional<std::filesystem::path> ResolveWindowsPathUtf8(std::string_view utf8Path);
// The same for a name asked for again and again (a profile file): a name
// from a drive's root is kept with a watch on its folders and given again,
// without a copy, while the watch stays current (null for a name that
// cannot be mapped).
std::shared_ptr<const std::filesystem::path> ResolveWindowsPathKept(std::string utf8Path);

// The Windows form (system code page) of a Linux path: under the root's c
// folder it becomes "C:\...", anything else "Z:\...".
std::string ToWindowsPath(const std::filesystem::path& linuxPath);

}  // namespace plat

PLAT_API_END
