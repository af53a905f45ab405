// Internal: finding a file by name the way the loader of libraries and
// programs does (without regard to case, in the standard folders).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace plat {

// The regular file of `folder` named `file` (UTF-8), compared without regard to case.
std::optional<std::filesystem::path> FindInFolder(const std::filesystem::path& folder, const std::string& file);

// The folders a bare library or program name is looked for in, in order: the
// program's folder, the current directory, the system directory and the
// Windows directory (those that can be named).
std::vector<std::filesystem::path> StandardSearchFolders();

}  // namespace plat
