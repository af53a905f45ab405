// The status window of a jam appears on the display of the job's owner: the
// language monitor in a spooler service that was started without a display
// starts the status monitor program (the recorder in its place) for each
// job with the display variables of the client that printed it.
#include <gtest/gtest.h>

#include <map>

#include "child_process.h"
#include "mfpsim_ctl.h"
#include "monitored_queues.h"
#include "print_jobs.h"
#include "processes/display_environment.h"
#include "programs.h"
#include "recorder_log.h"
#include "display_clients.h"
#include "scoped_environment.h"
#include "temp_root.h"
#include "win/spooler.h"
#include "win/testing/spooler.h"

namespace {

namespace fs = std::filesystem;

TEST(StatusDisplay, TheStatusMonitorOfAJamRunsOnTheDisplayOfTheJobsOwner) {
    mfptest::TempRoot root;
    // The service starts with this process's environment: no display, and
    // a Wayland display and runtime folder of its own.
    const mfptest::ScopedEnvironment serviceEnv({{"DISPLAY", std::nullopt},
                                                 {"WAYLAND_DISPLAY", "wayland-service"},
                                                 {"XDG_RUNTIME_DIR", "/run/service"},
                                                 {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}});
    langmontest::InstallMonitorQueues(root, PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST);
    if (HasFatalFailure()) return;
    mfptest::InstallRecorderAs(root.c() / "windows" / "system32" / "RT552CSM");
    const fs::path records = mfptest::RecorderFolder(root.path());
    mfptest::RecordEnvironment(records, {plat::process::kDisplayVariables.begin(),
                                         plat::process::kDisplayVariables.end()});
    mfpsimtest::Server device(std::vector<std::string>{"--lpt", "1"});
    ASSERT_TRUE(device.Ready()) << device.Errors();
    const auto job = mfpsimtest::MakePrintJob(2);
    ASSERT_FALSE(job.empty());

    const auto& clients = mfptest::DisplayClients();
    // One client after the other, so that every start belongs to the job
    // that runs: each job jams on its second page until the jam is cleared.
    std::size_t before = 0;
    for (const mfptest::DisplayClient& c : clients) {
        SCOPED_TRACE(c.what);
        mfpsimtest::Ctl({"printer", "jam", "drum", "page", "2"});
        mfptest::ForkedChild client([&] {
            const mfptest::ScopedEnvironment own(c.env);
            return langmontest::PrintRaw("Mon USB", job) ? 0 : 1;
        });
        ASSERT_EQ(client.Wait(), 0);
        const auto jammed = mfptest::WaitForRecordedStarts(records, before + 1, 30000);
        ASSERT_GT(jammed.size(), before) << "the status monitor was not started";
        mfpsimtest::Ctl({"printer", "jam", "clear"});
        ASSERT_TRUE(plat::test::WaitForIdleSpooler(30000));
        const auto starts = mfptest::ReadRecordedStarts(records);
        for (std::size_t i = before; i < starts.size(); ++i) EXPECT_EQ(starts[i].env, c.seen) << "start " << i;
        before = starts.size();
    }
}

}  // namespace
