// Integration test support: the language monitor installed in a test root
// with a queue on each printer port, and raw jobs printed to them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "programs.h"
#include "temp_root.h"
#include "test_queue.h"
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
    mfptest::AddTestDriver(u"Monitored Driver", u"DV47K2DR.DLL", monitor);
    mfptest::AddTestQueue(u"Mon USB", u"USB001", u"Monitored Driver", attributes);
    mfptest::AddTestQueue(u"Mon LPT", u"LPT1", u"Monitored Driver", attributes);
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
