// MoveFileA and MoveFileExA: a rename, or for a file on another drive a copy
// and a removal.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <system_error>

#include "file_common.h"
#include "win/codepage.h"
#include "win/error.h"
#include "win/files.h"

namespace {

namespace fs = std::filesystem;

// Renames without ever replacing an existing name; errno on failure.
int RenameNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: check first, then rename.
    struct stat st{};
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Renames, over an existing name only when asked (rename(2) replaces it in
// one step); errno on failure.
int Rename(const fs::path& from, const fs::path& to, bool replace) {
    if (!replace) return RenameNoReplace(from, to);
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Puts a folder's entries on the disk.
void SyncFolder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Copies the file into a hidden temporary beside the target and renames it
// into place, so the target never appears half written; only then is the
// original removed. Returns errno, 0 on success.
int MoveAcrossDrives(const fs::path& from, const fs::path& to, bool replace) {
    static thread_local std::mt19937 rng{std::random_device{}()};
    std::string name = ".";
    name += to.filename().string();
    name += ".move";
    name += std::to_string(rng() & 0xFFFFFF);
    fs::path temp = to.parent_path() / name;
    std::error_code ec;
    if (!fs::copy_file(from, temp, fs::copy_options::none, ec)) {
        fs::remove(temp, ec);
        return ec.value() != 0 ? ec.value() : EIO;
    }
    struct stat st{};
    int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (::stat(from.c_str(), &st) == 0) {
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, temp.c_str(), times, 0);
    }
    int err = synced ? Rename(temp, to, replace) : EIO;
    if (err != 0) {
        fs::remove(temp, ec);
        return err;
    }
    if (::unlink(from.c_str()) != 0) return errno;
    return 0;
}

// The last component of a Windows name as it is spelled, in UTF-8.
std::string LastComponent(LPCSTR windowsName) {
    std::string utf8 = plat::AnsiToUtf8(windowsName);
    while (!utf8.empty() && (utf8.back() == '\\' || utf8.back() == '/')) utf8.pop_back();
    size_t sep = utf8.find_last_of("\\/");
    return sep == std::string::npos ? utf8 : utf8.substr(sep + 1);
}

constexpr DWORD kKnownMoveFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH;

BOOL Move(LPCSTR existingName, LPCSTR newName, DWORD flags) {
    if ((flags & ~kKnownMoveFlags) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
    auto from = plat::ResolveFileName(existingName);
    if (!from) return FALSE;
    auto to = plat::ResolveFileName(newName);
    if (!to) return FALSE;
    struct stat source{};
    if (::lstat(from->c_str(), &source) != 0) {
        plat::SetLastErrorFromErrno(errno, *from);
        return FALSE;
    }
    // The new name found the file itself: a change of letter case only.
    std::error_code ec;
    if (fs::equivalent(*from, *to, ec)) {
        fs::path respelled = to->parent_path() / LastComponent(newName);
        if (respelled == *from) return TRUE;
        if (::rename(from->c_str(), respelled.c_str()) != 0) {
            plat::SetLastErrorFromErrno(errno, respelled);
            return FALSE;
        }
        if (flags & MOVEFILE_WRITE_THROUGH) SyncFolder(respelled.parent_path());
        return TRUE;
    }
    struct stat existing{};
    const bool targetExists = ::lstat(to->c_str(), &existing) == 0;
    // Only a file gives way, and a read-only one does not.
    if (replace && targetExists &&
        (S_ISDIR(existing.st_mode) || S_ISDIR(source.st_mode) ||
         (!S_ISLNK(existing.st_mode) && (plat::FileAttributes(existing) & FILE_ATTRIBUTE_READONLY)))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    int err = Rename(*from, *to, replace);
    if (err == EXDEV) {
        if (S_ISDIR(source.st_mode) || (flags & MOVEFILE_COPY_ALLOWED) == 0) {
            SetLastError(ERROR_NOT_SAME_DEVICE);
            return FALSE;
        }
        err = targetExists && !replace ? EEXIST : MoveAcrossDrives(*from, *to, replace);
    }
    if (err == 0) {
        if (flags & MOVEFILE_WRITE_THROUGH) SyncFolder(to->parent_path());
        return TRUE;
    }
    if (err == EEXIST || err == ENOTEMPTY) SetLastError(ERROR_ALREADY_EXISTS);
    else if (err == ENOENT) SetLastError(ERROR_PATH_NOT_FOUND);  // the source exists: the new folder is missing
    else SetLastError(plat::Win32ErrorFromErrno(err));
    return FALSE;
}

}  // namespace

extern "C" {

BOOL WINAPI MoveFileA(LPCSTR existingName, LPCSTR newName) {
    return Move(existingName, newName, MOVEFILE_COPY_ALLOWED);
}

BOOL WINAPI MoveFileExA(LPCSTR existingName, LPCSTR newName, DWORD flags) {
    return Move(existingName, newName, flags);
}

}
