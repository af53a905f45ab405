/*
 * Runs rt552c_probe in child processes and turns its result file and pipe answers into values a
 * test can check. ProbeProcess spawns one process for one list of steps. ProbeHost keeps a single
 * process behind two pipes, sends it one request line at a time and reads one answer line back. In
 * both cases step results travel through a file under the root, while signals are files whose mere
 * existence is the message.
 */
#include "probe_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "child_process.h"
#include "temp_root.h"
#include "win/root.h"

namespace rt552ctest {

namespace {

// A decimal answer of the probe, or nothing for any other text.
std::optional<int> Number(const std::string& text) {
    int value = 0;
    // The whole text must be a number: "busy" fails to parse, "12x" stops before the x, and a
    // value too large for int sets the error, so all three give nothing.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The "<step>=<result>" lines of a results file, by step.
std::map<std::string, std::string> ReadResults(const std::filesystem::path& file) {
    std::map<std::string, std::string> results;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        auto equals = line.find('=');
        // The split is at the first '='. A step that ran more than once keeps its last value, as
        // later lines overwrite earlier ones.
        if (equals != std::string::npos) results[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return results;
}

}  // namespace

ProbeProcess::ProbeProcess(const std::string& name, const std::vector<std::string>& steps)
    : results_(plat::Root() / (name + ".results")) {
    // The result file has to come first, because the probe takes its first argument as that file
    // and the rest as steps.
    std::vector<std::string> args{results_.string()};
    args.insert(args.end(), steps.begin(), steps.end());
    pid_ = mfptest::Spawn((mfptest::BinDir() / "rt552c_probe").string(), args);
}

ProbeProcess::~ProbeProcess() {
    if (!done_) Kill();
}

int ProbeProcess::Wait() {
    int status = mfptest::WaitPid(pid_, 60000);
    // After a time-out (-2) the child may still run, so done_ stays false and the destructor can
    // still kill it. Otherwise the pid must not be signalled again, since the system may reuse it.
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

std::map<std::string, std::string> ProbeProcess::Results() const { return ReadResults(results_); }

std::string ProbeProcess::SignalFile(const std::string& name) { return (plat::Root() / (name + ".signal")).string(); }

bool ProbeProcess::WaitForSignal(const std::string& name) {
    // 3000 polls of 10 ms: about 30 seconds before giving up.
    for (int i = 0; i < 3000; ++i) {
        if (std::filesystem::exists(SignalFile(name))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void ProbeProcess::Signal(const std::string& name) { std::ofstream(SignalFile(name)).put('1'); }

ProbeHost::ProbeHost(const std::string& name, const std::vector<std::string>& first) {
    int in[2], out[2];
    // Without close-on-exec the probe would inherit the write end of its own stdin pipe and never
    // see the end of its requests.
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return;
    }
    const std::string program = (mfptest::BinDir() / "rt552c_probe").string();
    results_ = plat::Root() / (name + ".results");
    const std::string results = results_.string();
    // Built before the fork, so that the child only calls dup2, execv and _exit. The pointers
    // borrow from program, results and first, which must outlive the exec.
    std::vector<const char*> args{program.c_str(), results.c_str()};
    for (const std::string& step : first) args.push_back(step.c_str());
    args.push_back("forkhost");
    args.push_back(nullptr);
    char* const* argv = const_cast<char* const*>(args.data());
    pid_ = ::fork();
    if (pid_ == 0) {
        // dup2 clears close-on-exec on the copies only.
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::execv(program.c_str(), argv);
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
    // Blocks until the first steps have run; an answer such as "threads 2" leaves the host not
    // ready, and every later Ask then returns empty.
    ready_ = pid_ > 0 && Answer() == "ready";
}

ProbeHost::~ProbeHost() {
    if (to_ >= 0) ::close(to_);  // the end of its requests ends the probe
    if (pid_ > 0 && mfptest::WaitPid(pid_, 30000) == -2) {
        ::kill(pid_, SIGKILL);
        mfptest::WaitPid(pid_, 10000);
    }
    if (from_ >= 0) ::close(from_);
}

pid_t ProbeHost::Run(const std::vector<std::string>& steps) {
    // The probe splits the line at white space, so a step must not contain any: {"init", "hold"}
    // is sent as "run init hold".
    std::string request = "run";
    for (const std::string& step : steps) request += " " + step;
    const auto pid = Number(Ask(request));
    return pid && *pid > 0 ? static_cast<pid_t>(*pid) : -1;
}

std::map<std::string, std::string> ProbeHost::Results() const { return ReadResults(results_); }

// This is the raw wait status, to be read with WIFSIGNALED and the like: a host ended by SIGKILL
// gives 9, not an exit code.
int ProbeHost::Reap() { return Number(Ask("reap")).value_or(-1); }

std::string ProbeHost::Ask(const std::string& request) {
    if (!ready_) return {};
    const std::string line = request + "\n";
    if (::write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {};
    return Answer();
}

std::string ProbeHost::Answer() {
    std::string line;
    for (;;) {
        pollfd p{from_, POLLIN, 0};
        // The 60 seconds apply to each byte, not to the whole line. A time-out or a closed pipe
        // discards what has been read so far.
        const int r = ::poll(&p, 1, 60000);
        if (r < 0 && errno == EINTR) continue;
        if (r != 1) return {};
        char c = 0;
        const ssize_t n = ::read(from_, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n != 1) return {};
        if (c == '\n') return line;
        line += c;
    }
}

}  // namespace rt552ctest
