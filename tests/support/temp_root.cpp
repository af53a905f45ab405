/*
 * Gives a test its own platform root by creating a folder and pointing PLATFORM_ROOT at it, then
 * undoes both. The variable belongs to the whole process, so nested roots must end in reverse
 * order to restore the right value.
 */
#include "temp_root.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "spooler_service_probe.h"

namespace mfptest {

namespace {

// Ends the spooler service of the root, if one runs there: a stop request on
// its socket, then waiting (bounded) until it has closed the connection.
void StopSpoolerService(const std::filesystem::path& root) {
    const int fd = ConnectSpoolerService(root);
    if (fd < 0) return;
    const char stop = 'X';
    if (::send(fd, &stop, 1, MSG_NOSIGNAL) == 1) {
        pollfd pfd{fd, POLLIN, 0};
        ::poll(&pfd, 1, 2000);
    }
    ::close(fd);
}

}  // namespace

TempRoot::TempRoot() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "mfp-root-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated buffer.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
    if (const char* prev = std::getenv("PLATFORM_ROOT")) {
        // Copied, because the setenv below may invalidate the pointer from getenv. The separate
        // flag tells a variable set to empty from one not set.
        previous_ = prev;
        hadPrevious_ = true;
    }
    ::setenv("PLATFORM_ROOT", path_.c_str(), 1);
}

TempRoot::~TempRoot() {
    // Comes first because the service's socket lies inside the folder removed below.
    StopSpoolerService(path_);
    if (hadPrevious_)
        ::setenv("PLATFORM_ROOT", previous_.c_str(), 1);
    else
        ::unsetenv("PLATFORM_ROOT");
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path BinDir() {
    if (const char* d = std::getenv("MFP_BIN_DIR")) return d;
    char self[4096];
    // readlink adds no terminating null; one byte is held back for it.
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return ".";
    self[n] = '\0';
    return std::filesystem::path(self).parent_path();
}

}  // namespace mfptest
