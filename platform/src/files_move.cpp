// MoveFileA: a rename, or for a file on another drive a copy and a removal.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <system_error>

#include "files_common.h"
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

// Copies the file into a hidden temporary beside the target and renames it
// into place, so the target never appears half written; only then is the
// original removed. Returns errno, 0 on success.
int MoveAcrossDrives(const fs::path& from, const fs::path& to) {
    static thread_local std::mt19937 rng{std::random_device{}()};
    fs::path temp = to.parent_path() / ("." + to.filename().string() + ".move" + std::to_string(rng() & 0xFFFFFF));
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
    int err = synced ? RenameNoReplace(temp, to) : EIO;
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

}  // namespace

extern "C" {

BOOL WINAPI MoveFileA(LPCSTR existingName, LPCSTR newName) {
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
        return TRUE;
    }
    int err = RenameNoReplace(*from, *to);
    if (err == EXDEV) {
        if (S_ISDIR(source.st_mode)) {
            SetLastError(ERROR_NOT_SAME_DEVICE);
            return FALSE;
        }
        struct stat existing{};
        err = ::lstat(to->c_str(), &existing) == 0 ? EEXIST : MoveAcrossDrives(*from, *to);
    }
    if (err == 0) return TRUE;
    if (err == EEXIST || err == ENOTEMPTY) SetLastError(ERROR_ALREADY_EXISTS);
    else if (err == ENOENT) SetLastError(ERROR_PATH_NOT_FOUND);  // the source exists: the new folder is missing
    else SetLastError(plat::Win32ErrorFromErrno(err));
    return FALSE;
}

BOOL WINAPI MoveFileExA(LPCSTR existingName, LPCSTR newName, DWORD flags) {
    if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) return MoveFileA(existingName, newName);
    auto from = plat::ResolveFileName(existingName);
    if (!from) return FALSE;
    auto to = plat::ResolveFileName(newName);
    if (!to) return FALSE;
    struct stat source{};
    struct stat target{};
    if (::lstat(from->c_str(), &source) != 0) {
        plat::SetLastErrorFromErrno(errno, *from);
        return FALSE;
    }
    const bool targetExists = ::lstat(to->c_str(), &target) == 0;
    if (!targetExists) return MoveFileA(existingName, newName);
    if (S_ISDIR(source.st_mode) || S_ISDIR(target.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::rename(from->c_str(), to->c_str()) != 0) {
        if (errno == EXDEV) SetLastError(ERROR_NOT_SAME_DEVICE);
        else plat::SetLastErrorFromErrno(errno, *to);
        return FALSE;
    }
    return TRUE;
}

}
