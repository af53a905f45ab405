// What the status monitor's process tests share: the exchange file and the
// window caption, waiting for a condition, the simulated device's control
// command and the queue's status word read back through the spooler.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "install_printer.h"
#include "mfpsim_ctl.h"
#include "programs.h"
#include "win/profile.h"
#include "win/spooler.h"

namespace statmontest {

inline constexpr const char* kFile = "c:\\windows\\system32\\RT552CSM.dat";
inline constexpr const char* kCaption = "TESSARO MFP Status Monitor";
// "TESSARO ZR640" as the language monitor writes it on the NT family.
inline constexpr const char* kWatched = "0054-0045-0053-0053-0041-0052-004F-0020-005A-0052-0036-0034-0030-0000";

inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// A key of the exchange file, "<none>" when it is missing.
inline std::string Key(const char* section, const char* key) {
    char text[256] = {};
    GetPrivateProfileStringA(section, key, "<none>", text, sizeof text, kFile);
    return text;
}

// `mfpsim ctl` with these words; its output.
using mfpsimtest::Ctl;

// The installed queue's status flags, all bits set when it cannot be read.
inline DWORD QueueStatus() {
    std::string name = veltoinstall::kPrinterName;
    HANDLE printer = nullptr;
    if (!OpenPrinterA(name.data(), &printer, nullptr)) return 0xFFFFFFFFu;
    alignas(8) BYTE buffer[8192];
    DWORD needed = 0, status = 0xFFFFFFFFu;
    if (GetPrinterA(printer, 2, buffer, sizeof buffer, &needed))
        status = reinterpret_cast<const PRINTER_INFO_2A*>(buffer)->Status;
    ClosePrinter(printer);
    return status;
}

}  // namespace statmontest
