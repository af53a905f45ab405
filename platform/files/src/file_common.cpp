/*
 * Turns the results of Linux file calls into their Windows forms: errno values into error codes,
 * stat modes into attributes and timestamps into FILETIME. Callers pass the errno they saved
 * together with the path, because ENOENT alone cannot tell a missing file from a missing folder.
 * Nothing here keeps state beyond the last error, which the conversion functions that return a
 * plain value leave alone.
 */
#include "file_common.h"

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "files/path_resolve.h"
#include "win/error.h"

namespace plat {

DWORD Win32ErrorFromErrno(int err) {
    switch (err) {
        case 0: return ERROR_SUCCESS;
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY: return ERROR_ACCESS_DENIED;
        case EEXIST: return ERROR_ALREADY_EXISTS;
        case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return ERROR_DISK_FULL;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EXDEV: return ERROR_NOT_SAME_DEVICE;
        case EBADF: return ERROR_INVALID_HANDLE;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        case EIO: return ERROR_IO_DEVICE;
        case EBUSY: return ERROR_SHARING_VIOLATION;
        // Any errno not listed still yields a nonzero code, so a failure is not mistaken for
        // success.
        default: return ERROR_GEN_FAILURE;
    }
}

DWORD MissingNameError(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path.parent_path(), ec) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

void SetLastErrorFromErrno(int err, const std::filesystem::path& path) {
    SetLastError(err == ENOENT ? MissingNameError(path) : Win32ErrorFromErrno(err));
}

std::optional<std::filesystem::path> ResolveFileName(LPCSTR name) {
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    auto path = ResolveWindowsPath(name);
    if (!path) SetLastError(ERROR_PATH_NOT_FOUND);
    return path;
}

DWORD FileAttributes(const struct stat& st) {
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    // Looks at the write bits of owner, group and others, not at this process's rights: 0444 is
    // read-only, 0644 is not.
    if ((st.st_mode & 0222) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

FILETIME ToFileTime(const struct timespec& time) {
    // Seconds from 1601 to 1970, in 100-nanosecond units.
    constexpr std::int64_t kEpochOffset = 11644473600LL * 10000000LL;
    // Fractions of a tick are dropped: 250 nanoseconds past the 1970 epoch adds 2 ticks to the
    // offset.
    std::int64_t ticks = static_cast<std::int64_t>(time.tv_sec) * 10000000LL + time.tv_nsec / 100 + kEpochOffset;
    // A time before 1601 becomes 0; cast to unsigned it would turn into a date far in the future.
    if (ticks < 0) ticks = 0;
    auto t = static_cast<std::uint64_t>(ticks);
    return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
}

}  // namespace plat
