// A writer process killed with SIGKILL at a random moment: the common part
// of the kill tests of stored files and device transfers.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace mfptest {

// Temporary files a replacement of `target` left beside it (named
// "<name>.tmp<pid>-<n>" while a write is under way); none when its folder
// is not there.
inline std::vector<std::filesystem::path> TempFilesOf(const std::filesystem::path& target) {
    std::vector<std::filesystem::path> found;
    const std::string prefix = target.filename().string() + ".tmp";
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(target.parent_path(), ec))
        if (e.path().filename().string().rfind(prefix, 0) == 0) found.push_back(e.path());
    return found;
}

// Kills per kind: `fallback`, or MFP_KILL_COUNT when set (2000 for the long
// run).
inline int KillCount(int fallback) {
    const char* n = std::getenv("MFP_KILL_COUNT");
    return n != nullptr && std::atoi(n) > 0 ? std::atoi(n) : fallback;
}

// Forks a child that runs `writes` (which calls `ready` once its first write
// is done, then writes until it is killed; it may _exit non-zero on a
// failure), runs `meanwhile` in this process, waits up to `maxDelayUs`
// microseconds, runs `atKill` (which may kill a process that serves the
// child, at the same moment) and kills the child. True when the child
// became ready and died by the signal, not on its own.
inline bool KillWhileWriting(const std::function<void(const std::function<void()>& ready)>& writes,
                             std::mt19937& rng, unsigned maxDelayUs,
                             const std::function<void()>& meanwhile = nullptr,
                             const std::function<void()>& atKill = nullptr) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::close(pipeFds[0]);
        int fd = pipeFds[1];
        writes([&fd] {
            if (fd < 0) return;
            if (::write(fd, "r", 1) != 1) ::_exit(3);
            ::close(fd);
            fd = -1;
        });
        ::_exit(4);
    }
    ::close(pipeFds[1]);
    char byte = 0;
    const bool started = ::read(pipeFds[0], &byte, 1) == 1;
    ::close(pipeFds[0]);
    if (started && meanwhile) meanwhile();
    ::usleep(std::uniform_int_distribution<unsigned>(0, maxDelayUs)(rng));
    if (atKill) atKill();
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    return started && WIFSIGNALED(status);
}

}  // namespace mfptest
