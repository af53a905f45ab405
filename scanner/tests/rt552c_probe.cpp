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
// Exit status 0 when every step ran, 2 when the library did not load.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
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
    auto getAbilityEx = rt552c::BindExport<decltype(&GetScannerAbilityEx)>(module, "GetScannerAbilityEx");
    auto setScanParameter = rt552c::BindExport<decltype(&SetScanParameter)>(module, "SetScanParameter");
    auto readScan = rt552c::BindExport<decltype(&ReadScan)>(module, "ReadScan");
    auto writeFlash = rt552c::BindExport<decltype(&WriteFlashRAMData)>(module, "WriteFlashRAMData");
    auto initializeNvm = rt552c::BindExport<decltype(&InitializeNVM)>(module, "InitializeNVM");
    auto downloadFirmware = rt552c::BindExport<decltype(&DownLoadFirmware)>(module, "DownLoadFirmware");
    // One inch square of grey at 100 dpi.
    SCAN_PARAMETER request{};
    request.Pixels = request.Lines = 100;
    request.ImageType = 2;
    request.BitsPerPixel = 8;
    request.XResolution = request.YResolution = 100;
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
        else if (step == "setscan") {
            SCANNER_ABILITY_EX ability{};
            SCAN_PARAMETER p = request;
            value = getAbilityEx(&ability) && setScanParameter(&p) ? 1 : 0;
        } else if (step == "readscan") {
            std::string lines(std::size_t{request.Pixels} * request.Lines, '\0');
            value = readScan(nullptr, reinterpret_cast<BYTE*>(lines.data()), static_cast<DWORD>(lines.size()));
        }
        else if (step == "status") value = (getStatus(&a, &b, &c, &code), code);
        else if (step == "statusex") value = (getStatusEx(&a, &b, &c, &extended), static_cast<long>(extended));
        else if (step.rfind("signal:", 0) == 0) value = std::ofstream(step.substr(7)).good() ? 1 : 0;
        else if (step.rfind("wait:", 0) == 0) value = WaitForFile(step.substr(5)) ? 1 : 0;
        else if (step == "hold") for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        else if (step == "uploadloop") {
            for (char name = 'A';; name = name == 'A' ? 'B' : 'A') {
                std::vector<BYTE> record = PhoneBookRecord(name);
                const std::uint32_t sum = std::accumulate(record.begin(), record.end(), std::uint32_t{0});
                BYTE sumBytes[4] = {BYTE(sum >> 24), BYTE(sum >> 16), BYTE(sum >> 8), BYTE(sum)};
                writeFlash(record.data(), static_cast<DWORD>(record.size()), 2);
                writeFlash(sumBytes, 4, 2);
            }
        }
        else if (step == "nvmloop") {
            for (char name = 'A';; name = name == 'A' ? 'B' : 'A') {
                std::vector<BYTE> record = rt552ctest::NvmKillRecord(name);
                initializeNvm(record.data());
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
                downloadFirmware(0);
            }
        }
        results << step << "=" << value << std::endl;
    }
    FreeLibrary(module);
    return 0;
}
