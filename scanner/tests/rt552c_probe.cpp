// rt552c_probe <result file> <step>...: loads the scanner driver library in a
// process of its own and runs export calls one after the other, appending
// "<step>=<result>" to the result file after each. Steps:
//   init, terminate, scanner, startscan, stopscan  the export's result
//   status, statusex                               the status code
//   signal:<file>   creates the file;  wait:<file>   waits until it exists
//   hold            sleeps until the process is killed
// Exit status 0 when every step ran, 2 when the library did not load.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "rt552c/bind_export.h"
#include "rt552c/exports.h"
#include "win/module.h"

namespace {

bool WaitForFile(const std::filesystem::path& file) {
    for (int i = 0; i < 6000; ++i) {
        if (std::filesystem::exists(file)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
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
    auto initializeDriver = rt552c::BindExport<decltype(&InitializeDriver)>(module, "InitializeDriver");
    auto terminateDriver = rt552c::BindExport<decltype(&TerminateDriver)>(module, "TerminateDriver");
    auto initializeScanner = rt552c::BindExport<decltype(&InitializeScanner)>(module, "InitializeScanner");
    auto startScan = rt552c::BindExport<decltype(&StartScan)>(module, "StartScan");
    auto stopScan = rt552c::BindExport<decltype(&StopScan)>(module, "StopScan");
    auto getStatus = rt552c::BindExport<decltype(&GetScannerStatus)>(module, "GetScannerStatus");
    auto getStatusEx = rt552c::BindExport<decltype(&GetScannerStatusEx)>(module, "GetScannerStatusEx");
    results << "load=1" << std::endl;

    for (int i = 2; i < argc; ++i) {
        std::string step = argv[i];
        long value = -1;
        BYTE a = 0, b = 0, c = 0, code = 0;
        DWORD extended = 0;
        if (step == "init") value = initializeDriver();
        else if (step == "terminate") value = terminateDriver();
        else if (step == "scanner") value = initializeScanner();
        else if (step == "startscan") value = startScan();
        else if (step == "stopscan") value = stopScan();
        else if (step == "status") value = (getStatus(&a, &b, &c, &code), code);
        else if (step == "statusex") value = (getStatusEx(&a, &b, &c, &extended), static_cast<long>(extended));
        else if (step.rfind("signal:", 0) == 0) value = std::ofstream(step.substr(7)).good() ? 1 : 0;
        else if (step.rfind("wait:", 0) == 0) value = WaitForFile(step.substr(5)) ? 1 : 0;
        else if (step == "hold") for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        results << step << "=" << value << std::endl;
    }
    FreeLibrary(module);
    return 0;
}
