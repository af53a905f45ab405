/*
 * Finds the service through its Unix socket under the root and lets the kernel tell who listens
 * there, so no pid file is needed. The pid query opens a connection of its own and closes it
 * again, while a caller of the connect function owns the descriptor it gets.
 */
#include "spooler_service_probe.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace mfptest {

int ConnectSpoolerService(const std::filesystem::path& root) {
    const std::string p = (root / "run" / "spoolsv").string();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Equal length is refused too, since the terminating null needs a byte.
    if (p.size() >= sizeof addr.sun_path) return -1;
    std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

pid_t SpoolerServicePid(const std::filesystem::path& root) {
    const int fd = ConnectSpoolerService(root);
    if (fd < 0) return 0;
    ucred cred{};
    socklen_t len = sizeof cred;
    const pid_t pid = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 ? cred.pid : 0;
    ::close(fd);
    return pid;
}

// Each round asks over a new connection and ends the wait once nobody or another process answers.
// After 2000 rounds with 1 ms pauses the pid is returned regardless.
pid_t KillSpoolerService(const std::filesystem::path& root) {
    const pid_t pid = SpoolerServicePid(root);
    if (pid <= 0) return 0;
    ::kill(pid, SIGKILL);
    // Its socket closes as it dies (it may stay a zombie a while longer).
    for (int i = 0; i < 2000 && SpoolerServicePid(root) == pid; ++i) ::usleep(1000);
    return pid;
}

}  // namespace mfptest
