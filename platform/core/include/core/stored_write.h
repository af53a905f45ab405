// Writing a stored file of the root (registry, profiles, spooler tables).
#pragma once

#include <filesystem>
#include <string_view>

#include "host/host_files.h"
#include "win/export.h"

PLAT_API_BEGIN

namespace plat {

// AtomicReplaceFile (host/host_files.h) for the root's stored files: the
// root setting disk.full=1 makes it fail (errno ENOSPC) with the old content
// kept, as it does WriteFile.
bool AtomicWriteFile(const std::filesystem::path& path, std::string_view content);

}  // namespace plat

PLAT_API_END
