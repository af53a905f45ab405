// plat::ReplaceFileWhole (win/file_replace.h): AtomicWriteFile under the
// file's lock, for a Windows name.
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "file_common.h"
#include "core/stored_write.h"
#include "host/host_files.h"
#include "win/error.h"
#include "win/file_replace.h"
#include "win/files.h"

namespace plat {

// Replaces the whole content of a file named in Windows form with the given pieces, joined in
// order. The checks run from the path to the target, each with its own last error, before the lock
// is taken and AtomicWriteFile is called. The lock object lives to the end of the function, so it
// covers the write.
bool ReplaceFileWhole(LPCSTR name, std::span<const std::span<const BYTE>> pieces) {
    auto path = ResolveFileName(name);
    if (!path) return false;
    std::error_code ec;
    if (!std::filesystem::is_directory(path->parent_path(), ec)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // Only a file gives way, and a read-only one does not (as MoveFileExA).
    struct stat existing {};
    // A failing lstat means there is nothing to protect, and the write goes on to create the file.
    if (::lstat(path->c_str(), &existing) == 0 &&
        (S_ISDIR(existing.st_mode) || (!S_ISLNK(existing.st_mode) && (FileAttributes(existing) & FILE_ATTRIBUTE_READONLY)))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    std::string content;
    for (const auto& piece : pieces) content.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    FileLock lock(*path);
    if (!lock.Held()) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return false;
    }
    if (!AtomicWriteFile(*path, content)) {
        // errno must be read directly after the failed write, before another call can change it.
        SetLastError(Win32ErrorFromErrno(errno));
        return false;
    }
    SetLastError(ERROR_SUCCESS);
    return true;
}

}  // namespace plat
