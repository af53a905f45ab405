// Internal: Windows names, errors and attributes for the file functions.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "win/files.h"

namespace plat {

// The Windows error for a Linux errno value.
DWORD Win32ErrorFromErrno(int err);
// For a name that does not exist: ERROR_FILE_NOT_FOUND when its folder
// exists, ERROR_PATH_NOT_FOUND when the folder is missing too.
DWORD MissingNameError(const std::filesystem::path& path);
// Sets the last error for a failed call on `path`; ENOENT is refined by
// MissingNameError.
void SetLastErrorFromErrno(int err, const std::filesystem::path& path);
// A Windows file name mapped onto the root, or nothing with the last error set
// (ERROR_INVALID_PARAMETER for null, ERROR_PATH_NOT_FOUND for an empty name
// or one that cannot be mapped).
std::optional<std::filesystem::path> ResolveFileName(LPCSTR name);

// FILE_ATTRIBUTE_* of a file: a folder, read-only when nobody may write,
// NORMAL when nothing else applies.
DWORD FileAttributes(const struct stat& st);
FILETIME ToFileTime(const struct timespec& time);

}  // namespace plat
