// The driver library's job gate: calls made at once outside a job, kept
// during one (once per owner and kind) and made in order at its end, a
// throwing call dropped, an owner's calls forgotten, and a wait for the end
// of a job that a stop request ends. The exit gate tells it of every job.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "driver_binding/driver_job_gate.h"
#include "exit_gate.h"

namespace {

using velto::DriverJobGate;

TEST(DriverJobGateTest, CallsDuringAJobAreMadeAtItsEndInOrder) {
    DriverJobGate gate;
    std::vector<std::string> made;
    const int owner = 0, other = 0;
    EXPECT_TRUE(gate.RunOrDefer(&owner, 1, [&] { made.push_back("idle"); }));
    EXPECT_EQ(made, std::vector<std::string>{"idle"});

    velto::ExitGate jobs;
    jobs.SetDriverGate(&gate);
    {
        velto::JobScope outer(jobs);
        EXPECT_TRUE(gate.JobRunning());
        EXPECT_FALSE(gate.RunOrDefer(&owner, 2, [&] { made.push_back("checksum"); }));
        EXPECT_FALSE(gate.RunOrDefer(&owner, 3, [] { throw std::runtime_error("device gone"); }));
        EXPECT_FALSE(gate.RunOrDefer(&owner, 1, [&] { made.push_back("list"); }));
        EXPECT_FALSE(gate.RunOrDefer(&owner, 2, [&] { made.push_back("checksum again"); }));  // kept once
        EXPECT_FALSE(gate.RunOrDefer(&other, 2, [&] { made.push_back("other"); }));
        {
            velto::JobScope inner(jobs);  // a nested job ends before the outer one
        }
        EXPECT_EQ(made.size(), 1u);
    }
    EXPECT_FALSE(gate.JobRunning());
    EXPECT_EQ(made, (std::vector<std::string>{"idle", "checksum", "list", "other"}));

    gate.BeginJob();
    gate.RunOrDefer(&owner, 1, [&] { made.push_back("forgotten"); });
    gate.Forget(&owner);
    gate.EndJob();
    EXPECT_EQ(made.size(), 4u);
}

TEST(DriverJobGateTest, ReloadWaitsForTheJobOrGivesUpOnStop) {
    DriverJobGate gate;
    gate.BeginJob();
    std::atomic<bool> reloaded{false}, stop{false};
    std::thread waiting([&] { EXPECT_TRUE(gate.RunWhenIdle([&] { reloaded = true; }, [] { return false; })); });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(reloaded);
    gate.EndJob();
    waiting.join();
    EXPECT_TRUE(reloaded);

    gate.BeginJob();
    bool made = false;
    std::thread stopped([&] { EXPECT_FALSE(gate.RunWhenIdle([&] { made = true; }, [&] { return stop.load(); })); });
    stop = true;
    stopped.join();
    EXPECT_FALSE(made);
    gate.EndJob();
}

}  // namespace
