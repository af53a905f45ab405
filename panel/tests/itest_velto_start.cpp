// The program VELTO as real processes in a root set up as the installer
// would: one panel per root, a second start shows it, exactly "0" makes it
// quit and free the driver library, a minimised panel is shown even for "0",
// and two starts at once make one panel.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <thread>

#include "child_process.h"
#include "install_root.h"
#include "temp_root.h"
#include "win/root.h"
#include "win/window.h"

namespace {

// The panel's request message and its "show the scan dialog" command.
constexpr UINT kPanelRequest = 3024;
constexpr LPARAM kRequestScanDialog = 2;

// TerminateDriver calls of the stand-in library in this root.
long Terminated() { return plat::RootSettingInt("fakedriver.terminated", 0); }

// Polls a condition without an event loop (this process has no windows).
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// Still running (WaitPid answers -2 while the process runs).
bool Alive(pid_t pid) { return mfptest::WaitPid(pid, 0) == -2; }

class VeltoStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        veltoinstall::Options options;
        options.binDir = mfptest::BinDir();
        options.driverLibrary = "libvelto_fake_driver_complete.so";
        ASSERT_EQ(veltoinstall::InstallIntoRoot(options), "");
        program_ = veltoinstall::InstalledProgram().string();
    }

    pid_t StartPanel(const std::vector<std::string>& args = {}) {
        const pid_t pid = mfptest::Spawn(program_, args);
        EXPECT_GT(pid, 0);
        return pid;
    }
    // A second start runs to its end with exit code 0.
    void SecondStart(const std::vector<std::string>& args) {
        const pid_t pid = StartPanel(args);
        EXPECT_EQ(mfptest::WaitPid(pid), 0) << (args.empty() ? "" : args[0]);
    }
    HWND WaitForPanel() {
        HWND window = nullptr;
        EXPECT_TRUE(WaitFor([&] { return (window = FindWindowA("TLogoForm", "Velto")) != nullptr; }));
        return window;
    }

    mfptest::TempRoot root_;
    std::string program_;
};

TEST_F(VeltoStartTest, SecondStartShowsOrEndsTheRunningPanel) {
    const pid_t first = StartPanel();
    const HWND panel = WaitForPanel();
    ASSERT_NE(panel, nullptr);
    // It shows itself once and then lives in the tray.
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(panel) != FALSE; }));
    ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(panel); }));

    for (const char* commandLine : {"", "x", "0 ", "00"}) {
        SecondStart(*commandLine ? std::vector<std::string>{commandLine} : std::vector<std::string>{});
        EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(panel) != FALSE; })) << '"' << commandLine << '"';
        EXPECT_TRUE(Alive(first));
        ShowWindow(panel, SW_HIDE);
        ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(panel); }));
    }
    EXPECT_EQ(Terminated(), 0);

    SecondStart({"0"});
    EXPECT_EQ(mfptest::WaitPid(first), 0);
    EXPECT_EQ(Terminated(), 1);  // TerminateDriver before the library was freed
    EXPECT_EQ(FindWindowA("TLogoForm", "Velto"), nullptr);
}

// A quit request that arrives while the panel still shows itself after its
// start, with the scan dialog open beside it, ends the program: the panel's
// refusal to close (its close hides it to the tray) must not stop the quit.
TEST_F(VeltoStartTest, ZeroDuringTheFirstShowEndsThePanel) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const pid_t first = StartPanel();
        const HWND panel = WaitForPanel();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(panel) != FALSE; }));
        // The scan dialog, opened as the device's scan key opens it.
        const HWND dialog = FindWindowA("TMainForm", nullptr);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(PostMessageA(dialog, kPanelRequest, 0, kRequestScanDialog));
        ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(dialog) != FALSE; }));
        // Under load the first show may be over already: the panel is shown
        // again, as a second start without "0" shows it.
        if (!IsWindowVisible(panel)) SecondStart({});
        ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(panel) != FALSE; }));

        SecondStart({"0"});
        const int status = mfptest::WaitPid(first, 10000);
        EXPECT_EQ(status, 0);
        if (status != 0) {
            kill(first, SIGKILL);
            mfptest::WaitPid(first);
        }
        EXPECT_EQ(Terminated(), round + 1);
        EXPECT_EQ(FindWindowA("TLogoForm", "Velto"), nullptr);
    }
}

TEST_F(VeltoStartTest, MinimisedPanelIsShownEvenForZero) {
    const pid_t first = StartPanel();
    const HWND panel = WaitForPanel();
    ASSERT_NE(panel, nullptr);
    // Let its first show and its return to the tray pass, so that they cannot
    // undo the minimising below.
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(panel) != FALSE; }));
    ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(panel); }));
    ShowWindow(panel, SW_MINIMIZE);
    ASSERT_TRUE(WaitFor([&] { return IsIconic(panel) != FALSE; }));
    SecondStart({"0"});
    EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(panel) != FALSE; }));
    EXPECT_TRUE(Alive(first));
    EXPECT_EQ(Terminated(), 0);

    ShowWindow(panel, SW_RESTORE);
    ASSERT_TRUE(WaitFor([&] { return !IsIconic(panel); }));
    SecondStart({"0"});
    EXPECT_EQ(mfptest::WaitPid(first), 0);
}

TEST_F(VeltoStartTest, TwoStartsAtOnceMakeOnePanel) {
    const pid_t a = StartPanel();
    const pid_t b = StartPanel();
    ASSERT_NE(WaitForPanel(), nullptr);
    // One of the two ends at once as a second start; the other is the panel.
    int statusA = -2, statusB = -2;
    ASSERT_TRUE(WaitFor([&] {
        if (statusA == -2) statusA = mfptest::WaitPid(a, 0);
        if (statusB == -2) statusB = mfptest::WaitPid(b, 0);
        return statusA != -2 || statusB != -2;
    }));
    ASSERT_TRUE(statusA == -2 || statusB == -2) << "both ended";
    const pid_t panel = statusA == -2 ? a : b;
    const pid_t second = panel == a ? b : a;
    EXPECT_EQ(panel == a ? statusB : statusA, 0);
    EXPECT_EQ(plat::WindowsOfProcess(second).size(), 0u);
    EXPECT_FALSE(plat::WindowsOfProcess(panel).empty());
    SecondStart({"0"});
    EXPECT_EQ(mfptest::WaitPid(panel), 0);
}

}  // namespace
