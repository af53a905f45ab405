// RT552CSM as a real process in a root with the installed printer: the
// language monitor's messages posted by the test, the exchange file and the
// queue's status flags read back, Continue posted to the status window as a
// WM_COMMAND, one copy per root, the mode from the command line, and the
// interactive status query printed through the spooler to the device.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "child_process.h"
#include "install_printer.h"
#include "programs.h"
#include "status_link.h"
#include "statmon_itest_helpers.h"
#include "temp_root.h"
#include "win/error.h"
#include "win/process.h"
#include "win/profile.h"
#include "win/spooler.h"
#include "win/testing/spooler.h"
#include "win/window.h"

namespace {

using namespace statmontest;

namespace fs = std::filesystem;

void SetKey(const char* section, const char* key, const char* value) {
    WritePrivateProfileStringA(section, key, value, kFile);
}

HWND MainWindow() { return FindWindowA(statuslink::kWindowClass, statuslink::kWindowTitle); }

class StatmonProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(veltoinstall::InstallPrinter(mfptest::BinDir()), "");
        SetKey("Printer Information", "PrinterName", kWatched);
    }
    void TearDown() override {
        if (pid_ > 0 && mfptest::WaitPid(pid_, 0) == -2) {
            ::kill(pid_, SIGTERM);
            mfptest::WaitPid(pid_, 10000);
        }
    }
    // The installed program, started as a process of its own.
    pid_t Start(const std::vector<std::string>& args) {
        pid_t pid = mfptest::Spawn((root_.c() / "windows" / "system32" / "RT552CSM").string(), args);
        EXPECT_GT(pid, 0);
        return pid;
    }
    void StartJobMode() {
        pid_ = Start({statuslink::kDefaultLaunchToken});
        ASSERT_TRUE(WaitFor([] { return MainWindow() != nullptr; }));
    }
    void Post(UINT message, LPARAM lParam) {
        ASSERT_TRUE(PostMessageA(MainWindow(), message, statuslink::kFromLanguageMonitor, lParam));
    }

    mfptest::TempRoot root_;
    pid_t pid_ = -1;
};

TEST_F(StatmonProgram, JamShownAndTheJobsEndClearsIt) {
    StartJobMode();
    EXPECT_FALSE(IsWindowVisible(MainWindow()));
    // The creation's writes.
    EXPECT_TRUE(WaitFor([] { return Key("Button Event", "ButtonStatus") == "205"; }));
    EXPECT_EQ(Key("Button Event", "ValueCode"), "131");
    EXPECT_EQ(Key("Button Event", "PrinterStatus"), "64");
    Post(statuslink::WM_LM2SM_STATUS, 0x00820021);
    // Shown topmost once it is made.
    ASSERT_TRUE(WaitFor([] { return IsWindowVisible(FindWindowA(nullptr, kCaption)); }));
    EXPECT_EQ(Key("Button Event", "ButtonStatus"), "205");
    EXPECT_EQ(Key("Button Event", "PrinterStatus"), "8519713");
    EXPECT_EQ(QueueStatus(), PRINTER_STATUS_PAPER_JAM);

    Post(statuslink::WM_LM2SM_CLOSE, 0);
    EXPECT_EQ(mfptest::WaitPid(pid_, 20000), 0);
    EXPECT_EQ(QueueStatus(), 0u);
    EXPECT_EQ(Key("Button Event", "PrinterStatus"), "64");
    EXPECT_EQ(Key("Job Information", "QueryJob"), "0");
    EXPECT_EQ(MainWindow(), nullptr);
}

TEST_F(StatmonProgram, ContinuePostedToTheStatusWindowAnswersToner) {
    StartJobMode();
    Post(statuslink::WM_LM2SM_STATUS, 0x00810007);
    HWND window = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (window = FindWindowA(nullptr, kCaption)) != nullptr; }));
    EXPECT_EQ(QueueStatus(), PRINTER_STATUS_TONER_LOW);
    ASSERT_TRUE(PostMessageA(window, WM_COMMAND, 201, 0));
    EXPECT_EQ(mfptest::WaitPid(pid_, 20000), 0);
    EXPECT_EQ(Key("Button Event", "ContinueGo"), "1");
    EXPECT_EQ(Key("Button Event", "ButtonStatus"), "201");
    EXPECT_EQ(Key("LM Printer Status", "CurrentPrinterStatus"), "64");
    EXPECT_EQ(Key("LM Printer Status", "ValueCode"), "131");
}

// A job being spooled stands for the one the language monitor prints; a
// job queued before it is not the one Delete cancels.
TEST_F(StatmonProgram, DeletePostedToTheStatusWindowCancelsThePrintingJob) {
    std::string name = veltoinstall::kPrinterName;
    HANDLE first = nullptr, second = nullptr;
    ASSERT_TRUE(OpenPrinterA(name.data(), &first, nullptr));
    ASSERT_TRUE(OpenPrinterA(name.data(), &second, nullptr));
    std::string doc1 = "earlier", doc2 = "printing";
    DOC_INFO_1A info1{doc1.data(), nullptr, nullptr}, info2{doc2.data(), nullptr, nullptr};
    const DWORD earlier = StartDocPrinterA(first, 1, reinterpret_cast<LPBYTE>(&info1));
    const DWORD printing = StartDocPrinterA(second, 1, reinterpret_cast<LPBYTE>(&info2));
    ASSERT_NE(earlier, 0u);
    ASSERT_NE(printing, 0u);
    SetKey("Job Information", "JobID", std::to_string(printing).c_str());

    StartJobMode();
    Post(statuslink::WM_LM2SM_STATUS, 0x00820021);
    HWND window = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (window = FindWindowA(nullptr, kCaption)) != nullptr; }));
    ASSERT_TRUE(PostMessageA(window, WM_COMMAND, 202, 0));
    EXPECT_EQ(mfptest::WaitPid(pid_, 20000), 0);
    // Delete, then the close that follows it in job mode.
    EXPECT_EQ(Key("Button Event", "ButtonStatus"), "203");
    EXPECT_EQ(Key("LM Printer Status", "CurrentPrinterStatus"), "65534");
    EXPECT_EQ(QueueStatus(), 0u);
    auto status = [&](DWORD id) {
        alignas(8) BYTE buffer[4096];
        DWORD needed = 0;
        if (!GetJobA(first, id, 1, buffer, sizeof buffer, &needed)) return 0xFFFFFFFFu;
        return reinterpret_cast<const JOB_INFO_1A*>(buffer)->Status;
    };
    const DWORD cancelled = status(printing);
    EXPECT_TRUE(cancelled == 0xFFFFFFFFu || (cancelled & JOB_STATUS_DELETING) != 0) << cancelled;
    EXPECT_EQ(status(earlier) & JOB_STATUS_DELETING, 0u);
    AbortPrinter(first);
    AbortPrinter(second);
    ClosePrinter(first);
    ClosePrinter(second);
}

TEST_F(StatmonProgram, AnUnusableQueueShowsPause) {
    SetKey("Printer Information", "PrinterName", "0041-0042-0000");  // no such printer
    StartJobMode();
    ASSERT_TRUE(WaitFor([] { return FindWindowA(nullptr, kCaption) != nullptr; }));
    EXPECT_EQ(Key("Button Event", "PrinterStatus"), "8454208");  // 64 / 129
}

TEST_F(StatmonProgram, OneCopyPerRootAndTheTokenIsCaseSensitive) {
    SetKey("Job Information", "TestMode", "7302");
    pid_ = Start({"vs5218"});
    ASSERT_TRUE(WaitFor([] { return MainWindow() != nullptr; }));
    const HWND first = MainWindow();
    // A second start, with or without the token, ends at once.
    for (const char* args : {"", statuslink::kDefaultLaunchToken}) {
        pid_t second = Start(args[0] != 0 ? std::vector<std::string>{args} : std::vector<std::string>{});
        EXPECT_EQ(mfptest::WaitPid(second, 20000), 0);
        EXPECT_EQ(MainWindow(), first);
    }
    // Interactive: "Ready..." is shown, not taken as the end of a job.
    Post(statuslink::WM_LM2SM_STATUS, 0x00830040);
    ASSERT_TRUE(WaitFor([] { return FindWindowA(nullptr, kCaption) != nullptr; }));
    Post(statuslink::WM_LM2SM_CLOSE, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(mfptest::WaitPid(pid_, 0), -2) << "the interactive program ended at the job's end";
}

// Interactively, with the queue idle, the program prints its empty query
// job. The language monitor takes it as a query: it asks the device for its
// status and sends none of the job's data; a reset of QueryJob (as the
// program makes when it ends) lets the job end, and the job's end hands the
// keys back.
TEST_F(StatmonProgram, InteractiveQueryJobAsksTheDeviceAndSendsNothing) {
    mfpsimtest::Server device;
    ASSERT_TRUE(device.Ready()) << device.Errors();
    pid_ = Start({});
    ASSERT_TRUE(WaitFor([] { return Key("Job Information", "QueryJob") == "1"; }, 60000))
        << "the language monitor never took the job as a query";
    ASSERT_TRUE(WaitFor(
        [] { return mfpsimtest::Run("mfpsim", {"ctl", "log"}).out.find("control 0x0022003C") != std::string::npos; },
        20000));
    ::kill(pid_, SIGTERM);
    mfptest::WaitPid(pid_, 10000);
    SetKey("Job Information", "QueryJob", "0");
    ASSERT_TRUE(plat::test::WaitForIdleSpooler(60000));
    EXPECT_EQ(Key("Job Information", "QueryJob"), "0");
    EXPECT_EQ(Key("Job Information", "LMRun"), "0");
    EXPECT_EQ(mfpsimtest::Run("mfpsim", {"ctl", "printed"}).out, "no print jobs\n");
}

}  // namespace
