// Real child processes for tests that need more than one process.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace mfptest {

// Runs fn in a forked child; the child exits with fn's result.
class ForkedChild {
public:
    explicit ForkedChild(const std::function<int()>& fn);
    ~ForkedChild();  // kills the child if it still runs
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;

    pid_t pid() const { return pid_; }
    // Exit status, or -1 when it was killed by a signal or did not end in time.
    int Wait(int timeoutMs = 30000);
    void Kill();

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

// Starts a program with arguments (no shell) and returns its pid, or -1.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args);
// Waits for a spawned process: its exit status, -1 when a signal ended it
// (or it cannot be waited for), -2 when it still runs after the time-out.
int WaitPid(pid_t pid, int timeoutMs = 30000);

}  // namespace mfptest
