// Another process that uses the scanner driver library: rt552c_probe run
// with a list of steps, and its "<step>=<result>" lines.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace rt552ctest {

class ProbeProcess {
public:
    // Starts the probe in the current root; its results go to a file there.
    ProbeProcess(const std::string& name, const std::vector<std::string>& steps);
    ~ProbeProcess();  // kills the probe if it still runs

    // Waits for the probe to end: its exit status, or -1 / -2 (killed, time-out).
    int Wait();
    void Kill();
    // The result of each step that has run, by step.
    std::map<std::string, std::string> Results() const;

    // A file in the root that a "signal:" step creates and a "wait:" step waits for.
    static std::string SignalFile(const std::string& name);
    static bool WaitForSignal(const std::string& name);
    static void Signal(const std::string& name);

private:
    std::filesystem::path results_;
    pid_t pid_ = -1;
    bool done_ = false;
};

// The probe started once, with the library loaded, that forks a host from
// itself for each run: a host costs a fork instead of a process start and
// the library's start-up (under the sanitizers about half a second). The
// probe runs its first steps (such as "init" and "scanner") once; each host
// goes on from there in a process of its own, as the probe would, and
// whatever it opens (device connections, the lock) goes with it when it is
// killed.
class ProbeHost {
public:
    // Starts the probe in the current root and runs `first`; the results go
    // to a file there.
    ProbeHost(const std::string& name, const std::vector<std::string>& first);
    ~ProbeHost();  // ends the probe (killing it if it does not end)
    ProbeHost(const ProbeHost&) = delete;
    ProbeHost& operator=(const ProbeHost&) = delete;

    // Whether the probe loaded the library and waits for runs.
    bool Ready() const { return ready_; }
    // Forks a host that runs `steps` (rt552c_probe's steps): its pid, or -1.
    pid_t Run(const std::vector<std::string>& steps);
    // Waits for the last run's host to end: its wait status, or -1 when the
    // probe does not answer. A host stays a zombie until reaped, so its pid
    // is not reused before then.
    int Reap();
    // The result of each step that has run (the first steps', then the
    // last host's), by step.
    std::map<std::string, std::string> Results() const;

private:
    // Sends a request line; the answer line, empty when none comes.
    std::string Ask(const std::string& request);
    std::string Answer();

    std::filesystem::path results_;
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    bool ready_ = false;
};

}  // namespace rt552ctest
