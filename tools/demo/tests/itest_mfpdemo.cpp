// The main job against the simulated device, both as programs.
#include <gtest/gtest.h>

#include "programs.h"
#include "temp_root.h"

namespace {


TEST(Mfpdemo, ReportsTheDeviceAndItsReadiness) {
    // Declared before the server, so the root is in place when the server starts and is removed
    // only after the server object is gone.
    mfptest::TempRoot root;
    mfpsimtest::Server device({"--release", "0x0203"});
    ASSERT_TRUE(device.Ready()) << device.Errors();
    auto ready = mfpsimtest::Run("mfpdemo", {});
    EXPECT_EQ(ready.exitCode, 0) << ready.err;
    EXPECT_EQ(ready.out,
              "device \\\\.\\usbscan0\nvendor id 0x7A3E\nproduct id 0x6B15\nrelease 0x0203\n"
              "TEST UNIT READY status 0x00 (ready)\n");

    // The device not ready: the job says so and fails.
    ASSERT_EQ(mfpsimtest::Run("mfpsim", {"ctl", "inject", "check", "op=0", "sense=2,0x04,0x01"}).exitCode, 0);
    auto notReady = mfpsimtest::Run("mfpdemo", {});
    EXPECT_EQ(notReady.exitCode, 1);
    // The status line goes to standard output even when the device is not ready; only failed calls
    // and short transfers write to the error stream.
    EXPECT_NE(notReady.out.find("status 0x02 (check condition)"), std::string::npos) << notReady.out;

    // A failed transfer is reported with its error.
    ASSERT_EQ(mfpsimtest::Run("mfpsim", {"ctl", "inject", "fail", "control=0x80002018"}).exitCode, 0);
    // The descriptor request precedes the command, so this run stops there and the condition
    // injected earlier has no influence.
    auto failed = mfpsimtest::Run("mfpdemo", {});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.err.find("asking the device descriptor failed (error 31)"), std::string::npos) << failed.err;
}

// No server runs in this root, so opening the device fails with error 2, file not found.
TEST(Mfpdemo, FailsClearlyWithoutADeviceOrWithBadArguments) {
    mfptest::TempRoot root;
    auto none = mfpsimtest::Run("mfpdemo", {});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.err.find("no device at \\\\.\\usbscan0 (error 2)"), std::string::npos) << none.err;
    // A letter, one above the limit, a sign and an empty string. Status 2 rather than 1 shows that
    // they are refused before the device is opened.
    for (const char* bad : {"x", "127", "-1", ""}) EXPECT_EQ(mfpsimtest::Run("mfpdemo", {bad}).exitCode, 2) << bad;
}

}  // namespace
