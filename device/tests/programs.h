// Test helpers: running the device's and the tools' programs as processes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace mfpsimtest {

struct RunResult {
    int exitCode = -1;  // -1: killed, or still running at the time-out (then killed)
    std::string out;
    std::string err;
};

// Runs a program of the build's bin folder to its end (no shell).
RunResult Run(const std::string& program, const std::vector<std::string>& args, int timeoutMs = 30000);

// "mfpsim serve <args>" in the current root, started and waited for until it
// prints "ready"; stopped (SIGTERM, then SIGKILL) when the object goes.
class Server {
public:
    explicit Server(const std::vector<std::string>& args = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool Ready() const { return ready_; }
    // What it printed on stderr up to now (read when it ended or at start).
    const std::string& Errors() const { return err_; }
    // Waits for its end; the exit status, or -1.
    int Wait(int timeoutMs = 10000);
    void Terminate();

private:
    pid_t pid_ = -1;
    int outFd_ = -1;
    bool ready_ = false;
    bool reaped_ = false;
    int status_ = -1;
    std::string err_;
};

}  // namespace mfpsimtest
