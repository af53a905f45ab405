// The status monitor's window in real processes: a stand-in with its class
// and title started once by EnsureStatusMonitor (by the quoted path, with the
// launch token as its one argument), closed with WM_LM2SM_CLOSE, and one that
// ignores the close; a second process writing the exchange file while jobs
// run; an exchange file that cannot be written.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "child_process.h"
#include "exchange_file_reader.h"
#include "fake_port_monitor.h"
#include "job_state.h"
#include "slots.h"
#include "status_link.h"
#include "status_window.h"
#include "temp_root.h"
#include "win/profile.h"
#include "win/window.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point t) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

class StatusWindow : public ::testing::Test {
protected:
    void SetUp() override {
        std::u16string key = u"Monitors\\RT552C";
        ASSERT_TRUE(langmon::InitializeMonitor(key.data(), &lm_));
    }
    void TearDown() override {
        for (pid_t pid : StandinPids()) ::kill(pid, SIGKILL);
    }
    // Installs the stand-in as the status monitor program of the folder.
    void InstallStandin(const fs::path& folder) {
        fs::create_directories(folder);
        fs::copy_file(mfptest::BinDir() / "statmon-standin", folder / "RT552CSM");
    }
    // One job through the table on the port, so that the job state holds
    // the status monitor's command line and the exchange file's path.
    void RunJob(const std::u16string& portName, DWORD id) {
        std::u16string port = portName, printer = u"AB", doc = u"Doc";
        HANDLE h = nullptr;
        ASSERT_TRUE(lm_.pfnOpenPortEx(port.data(), printer.data(), &h, fake_.Table()));
        DOC_INFO_2W info{doc.data(), nullptr, nullptr, 0, id};
        ASSERT_TRUE(lm_.pfnStartDocPort(h, printer.data(), id, 2, reinterpret_cast<LPBYTE>(&info)));
        BYTE data[16] = {1, 2, 3};
        DWORD written = 0;
        ASSERT_TRUE(lm_.pfnWritePort(h, data, sizeof data, &written));
        ASSERT_TRUE(lm_.pfnEndDocPort(h));
        ASSERT_TRUE(lm_.pfnClosePort(h));
    }
    std::vector<std::string> StandinLog() {
        std::ifstream in(root_.path() / "standin.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::vector<pid_t> StandinPids() {
        std::vector<pid_t> pids;
        for (const auto& line : StandinLog())
            if (line.rfind("start ", 0) == 0) pids.push_back(static_cast<pid_t>(std::stol(line.substr(6))));
        return pids;
    }

    mfptest::TempRoot root_;
    langmontest::FakePortMonitor fake_;
    MONITOR lm_{};
};

TEST_F(StatusWindow, StartsTheStatusMonitorOnceWithTheTokenAndClosesIt) {
    InstallStandin(root_.c() / "windows" / "system32");
    RunJob(u"FILE:", 1);
    // The job end closes only a window that exists.
    EXPECT_FALSE(langmon::CloseStatusMonitor());
    EXPECT_TRUE(langmon::CloseStatusMonitorAndWait());

    HWND window = nullptr;
    ASSERT_TRUE(langmon::EnsureStatusMonitor(&window));
    ASSERT_NE(window, nullptr);
    const auto log = StandinLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(fs::path(log[1]).filename(), "RT552CSM");
    EXPECT_TRUE(fs::equivalent(log[1], root_.c() / "windows" / "system32" / "RT552CSM"));
    EXPECT_EQ(log[2], statuslink::kDefaultLaunchToken);

    HWND again = nullptr;
    ASSERT_TRUE(langmon::EnsureStatusMonitor(&again));
    EXPECT_EQ(again, window);
    EXPECT_EQ(StandinLog().size(), 3u);

    EXPECT_TRUE(langmon::CloseStatusMonitorAndWait());
    EXPECT_EQ(FindWindowA(statuslink::kWindowClass, statuslink::kWindowTitle), nullptr);
}

TEST_F(StatusWindow, AFolderWithABlankStartsOnlyTheStatusMonitor) {
    // A program "C:\Program" would be started by the unquoted line.
    InstallStandin(root_.c() / "Program Files" / "Status");
    fs::copy_file(mfptest::BinDir() / "statmon-standin", root_.c() / "Program");
    RunJob(u"FILE:", 1);
    langmon::Job().statusMonitorCommand = langmon::StatusMonitorCommandLine("C:\\Program Files\\Status", "QX1234");
    EXPECT_EQ(langmon::Job().statusMonitorCommand, "\"C:\\Program Files\\Status\\RT552CSM.exe\" QX1234");
    HWND window = nullptr;
    ASSERT_TRUE(langmon::EnsureStatusMonitor(&window));
    const auto log = StandinLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_TRUE(fs::equivalent(log[1], root_.c() / "Program Files" / "Status" / "RT552CSM"));
    EXPECT_EQ(log[2], "QX1234");
    EXPECT_TRUE(langmon::CloseStatusMonitorAndWait());
}

TEST_F(StatusWindow, WithoutTheProgramNothingIsFoundAndTheJobGoesOn) {
    RunJob(u"USB001", 1);
    HWND window = reinterpret_cast<HWND>(1);
    EXPECT_FALSE(langmon::EnsureStatusMonitor(&window));
    EXPECT_EQ(window, nullptr);
    RunJob(u"USB001", 2);
}

TEST_F(StatusWindow, AStatusMonitorThatIgnoresTheCloseIsGivenUpAfterTwoSeconds) {
    InstallStandin(root_.c() / "windows" / "system32");
    std::ofstream(root_.path() / "standin.deaf").put('1');
    RunJob(u"FILE:", 1);
    HWND window = nullptr;
    ASSERT_TRUE(langmon::EnsureStatusMonitor(&window));
    ASSERT_NE(window, nullptr);
    const auto t = Clock::now();
    EXPECT_FALSE(langmon::CloseStatusMonitorAndWait());
    EXPECT_GE(MsSince(t), 1900);
    EXPECT_LT(MsSince(t), 6000);
    EXPECT_TRUE(IsWindow(window));
    // The job end's close does not wait for it.
    const auto end = Clock::now();
    RunJob(u"USB001", 2);
    EXPECT_LT(MsSince(end), 2000);
}

TEST_F(StatusWindow, ButtonEventsOfAnotherProcessSurviveARunOfJobs) {
    RunJob(u"FILE:", 1);
    // The status monitor names the file in capitals; it is the same file.
    const std::string upper = "C:\\WINDOWS\\system32\\RT552CSM.DAT";
    constexpr int kKeys = 150;
    mfptest::ForkedChild writer([&] {
        for (int i = 0; i < kKeys; ++i)
            if (!WritePrivateProfileStringA("Button Event", ("Key" + std::to_string(i)).c_str(),
                                            std::to_string(i * 7).c_str(), upper.c_str()))
                return 1;
        return 0;
    });
    for (DWORD job = 2; job < 12; ++job) RunJob(job % 2 ? u"USB001" : u"LPT1:", job);
    EXPECT_EQ(writer.Wait(), 0);
    int files = 0;
    for (const auto& e : fs::directory_iterator(root_.c() / "windows" / "system32"))
        files += langmontest::Lower(e.path().filename().string()) == "rt552csm.dat";
    EXPECT_EQ(files, 1);
    auto ini = langmontest::ReadIni(root_.c() / "windows" / "system32" / "RT552CSM.dat");
    for (int i = 0; i < kKeys; ++i) EXPECT_EQ(ini["button event"]["key" + std::to_string(i)], std::to_string(i * 7)) << i;
    EXPECT_EQ(ini["job information"]["lmrun"], "0");
    EXPECT_EQ(ini["printer information"]["printername"], "0041-0042-0000");
}

TEST_F(StatusWindow, AnUnwritableExchangeFileDelaysTheJobByTheBoundOnly) {
    fs::create_directories(root_.c() / "windows" / "system32" / "RT552CSM.dat");
    for (const char16_t* port : {u"USB001", u"LPT1:", u"FILE:"}) {
        const auto t = Clock::now();
        RunJob(port, 3);
        const long ms = MsSince(t);
        if (std::u16string(port) == u"FILE:") {
            EXPECT_LT(ms, 1500);
        } else {
            EXPECT_GE(ms, 1900);
            EXPECT_LT(ms, 4000);
        }
    }
}

}  // namespace
