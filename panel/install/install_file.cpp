#include "install_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "win/file_replace.h"

namespace veltoinstall {

namespace {

constexpr size_t kChunk = 1 << 18;

// Copies what is left of `in` to `out` through `buffer` of kChunk bytes;
// false with errno set when a read or write fails.
bool CopyAll(int in, int out, char* buffer) {
    for (;;) {
        const ssize_t got = ::read(in, buffer, kChunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        for (ssize_t at = 0; at < got;) {
            const ssize_t put = ::write(out, buffer + at, static_cast<size_t>(got - at));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return false;
            at += put;
        }
    }
}

}  // namespace

bool InstallFile(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error) {
    error.clear();
    const auto buffer = std::make_unique<char[]>(kChunk);
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (in < 0 || ::fstat(in, &st) != 0) {
        error.assign(errno, std::generic_category());
        if (in >= 0) ::close(in);
        return false;
    }
    const bool ok = plat::ReplaceThroughTemporary(
        to, [&](int out) { return CopyAll(in, out, buffer.get()) && ::fchmod(out, st.st_mode & 07777) == 0; });
    if (!ok) error.assign(errno, std::generic_category());
    ::close(in);
    return ok;
}

}  // namespace veltoinstall
