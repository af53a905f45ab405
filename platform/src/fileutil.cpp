/*
 * Lets several processes share a file: a lock serializes writers, and a write replaces the file by
 * rename. A read-modify-write holds a FileLock across ReadWholeFile and AtomicWriteFile, as
 * neither takes the lock itself. Readers can go without it, because the rename shows them either
 * the old content or the new.
 */
#include "fileutil.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace plat {

FileLock::FileLock(const std::filesystem::path& target, std::chrono::milliseconds timeout) {
    std::filesystem::path lockPath = target;
    // The lock sits on a separate file because a rename puts a new file under the target's name,
    // and a lock on the old one would no longer exclude anybody.
    lockPath += ".lock";
    std::error_code ec;
    std::filesystem::create_directories(lockPath.parent_path(), ec);
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The first try comes before the deadline check, so even a zero timeout gets one attempt.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::close(fd);
}

FileLock::~FileLock() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    // An empty file sets failbit on out, not on in, and so yields an empty string.
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return out.str();
}

bool AtomicWriteFile(const std::filesystem::path& path, std::string_view content) {
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    std::filesystem::path tmp = path;
    tmp += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(rng() & 0xFFFFFF);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const char* p = content.data();
    size_t left = content.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // Flushed before the rename, so that a crash does not leave the name on unwritten data.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

}  // namespace plat
