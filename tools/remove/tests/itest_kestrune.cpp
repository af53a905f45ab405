// Kestrune as a real process in a root with the device installed: the silent
// modes work without a display.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "child_process.h"
#include "removal_fixture.h"
#include "win/window.h"

namespace {

using namespace kestrunetest;

pid_t StartKestrune(const std::vector<std::string>& args) {
    return mfptest::Spawn((mfptest::BinDir() / "Kestrune").string(), args);
}

int RunKestrune(const std::vector<std::string>& args) {
    // No display and no usable Qt platform: a silent mode must not need one.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("QT_QPA_PLATFORM", "no-such-platform", 1);
    const pid_t pid = mfptest::Spawn((mfptest::BinDir() / "Kestrune").string(), args);
    return mfptest::WaitPid(pid);
}

TEST(KestruneProcess, SilentRemovalByTheFirstCharacterOfTheCommandLine) {
    for (const char* line : {"1", "12"}) {
        mfptest::TempRoot root;
        InstallDevice(root);
        EXPECT_EQ(RunKestrune({line}), 0) << line;
        EXPECT_EQ(Printers(), (std::vector<std::string>{"Office Laser", "Tessaro ZR640 on the LAN"})) << line;
        EXPECT_EQ(Drivers(), (std::vector<std::string>{"Tessaro ZR640 Net", "Office Laser"})) << line;
        EXPECT_FALSE(fs::exists(root.c() / "windows" / "inf" / "oem0.inf")) << line;
        EXPECT_TRUE(fs::exists(root.c() / "windows" / "inf" / "oem1.inf")) << line;
    }
}

TEST(KestruneProcess, SilentInstallOfTheDriverInformationFiles) {
    mfptest::TempRoot root;
    InstallDevice(root);
    WriteFile(root.c() / "cdrom" / "scanner.inf", Inf("RT552C.DLL=1", "new scanner"));
    WriteFile(root.c() / "cdrom" / "printer.inf", Inf("DV47k2dr.dll=1", "new printer"));
    WriteFile(root.c() / "windows" / "install.ini",
              "[INSTALL]\r\nSCANNERINF=c:\\cdrom\\scanner.inf\r\nPRINTERINF=c:\\cdrom\\printer.inf\r\n");
    EXPECT_EQ(RunKestrune({"2"}), 0);
    const fs::path inf = root.c() / "windows" / "inf";
    EXPECT_EQ(ReadFile(inf / "oem2.inf"), ReadFile(root.c() / "cdrom" / "scanner.inf"));
    EXPECT_EQ(ReadFile(inf / "oem3.inf"), ReadFile(root.c() / "cdrom" / "printer.inf"));
    EXPECT_FALSE(fs::exists(inf / "oem0.inf"));
    EXPECT_EQ(Printers().size(), 4u);  // installing removes no queue
}

TEST(KestruneProcess, OtherCommandLinesShowTheDialogUntilItCloses) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"0"}, {"x1"}}) {
        mfptest::TempRoot root;
        InstallDevice(root);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const pid_t pid = StartKestrune(args);
        HWND dialog = nullptr;
        for (int i = 0; i < 200 && dialog == nullptr; ++i) {
            dialog = FindWindowA("CRemovalDlg", "Kestrune");
            if (dialog == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(Printers().size(), 4u);  // showing the dialog removes nothing
        ShowWindow(dialog, SW_HIDE);       // the dialog ends, and with it the program
        EXPECT_EQ(mfptest::WaitPid(pid), 0);
    }
}

}  // namespace
