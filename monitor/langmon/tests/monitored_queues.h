// Integration test support: the language monitor installed in a test root
// with a queue on each printer port, and raw jobs printed to them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "programs.h"
#include "raw_job.h"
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

// A RAW job on the queue, named after it.
inline bool PrintRaw(const char* queue, const std::vector<std::uint8_t>& job) {
    return mfptest::PrintRawJob(queue, std::string("job for ") + queue, job);
}

}  // namespace langmontest
