// rt552c_probe <result file> <step>...: loads the scanner driver library in a
// process of its own and runs export calls one after the other, appending
// "<step>=<result>" to the result file after each. Steps:
//   init, terminate, scanner, startscan, stopscan  the export's result
//   setscan         reads the abilities and sets a small flatbed grey scan
//   readscan        reads that scan's lines
//   status, statusex                               the status code
//   signal:<file>   creates the file;  wait:<file>   waits until it exists
//   hold            sleeps until the process is killed
//   uploadloop      uploads phone-book transfer records for ever, names
//                   "AAAA" and "BBBB" in turn (a test kills the process)
//   nvmloop         InitializeNVM for ever, with the records of "A" and "B"
//   firmwareloop    writes the firmware file of "A" or "B" and downloads
//                   it, for ever, the two in turn
//   forkhost        the last step: serves a test on stdin and stdout, forking
//                   a fresh host from this process for each run, so that a
//                   run costs a fork instead of a process start that loads
//                   the library (see ProbeHost in probe_process.h)
// Exit status 0 when every step ran, 2 when the library did not load.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kill_transfer_data.h"
#include "rt552c/bind_export.h"
#include "rt552c/exports.h"
#include "rt552c/scan_parameter.h"
#include "win/files.h"
#include "win/handles.h"
#include "win/module.h"
#include "win/paths.h"

namespace {

bool WaitForFile(const std::filesystem::path& file) {
    for (int i = 0; i < 6000; ++i) {
        if (std::filesystem::exists(file)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A phone-book transfer record whose book is named four times `name`.
std::vector<BYTE> PhoneBookRecord(char name) {
    std::vector<BYTE> record(0x8078, 0);
    std::memcpy(record.data(), "FPEX", 4);
    std::memcpy(record.data() + 120, "KBHP", 4);
    std::memset(record.data() + 124, name, 4);
    return record;
}

// The exports the steps call.
struct Exports {
    explicit Exports(HMODULE module)
        : initializeDriver(rt552c::BindExport<decltype(&InitializeDriver)>(module, "InitializeDriver")),
          terminateDriver(rt552c::BindExport<decltype(&TerminateDriver)>(module, "TerminateDriver")),
          initializeScanner(rt552c::BindExport<decltype(&InitializeScanner)>(module, "InitializeScanner")),
          startScan(rt552c::BindExport<decltype(&StartScan)>(module, "StartScan")),
          stopScan(rt552c::BindExport<decltype(&StopScan)>(module, "StopScan")),
          getStatus(rt552c::BindExport<decltype(&GetScannerStatus)>(module, "GetScannerStatus")),
          getStatusEx(rt552c::BindExport<decltype(&GetScannerStatusEx)>(module, "GetScannerStatusEx")),
          getAbilityEx(rt552c::BindExport<decltype(&GetScannerAbilityEx)>(module, "GetScannerAbilityEx")),
          setScanParameter(rt552c::BindExport<decltype(&SetScanParameter)>(module, "SetScanParameter")),
          readScan(rt552c::BindExport<decltype(&ReadScan)>(module, "ReadScan")),
          writeFlash(rt552c::BindExport<decltype(&WriteFlashRAMData)>(module, "WriteFlashRAMData")),
          initializeNvm(rt552c::BindExport<decltype(&InitializeNVM)>(module, "InitializeNVM")),
          downloadFirmware(rt552c::BindExport<decltype(&DownLoadFirmware)>(module, "DownLoadFirmware")) {}

    decltype(&InitializeDriver) initializeDriver;
    decltype(&TerminateDriver) terminateDriver;
    decltype(&InitializeScanner) initializeScanner;
    decltype(&StartScan) startScan;
    decltype(&StopScan) stopScan;
    decltype(&GetScannerStatus) getStatus;
    decltype(&GetScannerStatusEx) getStatusEx;
    decltype(&GetScannerAbilityEx) getAbilityEx;
    decltype(&SetScanParameter) setScanParameter;
    decltype(&ReadScan) readScan;
    decltype(&WriteFlashRAMData) writeFlash;
    decltype(&InitializeNVM) initializeNvm;
    decltype(&DownLoadFirmware) downloadFirmware;
};

// Runs the steps in turn, appending each one's result: 0, or the exit
// status the process ends with.
int RunSteps(const Exports& x, const std::vector<std::string>& steps, std::ofstream& results) {
    // One inch square of grey at 100 dpi.
    SCAN_PARAMETER request{};
    request.Pixels = request.Lines = 100;
    request.ImageType = 2;
    request.BitsPerPixel = 8;
    request.XResolution = request.YResolution = 100;
    for (const std::string& step : steps) {
        long value = -1;
        BYTE a = 0, b = 0, c = 0, code = 0;
        DWORD extended = 0;
        if (step == "init") value = x.initializeDriver();
        else if (step == "terminate") value = x.terminateDriver();
        else if (step == "scanner") value = x.initializeScanner();
        else if (step == "startscan") value = x.startScan();
        else if (step == "stopscan") value = x.stopScan();
        else if (step == "setscan") {
            SCANNER_ABILITY_EX ability{};
            SCAN_PARAMETER p = request;
            value = x.getAbilityEx(&ability) && x.setScanParameter(&p) ? 1 : 0;
        } else if (step == "readscan") {
            std::string lines(std::size_t{request.Pixels} * request.Lines, '\0');
            value = x.readScan(nullptr, reinterpret_cast<BYTE*>(lines.data()), static_cast<DWORD>(lines.size()));
        }
        else if (step == "status") value = (x.getStatus(&a, &b, &c, &code), code);
        else if (step == "statusex") value = (x.getStatusEx(&a, &b, &c, &extended), static_cast<long>(extended));
        else if (step.rfind("signal:", 0) == 0) value = std::ofstream(step.substr(7)).good() ? 1 : 0;
        else if (step.rfind("wait:", 0) == 0) value = WaitForFile(step.substr(5)) ? 1 : 0;
        else if (step == "hold") for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        else if (step == "uploadloop") {
            for (char name = 'A';; name = name == 'A' ? 'B' : 'A') {
                std::vector<BYTE> record = PhoneBookRecord(name);
                const std::uint32_t sum = std::accumulate(record.begin(), record.end(), std::uint32_t{0});
                BYTE sumBytes[4] = {BYTE(sum >> 24), BYTE(sum >> 16), BYTE(sum >> 8), BYTE(sum)};
                x.writeFlash(record.data(), static_cast<DWORD>(record.size()), 2);
                x.writeFlash(sumBytes, 4, 2);
            }
        }
        else if (step == "nvmloop") {
            for (char name = 'A';; name = name == 'A' ? 'B' : 'A') {
                std::vector<BYTE> record = rt552ctest::NvmKillRecord(name);
                x.initializeNvm(record.data());
            }
        } else if (step == "firmwareloop") {
            char system[260] = {};
            GetSystemDirectoryA(system, sizeof system);
            const std::string file = std::string(system) + "\\RT552C.bin";
            for (char name = 'A';; name = name == 'A' ? 'B' : 'A') {
                const std::vector<BYTE> image = rt552ctest::FirmwareKillImage(name);
                HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                       nullptr);
                DWORD put = 0;
                if (h == INVALID_HANDLE_VALUE) return 3;
                const bool written = WriteFile(h, image.data(), static_cast<DWORD>(image.size()), &put, nullptr);
                CloseHandle(h);
                if (!written) return 3;
                x.downloadFirmware(0);
            }
        }
        results << step << "=" << value << std::endl;
    }
    return 0;
}

// One line from fd without its newline; false at the end of the input.
bool ReadLine(int fd, std::string& line) {
    line.clear();
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n != 1) return false;
        if (c == '\n') return true;
        line += c;
    }
}

bool WriteLine(int fd, const std::string& text) {
    const std::string line = text + "\n";
    return ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

// The forkhost step. Requests on stdin, one line each, each answered with a
// line on stdout:
//   run <step>...  forks a host that runs the steps (and ends with 0 or the
//                  status they give): its pid ("busy" while one is not reaped)
//   reap           waits for that host to end: its wait status
// The end of stdin ends the step, killing a host not reaped. A fork copies only the calling thread, so
// the process must still have one thread for the host to be the process a
// fresh start would give; it refuses ("threads <n>") otherwise.
int ForkHost(const Exports& x, std::ofstream& results) {
    std::size_t threads = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++threads;
    if (threads != 1) {
        WriteLine(1, "threads " + std::to_string(threads));
        return 4;
    }
    if (!WriteLine(1, "ready")) return 4;
    pid_t host = -1;
    for (std::string line; ReadLine(0, line);) {
        if (line.rfind("run ", 0) == 0 && host > 0) {
            if (!WriteLine(1, "busy")) return 4;  // one host at a time, reaped before the next
        } else if (line.rfind("run ", 0) == 0) {
            std::vector<std::string> steps;
            std::istringstream words(line.substr(4));
            for (std::string word; words >> word;) steps.push_back(word);
            host = ::fork();
            if (host == 0) {
                // The test's requests are not the host's to read or answer.
                const int null = ::open("/dev/null", O_RDWR);
                ::dup2(null, 0);
                ::dup2(null, 1);
                ::close(null);
                ::_exit(RunSteps(x, steps, results));
            }
            if (!WriteLine(1, std::to_string(host))) return 4;
        } else if (line == "reap") {
            int status = 0;
            if (host <= 0 || ::waitpid(host, &status, 0) != host) status = -1;
            host = -1;
            if (!WriteLine(1, std::to_string(status))) return 4;
        } else if (!WriteLine(1, "unknown")) {
            return 4;
        }
    }
    // A test that ended without reaping its host (it failed, or died) leaves
    // no host running on.
    if (host > 0) {
        ::kill(host, SIGKILL);
        ::waitpid(host, nullptr, 0);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    std::ofstream results(argv[1], std::ios::app);
    HMODULE module = LoadLibraryA("RT552C.DLL");
    if (!module) {
        results << "load=0" << std::endl;
        return 2;
    }
    const Exports exports(module);
    results << "load=1" << std::endl;
    std::vector<std::string> steps(argv + 2, argv + argc);
    const bool forkHost = !steps.empty() && steps.back() == "forkhost";
    if (forkHost) steps.pop_back();
    int status = RunSteps(exports, steps, results);
    if (status == 0 && forkHost) status = ForkHost(exports, results);
    FreeLibrary(module);
    return status;
}
