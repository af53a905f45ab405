// Integration test support: the language monitor installed in a test root
// with a queue on each printer port, and raw jobs printed to them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "programs.h"
#include "temp_root.h"
#include "win/monitor.h"
#include "win/spooler.h"

namespace langmontest {

namespace fs = std::filesystem;

// The monitor installed as the installer does it, and a queue on each port
// ("Mon USB" on USB001, "Mon LPT" on LPT1) whose driver names it.
inline void InstallMonitorQueues(const mfptest::TempRoot& root, DWORD attributes) {
    fs::create_directories(root.c() / "windows" / "system32");
    fs::create_directories(root.c() / "windows" / "system");
    fs::copy_file(mfptest::BinDir() / "libRT552CLM.so", root.c() / "windows" / "system32" / "libRT552CLM.so");
    std::u16string monitor = u"RT552C Language Monitor", library = u"RT552CLM.DLL";
    MONITOR_INFO_2W info{monitor.data(), nullptr, library.data()};
    ASSERT_TRUE(AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)));
    std::u16string driver = u"Monitored Driver", path = u"DV47K2DR.DLL", raw = u"RAW";
    std::u16string dependents(u"\0\0", 2);
    DRIVER_INFO_3W d{3, driver.data(), nullptr, path.data(), path.data(), path.data(), nullptr,
                     dependents.data(), monitor.data(), raw.data()};
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d)));
    for (auto [name, port] : {std::pair{u"Mon USB", u"USB001"}, std::pair{u"Mon LPT", u"LPT1"}}) {
        std::u16string n = name, p = port;
        PRINTER_INFO_2W queue{};
        queue.pPrinterName = n.data();
        queue.pPortName = p.data();
        queue.pDriverName = driver.data();
        queue.Attributes = attributes;
        HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&queue));
        ASSERT_NE(h, nullptr);
        ClosePrinter(h);
    }
}

inline bool PrintRaw(const char* queue, const std::vector<std::uint8_t>& job) {
    std::string name = queue;
    HANDLE h = nullptr;
    if (!OpenPrinterA(name.data(), &h, nullptr)) return false;
    std::string doc = std::string("job for ") + queue;
    DOC_INFO_1A info{doc.data(), nullptr, nullptr};
    bool ok = StartDocPrinterA(h, 1, reinterpret_cast<LPBYTE>(&info)) != 0;
    for (std::size_t at = 0; ok && at < job.size();) {
        DWORD written = 0;
        ok = WritePrinter(h, const_cast<std::uint8_t*>(job.data() + at), static_cast<DWORD>(job.size() - at),
                          &written) != 0;
        at += written;
    }
    ok = EndDocPrinter(h) && ok;
    ClosePrinter(h);
    return ok;
}

}  // namespace langmontest
