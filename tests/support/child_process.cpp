#include "child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace mfptest {

ForkedChild::ForkedChild(const std::function<int()>& fn) {
    pid_ = ::fork();
    if (pid_ == 0) {
        int rc = 1;
        try {
            rc = fn();
        } catch (...) {
            rc = 99;
        }
        ::_exit(rc);
    }
}

ForkedChild::~ForkedChild() {
    if (pid_ > 0 && !reaped_) {
        Kill();
    }
}

void ForkedChild::Kill() {
    if (pid_ <= 0 || reaped_) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
}

int ForkedChild::Wait(int timeoutMs) {
    if (pid_ <= 0) return -1;
    if (reaped_) return -1;
    int rc = WaitPid(pid_, timeoutMs);
    reaped_ = rc != -2;
    return rc == -2 ? -1 : rc;
}

pid_t Spawn(const std::string& program, const std::vector<std::string>& args) {
    // The argument list is made before the fork: the child of a process
    // with other threads (a simulated device's) may not allocate, since
    // another thread may have held the allocator's lock at the fork.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

// Returns the exit status, -1 when killed by a signal, -2 on time-out (still running).
int WaitPid(pid_t pid, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0) return -1;
        if (std::chrono::steady_clock::now() >= deadline) return -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace mfptest
