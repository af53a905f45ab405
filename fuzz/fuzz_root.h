// A fresh root for a target's process: a temporary folder named by
// PLATFORM_ROOT before the first platform call, removed at exit.
//
// A target that crashes, is killed or hits a time-out never runs its exit
// clean-up, so its root (and the spooler service it started there) would
// stay behind. Each root's process therefore holds a lock on the root's
// owner file for as long as it lives, and every target, before it makes its
// own root, removes the roots whose lock is free: their processes are gone.
// A service of a removed root ends by itself once its socket is gone.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace fuzz {

inline constexpr std::string_view kRootPrefix = "mfp-fuzz-";
inline constexpr const char* kOwnerFile = ".fuzz-owner";

// True when no living process holds the root. A root without an owner file
// was made by an older target, or is being made at this moment: it counts as
// dead only once it has not changed for an hour.
inline bool RootIsDead(const std::filesystem::path& root) {
    const int fd = ::open((root / kOwnerFile).c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
        const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return free;
    }
    std::error_code ec;
    const auto changed = std::filesystem::last_write_time(root, ec);
    return !ec && std::filesystem::file_time_type::clock::now() - changed > std::chrono::hours(1);
}

inline void RemoveDeadRoots(const std::filesystem::path& folder) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (!entry.path().filename().string().starts_with(kRootPrefix)) continue;
        if (!entry.is_directory(ec) || entry.is_symlink(ec)) continue;
        if (RootIsDead(entry.path())) std::filesystem::remove_all(entry.path(), ec);
    }
}

// Takes the root for this process: the owner file is locked under a name of
// its own and only then renamed into place, so no sweep ever sees it unlocked.
inline void HoldRoot(const std::filesystem::path& root) {
    const std::filesystem::path made = root / ".fuzz-owner.new";
    const int fd = ::open(made.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) std::abort();
    std::error_code ec;
    std::filesystem::rename(made, root / kOwnerFile, ec);
    if (ec) std::abort();
    // Kept open (and so locked) until the process ends.
}

inline const std::filesystem::path& TheRoot() {
    // Never destroyed: the exit handler below runs after the destructors of
    // statics made before it was registered, this one among them.
    static const std::filesystem::path* const root = [] {
        // In memory where the machine has it: targets that write files run
        // many times faster there.
        std::error_code ec;
        const bool shm = std::filesystem::is_directory("/dev/shm", ec);
        RemoveDeadRoots("/tmp");
        if (shm) RemoveDeadRoots("/dev/shm");
        std::string pattern = std::string(shm ? "/dev/shm/" : "/tmp/") + std::string(kRootPrefix) + "XXXXXX";
        const char* made = ::mkdtemp(pattern.data());
        if (!made) std::abort();
        HoldRoot(made);
        ::setenv("PLATFORM_ROOT", made, 1);
        std::filesystem::create_directories(std::filesystem::path(made) / "c" / "windows", ec);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(TheRoot(), ec);
        });
        return new std::filesystem::path(made);
    }();
    return *root;
}

// A file of the root, its folder made: where a target puts its input.
inline std::filesystem::path RootFile(const std::filesystem::path& relative) {
    const std::filesystem::path file = TheRoot() / relative;
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    return file;
}

// Rewrites a file of the root in place: the same file (the same inode) stays
// under its name, truncated to the new bytes. The platform's watch on it and
// its kept path lookups then only see it changed, where a new file renamed
// into place makes them drop their entries and make new ones in the next
// input; memory made in one input and freed in a later one counts to
// libFuzzer as a possible leak, and it runs the input again to check. Where
// the product has replaced the file meanwhile, its new file is the one
// rewritten. Plain system calls: a stream's buffer would cost an allocation
// of several kilobytes per file and input.
inline void PutFileInPlace(const std::filesystem::path& file, std::string_view bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) std::abort();
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

// Writes a file of the root through a new file renamed into place, as every
// writer of the system does (a new inode, so no reader's cache keeps the old
// content).
inline void PutFile(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::path tmp = file;
    tmp += ".fuzz-new";
    PutFileInPlace(tmp, bytes);
    std::filesystem::rename(tmp, file);
}

// The file's bytes, empty when it cannot be read.
inline std::string GetFile(const std::filesystem::path& file) {
    std::string bytes;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char chunk[4096];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<size_t>(n));
    ::close(fd);
    return bytes;
}

}  // namespace fuzz
