// Kestrune as a real process in a root with the device installed: the silent
// modes work without a display.
#include <gtest/gtest.h>

#include <cstdlib>

#include "child_process.h"
#include "removal_fixture.h"

namespace {

using namespace kestrunetest;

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

}  // namespace
