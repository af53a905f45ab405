// The structure tables reach the NVM in several exchanges (address, data,
// address, data...): another process holding the lock must keep them out
// rather than be interleaved.
#include <gtest/gtest.h>

#include <cstring>

#include "probe_process.h"
#include "scan_test_support.h"
#include "service_harness.h"

namespace {

using namespace rt552ctest;

TEST(ServiceLock, StructureTablesWaitForTheLockHolderAndFailBusy) {
    mfptest::TempRoot root;
    SimulatedDevice device;
    Driver driver;
    Services api(driver.Module());
    ASSERT_EQ(driver.InitializeDriver(), 1);
    ASSERT_EQ(driver.InitializeScanner(), 1);
    LampReady(device);
    ProbeProcess holder("holder", {"init", "scanner", "setscan", "startscan", "signal:" + ProbeProcess::SignalFile("held"),
                                   "wait:" + ProbeProcess::SignalFile("release"), "stopscan"});
    ASSERT_TRUE(ProbeProcess::WaitForSignal("held"));
    device->ClearLog();

    BYTE structure[12] = {0x00, 0x02};
    EXPECT_EQ(api.SetMemberOfStructure(0, 0, structure, 0, 0), 0);
    EXPECT_EQ(driver.Status(), 150);
    for (const SeenExchange& x : Exchanges(device)) EXPECT_NE(x.block[2], 0xD0);

    ProbeProcess::Signal("release");
    EXPECT_EQ(holder.Wait(), 0);
    EXPECT_EQ(api.SetMemberOfStructure(0, 0, structure, 0, 0), 1);
}

}  // namespace
