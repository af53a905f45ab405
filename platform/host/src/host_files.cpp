#include "host/host_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "host/file_watch.h"
#include "win/temporary_replace.h"

namespace plat {

namespace {

// The locks this thread holds, by target, so that AtomicWriteFile under a
// lock can note its temporary file in the lock file.
std::vector<std::pair<std::string, int>>& HeldLocks() {
    static thread_local std::vector<std::pair<std::string, int>> held;
    return held;
}

int HeldLockFor(const std::filesystem::path& target) {
    for (const auto& [path, fd] : HeldLocks())
        if (path == target.native()) return fd;
    return -1;
}

// A writer under the lock names its temporary file in the lock file before
// creating it and empties the lock file once the file is renamed or removed.
// So a lock file that is not empty when the lock is taken names the file of
// a writer that died in between: remove it. Readers pay one fstat. Only a
// name beside the target and beginning "<target name>.tmp" is removed.
void RemoveDeadWritersFile(int fd, const std::filesystem::path& target) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size == 0) return;
    std::string noted(static_cast<size_t>(std::min<off_t>(st.st_size, 4096)), '\0');
    const ssize_t got = ::pread(fd, noted.data(), noted.size(), 0);
    noted.resize(got > 0 ? static_cast<size_t>(got) : 0);
    const std::string prefix = target.filename().string() + ".tmp";
    std::istringstream lines(noted);
    for (std::string name; std::getline(lines, name);) {
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        if (name.find('/') != std::string::npos) continue;
        ::unlink((target.parent_path() / name).c_str());
    }
    if (::ftruncate(fd, 0) != 0) return;
}

// Takers of a lock queue at a gate first: a lock of byte 0 of the lock
// file, on its open file description and apart from the flock of the whole
// file. A waiter holds the gate while it waits, and a holder that releases
// the lock and at once takes it again must pass the gate, so it waits for
// the waiter to have had its turn instead of starving it (flock wakes no one
// in order, and a waiter that polls would only see the lock free in the
// moment between one of the holder's writes and its next). True when the
// gate is held (or released), or when the file system keeps no such locks:
// then the lock is taken without a gate, as before.
bool PassGate(int fd, bool take) {
    struct flock range {};
    range.l_type = take ? F_WRLCK : F_UNLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &range) == 0) return true;
    return errno != EAGAIN && errno != EACCES && errno != EINTR;
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& target, std::chrono::milliseconds timeout) {
    std::filesystem::path lockPath = target;
    lockPath += ".lock";
    std::error_code ec;
    std::filesystem::create_directories(lockPath.parent_path(), ec);
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    bool gate = false;
    for (;;) {
        if (!gate) gate = PassGate(fd, true);
        if (gate && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            PassGate(fd, false);
            fd_ = fd;
            RemoveDeadWritersFile(fd_, target);
            HeldLocks().emplace_back(target.native(), fd_);
            return;
        }
        if (gate && errno != EWOULDBLOCK && errno != EINTR) break;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::close(fd);  // gives up the gate as well
}

FileLock::~FileLock() {
    if (fd_ >= 0) {
        auto& held = HeldLocks();
        held.erase(std::remove_if(held.begin(), held.end(), [this](const auto& h) { return h.second == fd_; }),
                   held.end());
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
    // Plain reads into one string of the file's size: the settings and
    // profile files are read on every call of their readers.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> content;
    if (::fstat(fd, &st) == 0) content = ReadRest(fd, static_cast<size_t>(std::max<off_t>(st.st_size, 0)));
    ::close(fd);
    return content;
}

std::optional<std::string> ReadRest(int fd, size_t sizeHint) {
    // One byte beyond the size, so the end is seen without growing the string.
    std::string content(sizeHint + 1, '\0');
    size_t used = 0;
    for (;;) {
        if (used == content.size()) content.resize(content.size() * 2);
        const ssize_t n = ::read(fd, content.data() + used, content.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    content.resize(used);
    return content;
}

bool AtomicReplaceFile(const std::filesystem::path& path, std::string_view content) {
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    return ReplaceThroughTemporary(path, [content](int fd) {
        const char* p = content.data();
        size_t left = content.size();
        while (left > 0) {
            ssize_t n = ::write(fd, p, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            p += n;
            left -= static_cast<size_t>(n);
        }
        return ::fsync(fd) == 0;
    });
}

bool ReplaceThroughTemporary(const std::filesystem::path& path, const std::function<bool(int fd)>& fill) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    std::filesystem::path tmp = path;
    tmp += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(rng() & 0xFFFFFF);
    // Under the target's lock, the lock file names the temporary file while
    // it exists, so the next holder removes it if this process dies.
    const int lockFd = HeldLockFor(path);
    const std::string note = tmp.filename().string() + "\n";
    if (lockFd >= 0 && ::pwrite(lockFd, note.data(), note.size(), 0) != static_cast<ssize_t>(note.size())) return false;
    // The clean-up keeps the errno of the step that failed for the caller.
    auto clearNote = [lockFd] {
        if (lockFd < 0) return;
        const int saved = errno;
        const int cleared = ::ftruncate(lockFd, 0);
        static_cast<void>(cleared);
        errno = saved;
    };
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        clearNote();
        return false;
    }
    bool ok = fill(fd);
    int failure = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        failure = errno;
    }
    if (!ok) ::unlink(tmp.c_str());
    watch::NoteOwnWrite();  // a look of this thread reads the change queue again
    clearNote();
    if (!ok) errno = failure;
    return ok;
}

}  // namespace plat
