// Folder and name operations, attributes and free disk space.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "file_common.h"
#include "win/error.h"
#include "win/files.h"
#include "win/root.h"

extern "C" {

// Carries out Win32 calls on folders, files and disks with their POSIX counterparts. Each name
// goes through ResolveFileName first, and when that gives no path the call fails without setting
// an error of its own. The calls that remove something look at the target with lstat beforehand,
// because Windows refuses cases that Linux would allow or report differently. Failures from the
// system are turned from errno into a Win32 last error, with a few cases chosen by hand.
BOOL WINAPI CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
    auto target = plat::ResolveFileName(path);
    if (!target) return FALSE;
    if (::mkdir(target->c_str(), 0777) != 0) {
        // A missing parent is a missing path, not a missing file.
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : plat::Win32ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI RemoveDirectoryA(LPCSTR path) {
    auto target = plat::ResolveFileName(path);
    if (!target) return FALSE;
    struct stat st{};
    // lstat looks at the name itself, so a symbolic link to a folder counts as a non-folder and
    // gets ERROR_DIRECTORY.
    if (::lstat(target->c_str(), &st) != 0) {
        plat::SetLastErrorFromErrno(errno, *target);
        return FALSE;
    }
    if (!S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    if (::rmdir(target->c_str()) != 0) {
        SetLastError(errno == EEXIST ? ERROR_DIR_NOT_EMPTY : plat::Win32ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI DeleteFileA(LPCSTR name) {
    auto target = plat::ResolveFileName(name);
    if (!target) return FALSE;
    struct stat st{};
    if (::lstat(target->c_str(), &st) != 0) {
        plat::SetLastErrorFromErrno(errno, *target);
        return FALSE;
    }
    // unlink goes by the permissions of the containing folder, not of the file, so the read-only
    // rule has to be applied here. A link is exempt, since only the link is removed and not its
    // target.
    if (S_ISDIR(st.st_mode) || (!S_ISLNK(st.st_mode) && (plat::FileAttributes(st) & FILE_ATTRIBUTE_READONLY))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::unlink(target->c_str()) != 0) {
        plat::SetLastErrorFromErrno(errno, *target);
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI GetFileAttributesA(LPCSTR name) {
    auto target = plat::ResolveFileName(name);
    if (!target) return INVALID_FILE_ATTRIBUTES;
    struct stat st{};
    // Unlike the removing calls this follows links, so a link reports its target's attributes and
    // one without a target fails.
    if (::stat(target->c_str(), &st) != 0) {
        plat::SetLastErrorFromErrno(errno, *target);
        return INVALID_FILE_ATTRIBUTES;
    }
    return plat::FileAttributes(st);
}

BOOL WINAPI GetDiskFreeSpaceA(LPCSTR rootPath, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                              LPDWORD freeClusters, LPDWORD totalClusters) {
    std::filesystem::path folder;
    if (rootPath == nullptr) {
        std::error_code ec;
        // If the current folder cannot be read the path stays empty, and statvfs below then fails
        // with ENOENT, which becomes ERROR_PATH_NOT_FOUND.
        folder = std::filesystem::current_path(ec);
    } else if (auto resolved = plat::ResolveFileName(rootPath)) {
        folder = *resolved;
    } else {
        return FALSE;
    }
    struct statvfs vfs{};
    if (::statvfs(folder.c_str(), &vfs) != 0) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : plat::Win32ErrorFromErrno(errno));
        return FALSE;
    }
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize. The cast comes
    // first so that the product is formed in 64 bits.
    std::uint64_t freeBytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    std::uint64_t totalBytes = static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    if (plat::RootSettingInt("disk.full", 0) == 1) freeBytes = 0;
    // Comes after "disk.full", so a "disk.free" of 0 or more wins over it; -1 means not set.
    if (long setting = plat::RootSettingInt("disk.free", -1); setting >= 0) freeBytes = static_cast<std::uint64_t>(setting);
    // A configured free space may exceed the real disk, so the total is raised to keep free from
    // being larger than total.
    totalBytes = std::max(totalBytes, freeBytes);

    // The geometry reported is fixed at 4096-byte clusters whatever the host uses; the byte counts
    // are converted to it.
    constexpr DWORD kSectorBytes = 512, kSectorsPerCluster = 8, kClusterBytes = kSectorBytes * kSectorsPerCluster;
    auto clusters = [](std::uint64_t bytes) {
        // Rounds down and stops at the largest DWORD instead of wrapping: 1 GiB is 262144
        // clusters, and 4095 bytes are 0.
        return static_cast<DWORD>(std::min<std::uint64_t>(bytes / kClusterBytes, 0xFFFFFFFFu));
    };
    if (sectorsPerCluster != nullptr) *sectorsPerCluster = kSectorsPerCluster;
    if (bytesPerSector != nullptr) *bytesPerSector = kSectorBytes;
    if (freeClusters != nullptr) *freeClusters = clusters(freeBytes);
    if (totalClusters != nullptr) *totalClusters = clusters(totalBytes);
    return TRUE;
}

}
