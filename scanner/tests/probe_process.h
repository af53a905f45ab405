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

}  // namespace rt552ctest
