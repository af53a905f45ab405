// printblank's job through the spooler service reaches the simulated
// printer whole however the printer paces it: a few bytes a write, busy a
// while, or off until it is switched on again.
#include <gtest/gtest.h>

#include <thread>

#include "child_process.h"
#include "mfpsim/device.h"
#include "printer_state.h"
#include "temp_root.h"
#include "win/root.h"
#include "win/spooler.h"

namespace {

TEST(SpooledPrint, PrintblanksJobArrivesWholeAtAnyPrinterPace) {
    mfptest::TempRoot root;
    plat::SetRootSetting("spool.retry_ms", "50");
    mfpsim::Device device;
    std::string error;
    ASSERT_TRUE(device.Start(root.path(), &error)) << error;
    struct Case {
        const char* what;
        const char* before;  // ctl command before the job
        const char* during;  // ctl command 300 ms into the job, or null
    } cases[] = {
        {"seven bytes a write", "printer pace 7", nullptr},
        {"busy a while", "printer busy 300", nullptr},
        {"off, then on", "printer off", "printer on"},
    };
    size_t expected = 0;
    for (const auto& c : cases) {
        std::string out;
        ASSERT_TRUE(device.Control("printer on", out));
        ASSERT_TRUE(device.Control("printer pace 0", out));
        ASSERT_TRUE(device.Control(c.before, out)) << out;
        const pid_t job = mfptest::Spawn((mfptest::BinDir() / "printblank").string(), {"Paced Queue"});
        if (c.during != nullptr) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ASSERT_TRUE(device.Control(c.during, out));
        }
        EXPECT_EQ(mfptest::WaitPid(job, 60000), 0) << c.what;
        ASSERT_TRUE(plat::test::WaitForIdleSpooler(30000)) << c.what;
        std::vector<mfpsim::print::JobReport> jobs;
        device.WithState([&](mfpsim::DeviceState& s) { jobs = s.Part<mfpsim::print::PrinterPart>().jobs; });
        ASSERT_EQ(jobs.size(), ++expected) << c.what;
        EXPECT_FALSE(jobs.back().error) << c.what << ": " << jobs.back().error->rule;
        EXPECT_TRUE(jobs.back().complete) << c.what;
        EXPECT_EQ(jobs.back().pages.size(), 1u) << c.what;
    }
    device.Stop();
}

}  // namespace
