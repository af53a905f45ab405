// The process lock between two real processes: a holder makes the other's
// locked exports fail after the 5-second wait with a busy code that is
// reported once, and a holder that dies does not block the next one.
#include <gtest/gtest.h>

#include <chrono>

#include "driver_harness.h"
#include "probe_process.h"
#include "scan_test_support.h"
#include "shared_section.h"
#include "win/sync.h"

namespace {

using namespace rt552ctest;
using Clock = std::chrono::steady_clock;

LONG InstanceCount() {
    auto* shared = static_cast<rt552c::SharedData*>(
        plat::MapSharedSection(rt552c::kSharedSectionName, sizeof(rt552c::SharedData)));
    if (!shared) return -1;
    LONG count = shared->instanceCount;
    plat::UnmapSharedSection(shared);
    return count;
}

TEST(ScannerProcessLock, HolderMakesTheOtherProcessWaitAndFailWithBusy) {
    mfptest::TempRoot root;
    SimulatedDevice device;
    Driver driver;
    ASSERT_EQ(driver.InitializeDriver(), 1);
    ASSERT_EQ(driver.InitializeScanner(), 1);

    // A running scan keeps the lock until StopScan.
    LampReady(device);
    ProbeProcess holder("holder", {"init", "scanner", "setscan", "startscan", "signal:" + ProbeProcess::SignalFile("held"),
                                   "wait:" + ProbeProcess::SignalFile("release"), "stopscan"});
    ASSERT_TRUE(ProbeProcess::WaitForSignal("held"));
    EXPECT_EQ(InstanceCount(), 2);

    Clock::time_point start = Clock::now();
    EXPECT_EQ(driver.InitializeScanner(), 0);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(4900));
    EXPECT_EQ(driver.Status(), 150);
    // Reported once, like the error record: later codes are not hidden.
    EXPECT_EQ(driver.Status(), 255);

    // The same through the extended status, after a failed InitializeDriver
    // that leaves the other processes' count alone.
    EXPECT_EQ(driver.InitializeDriver(), 0);
    EXPECT_EQ(InstanceCount(), 2);
    EXPECT_EQ(driver.StatusEx(), 2000u);
    EXPECT_EQ(driver.StatusEx(), 255u);

    ProbeProcess::Signal("release");
    EXPECT_EQ(holder.Wait(), 0);
    auto results = holder.Results();
    EXPECT_EQ(results["init"], "1");
    EXPECT_EQ(results["startscan"], "1");

    // Free again: the scanner object of this process is still there.
    EXPECT_EQ(driver.InitializeScanner(), 1);
    EXPECT_EQ(driver.Status(), 255);
    EXPECT_EQ(InstanceCount(), 1);
}

TEST(ScannerProcessLock, HolderThatDiesDoesNotBlockTheNextProcess) {
    mfptest::TempRoot root;
    SimulatedDevice device;
    LampReady(device);
    ProbeProcess holder("holder", {"init", "scanner", "setscan", "startscan", "signal:" + ProbeProcess::SignalFile("held"),
                                   "hold"});
    ASSERT_TRUE(ProbeProcess::WaitForSignal("held"));
    holder.Kill();

    Driver driver;
    ASSERT_EQ(driver.InitializeDriver(), 1);
    EXPECT_EQ(driver.InitializeScanner(), 1);
    EXPECT_EQ(driver.Status(), 255);
}

TEST(ScannerProcessLock, OwningThreadEntersAgainDuringItsScan) {
    mfptest::TempRoot root;
    SimulatedDevice device;
    ScanSession s(device);
    SCAN_PARAMETER p = Request(2, 0, 100, 100, 100);
    ASSERT_EQ(s.x.SetScanParameter(&p), 1);
    EXPECT_EQ(s.driver.StartScan(), 1);
    // Once the page is in (the reader no longer uses the link), a locked
    // export of the same thread runs at once.
    std::vector<BYTE> page(100 * 100);
    EXPECT_EQ(s.driver.ReadScan(nullptr, page.data(), static_cast<DWORD>(page.size())), 1);
    EXPECT_EQ(s.driver.InitializeScanner(), 1);
    EXPECT_EQ(s.driver.Status(), 255);
    EXPECT_EQ(s.driver.StopScan(), 1);

    // Released by StopScan: another process gets it at once.
    ProbeProcess other("other", {"init", "scanner", "status"});
    EXPECT_EQ(other.Wait(), 0);
    auto results = other.Results();
    EXPECT_EQ(results["scanner"], "1");
    EXPECT_EQ(results["status"], "255");
}

}  // namespace
