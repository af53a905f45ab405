#include "probe_process.h"

#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "child_process.h"
#include "temp_root.h"
#include "win/root.h"

namespace rt552ctest {

ProbeProcess::ProbeProcess(const std::string& name, const std::vector<std::string>& steps)
    : results_(plat::Root() / (name + ".results")) {
    std::vector<std::string> args{results_.string()};
    args.insert(args.end(), steps.begin(), steps.end());
    pid_ = mfptest::Spawn((mfptest::BinDir() / "rt552c_probe").string(), args);
}

ProbeProcess::~ProbeProcess() {
    if (!done_) Kill();
}

int ProbeProcess::Wait() {
    int status = mfptest::WaitPid(pid_, 60000);
    if (status != -2) done_ = true;
    return status;
}

void ProbeProcess::Kill() {
    if (pid_ > 0 && !done_) {
        ::kill(pid_, SIGKILL);
        mfptest::WaitPid(pid_, 10000);
        done_ = true;
    }
}

std::map<std::string, std::string> ProbeProcess::Results() const {
    std::map<std::string, std::string> results;
    std::ifstream in(results_);
    std::string line;
    while (std::getline(in, line)) {
        auto equals = line.find('=');
        if (equals != std::string::npos) results[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return results;
}

std::string ProbeProcess::SignalFile(const std::string& name) { return (plat::Root() / (name + ".signal")).string(); }

bool ProbeProcess::WaitForSignal(const std::string& name) {
    for (int i = 0; i < 3000; ++i) {
        if (std::filesystem::exists(SignalFile(name))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void ProbeProcess::Signal(const std::string& name) { std::ofstream(SignalFile(name)).put('1'); }

}  // namespace rt552ctest
