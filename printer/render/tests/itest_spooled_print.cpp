// printblank's job through the spooler service reaches the simulated
// printer whole however the printer paces it: a few bytes a write, busy a
// while, off until it is switched on again, or the device gone (its
// endpoints removed) and back, in the middle of the job or between jobs.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "child_process.h"
#include "mfpsim/device.h"
#include "printer_state.h"
#include "temp_root.h"
#include "win/root.h"
#include "win/spooler.h"
#include "win/testing/spooler.h"

namespace {

// Waits until the device holds bytes of a job it has not received whole.
bool HoldsPartOfAJob(mfpsim::Device& device) {
    for (int i = 0; i < 20000; ++i) {
        bool part = false;
        device.WithState([&](mfpsim::DeviceState& s) {
            for (const auto& [port, bytes] : s.Part<mfpsim::print::PrinterPart>().pending) part = part || !bytes.empty();
        });
        if (part) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(SpooledPrint, PrintblanksJobArrivesWholeAtAnyPrinterPace) {
    mfptest::TempRoot root;
    plat::SetRootSetting("spool.retry_ms", "50");
    mfpsim::Device device;
    std::string error;
    ASSERT_TRUE(device.Start(root.path(), &error)) << error;
    struct Case {
        const char* what;
        std::vector<const char*> before;  // ctl commands before the job
        std::vector<const char*> during;  // ctl commands 300 ms apart once the job runs
        bool partReceived = false;        // the first of them once the device holds part of the job
    } cases[] = {
        {"seven bytes a write", {"printer pace 7"}, {}},
        {"busy a while", {"printer busy 300"}, {}},
        {"off, then on", {"printer off"}, {"printer on"}},
        // The port's connection breaks in the middle of the job; the rest
        // goes to the device once it is back.
        {"gone in the middle of the job, then back", {"printer pace 7"}, {"vanish", "appear"}, true},
        // The port still holds the connection of the job before.
        {"gone and back between two jobs", {"vanish", "appear"}, {}},
        {"gone when the job starts, back later", {"vanish"}, {"appear"}},
    };
    size_t expected = 0;
    for (const auto& c : cases) {
        std::string out;
        ASSERT_TRUE(device.Control("printer on", out));
        ASSERT_TRUE(device.Control("printer pace 0", out));
        for (const char* command : c.before) {
            ASSERT_TRUE(device.Control(command, out)) << c.what << ": " << out;
        }
        const pid_t job = mfptest::Spawn((mfptest::BinDir() / "printblank").string(), {"Paced Queue"});
        if (c.partReceived) {
            ASSERT_TRUE(HoldsPartOfAJob(device)) << c.what;
        }
        for (const char* command : c.during) {
            if (!c.partReceived || command != c.during.front())
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ASSERT_TRUE(device.Control(command, out)) << c.what << ": " << out;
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
