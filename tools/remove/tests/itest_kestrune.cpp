// Kestrune as a real process in a root with the device installed: the silent
// modes work without a display.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "child_process.h"
#include "programs.h"
#include "removal_fixture.h"
#include "win/registry.h"
#include "win/root.h"
#include "win/window.h"

namespace {

using namespace kestrunetest;

pid_t StartKestrune(const std::vector<std::string>& args) {
    return mfptest::Spawn((mfptest::BinDir() / "Kestrune").string(), args);
}

// Its exit status and what it wrote on standard error.
mfpsimtest::RunResult RunKestrune(const std::vector<std::string>& args) {
    // No display and no usable Qt platform: a silent mode must not need one.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("QT_QPA_PLATFORM", "no-such-platform", 1);
    return mfpsimtest::Run("Kestrune", args);
}

TEST(KestruneProcess, SilentRemovalByTheFirstCharacterOfTheCommandLine) {
    for (const char* line : {"1", "12"}) {
        mfptest::TempRoot root;
        InstallDevice(root);
        const auto run = RunKestrune({line});
        EXPECT_EQ(run.exitCode, 0) << line;
        EXPECT_EQ(run.err, "") << line;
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
    const auto run = RunKestrune({"2"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    const fs::path inf = root.c() / "windows" / "inf";
    EXPECT_EQ(ReadFile(inf / "oem2.inf"), ReadFile(root.c() / "cdrom" / "scanner.inf"));
    EXPECT_EQ(ReadFile(inf / "oem3.inf"), ReadFile(root.c() / "cdrom" / "printer.inf"));
    EXPECT_FALSE(fs::exists(inf / "oem0.inf"));
    EXPECT_EQ(Printers().size(), 4u);  // installing removes no queue
}

TEST(KestruneProcess, SilentModesNameEachItemLeftInPlaceAndExitWithOne) {
    mfptest::TempRoot root;
    // Windows 98, for the registry leftovers: a key of the device that cannot
    // be deleted (registry writes refused) and a driver information file that
    // cannot be (read-only, which holds for every user).
    ASSERT_TRUE(plat::SetRootSetting("version", "4.10"));
    InstallDevice(root);
    const std::string key = "Enum\\USBPRINT\\MIREBANKTESSARO_ZR640\\VID_1F3C&PID_2A57&REV_0100";
    CreateKey(key, "x", "y");
    CreateKey("Enum\\USBPRINT\\MIREBANKTESSARO_ZR640\\VID_1F3C&PID_2A57&REV_0200");
    ASSERT_TRUE(plat::SetRegistryKeyReadOnly(HKEY_LOCAL_MACHINE, key, true));
    const fs::path other = root.c() / "windows" / "inf" / "other";
    WriteFile(other / "vendor.inf", Inf("DV47k2dr.dll=1"));
    WriteFile(other / "old.inf", Inf("DV47k2dr.dll=1"));
    fs::permissions(other / "vendor.inf", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);

    auto run = RunKestrune({"1"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Kestrune: registry key HKEY_LOCAL_MACHINE\\" + key +
                           " left in place: cannot be deleted: access denied (error 5)\n"
                           "Kestrune: driver information file C:\\WINDOWS\\INF\\other\\vendor.inf left in place: "
                           "cannot be deleted: access denied (error 5)\n");
    EXPECT_TRUE(KeyExists(key));
    EXPECT_FALSE(KeyExists("Enum\\USBPRINT\\MIREBANKTESSARO_ZR640\\VID_1F3C&PID_2A57&REV_0200"));
    EXPECT_TRUE(fs::exists(other / "vendor.inf"));
    EXPECT_FALSE(fs::exists(other / "old.inf"));
    EXPECT_EQ(Printers(), (std::vector<std::string>{"Office Laser", "Tessaro ZR640 on the LAN"}));

    // Installing deletes the old files too: the one it cannot is named.
    WriteFile(root.c() / "cdrom" / "printer.inf", Inf("DV47k2dr.dll=1", "new printer"));
    WriteFile(root.c() / "windows" / "install.ini", "[INSTALL]\r\nPRINTERINF=c:\\cdrom\\printer.inf\r\n");
    run = RunKestrune({"2"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Kestrune: driver information file C:\\WINDOWS\\INF\\other\\vendor.inf left in place"),
              std::string::npos)
        << run.err;

    // Once they can go, nothing is left and nothing is said.
    ASSERT_TRUE(plat::SetRegistryKeyReadOnly(HKEY_LOCAL_MACHINE, key, false));
    fs::permissions(other / "vendor.inf", fs::perms::owner_write, fs::perm_options::add);
    run = RunKestrune({"1"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(KeyExists(key));
    EXPECT_FALSE(fs::exists(other / "vendor.inf"));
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
