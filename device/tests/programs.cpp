/*
 * Runs programs from the bin folder as child processes with stdout and stderr on pipes. Run reads
 * both pipes until they end or one shared deadline passes, and only then reaps the child. Server
 * leaves its child running once the ready line has come; Wait and Terminate share reaped_, so the
 * exit status is collected once and then answered from status_. A time-out and an end by signal
 * both come out as -1.
 */
#include "programs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "temp_root.h"

namespace mfpsimtest {

namespace {

// Close-on-exec keeps another child, started while this one runs, from holding these write ends
// open, which would keep the reader from seeing the end. The dup2 copies do not carry the flag, so
// the program still gets 1 and 2.
pid_t SpawnPiped(const std::string& program, const std::vector<std::string>& args, int* outFd, int* errFd) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return -1;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return -1;
    }
    std::string path = (mfptest::BinDir() / program).string();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    *outFd = out[0];
    if (errFd) {
        *errFd = err[0];
    } else {
        ::close(err[0]);
    }
    return pid;
}

int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

RunResult Run(const std::string& program, const std::vector<std::string>& args, int timeoutMs) {
    RunResult r;
    int outFd = -1, errFd = -1;
    pid_t pid = SpawnPiped(program, args, &outFd, &errFd);
    if (pid < 0) return r;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        if (::poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            // A pipe whose writer has gone may report POLLHUP alone; the read then returns 0 and
            // the pipe counts as ended. poll skips entries whose fd is -1.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int status = 0;
    // A pipe still open here means the deadline passed; without the kill the blocking waitpid
    // could wait for ever.
    if (open > 0) ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    r.exitCode = open > 0 ? -1 : ExitCode(status);
    return r;
}

Server::Server(const std::vector<std::string>& args) {
    std::vector<std::string> all{"serve"};
    all.insert(all.end(), args.begin(), args.end());
    int errFd = -1;
    pid_ = SpawnPiped("mfpsim", all, &outFd_, &errFd);
    if (pid_ < 0) return;
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The line may arrive split over two reads, so the search goes over all the text gathered so
    // far.
    while (out.find("ready\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{outFd_, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        ssize_t n = ::read(outFd_, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ready_ = out.find("ready\n") != std::string::npos;
    if (!ready_) {
        // It ended (or hung): keep what it said for the test's message.
        Terminate();
        char buf[4096];
        ssize_t n;
        while ((n = ::read(errFd, buf, sizeof buf)) > 0) err_.append(buf, static_cast<std::size_t>(n));
    }
    ::close(errFd);
}

Server::~Server() {
    Terminate();
    if (outFd_ >= 0) ::close(outFd_);
}

int Server::Wait(int timeoutMs) {
    if (pid_ < 0) return -1;
    if (reaped_) return status_;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            reaped_ = true;
            status_ = ExitCode(status);
            return status_;
        }
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void Server::Terminate() {
    if (pid_ < 0 || reaped_) return;
    ::kill(pid_, SIGTERM);
    // -1 also stands for an end by signal, which SIGTERM causes in a program that does not catch
    // it; reaped_ tells that from a time-out. Once reaped, the pid may belong to another process
    // and must not be signalled.
    if (Wait(5000) == -1 && !reaped_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
    }
}

}  // namespace mfpsimtest
