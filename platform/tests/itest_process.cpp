// ShellExecuteA and WinExec against real processes: the recorder stands in for
// the started programs and the desktop's opener and shows what each start got.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <fstream>

#include "processes/display_environment.h"
#include "processes/process_start.h"
#include "recorder_log.h"
#include "scoped_environment.h"
#include "temp_root.h"
#include "win/paths.h"
#include "win/process.h"
#include "win/root.h"
#include "win/window.h"
#include "processes/window_protocol.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Calls ShellExecuteA and WinExec with the recorder installed in place of the programs and the
// opener, then compares the recorded argv, working folder and environment with what the call
// should have passed on. ProcessStart prepares the root, the opener setting, a program and a
// document; WinExecStart builds on it for children with windows. Starts waits for a number of
// records, and tests that loop over successful starts empty the recorder folder before each case
// so that the first record belongs to it. HINSTANCE results are turned into numbers because they
// are codes, with success above 32.
intptr_t Code(HINSTANCE result) { return reinterpret_cast<intptr_t>(result); }

class ProcessStart : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(plat::SetRootSetting("shell.opener", opener_.string()));
        mfptest::InstallRecorderAs(opener_);
        mfptest::InstallRecorderAs(paint_);
        fs::create_directories(root_.c() / "My Scans");
        // Folder and file name both hold a blank, so the tests can tell quoted from unquoted
        // paths. The temporary stream closes at the end of the statement, so the file is complete
        // before a test runs.
        std::ofstream(root_.c() / "My Scans" / "page one.bmp") << "BM";
    }

    std::vector<mfptest::RecordedStart> Starts(std::size_t count) {
        return mfptest::WaitForRecordedStarts(mfptest::RecorderFolder(root_.path()), count);
    }
    // No start shows up within a short while.
    bool NothingStarted() {
        return mfptest::WaitForRecordedStarts(mfptest::RecorderFolder(root_.path()), 1, 300).empty();
    }

    // Declared first because the initialisers of opener_ and paint_ build on it, and members are
    // initialised in this order.
    mfptest::TempRoot root_;
    fs::path opener_ = root_.path() / "desktop" / "opener";
    fs::path paint_ = root_.c() / "Program Files" / "Paint Box" / "paint.exe";
};

TEST_F(ProcessStart, OpenStartsAProgramWithItsParametersSplitAndPathsMadeReal) {
    const std::string scans = (root_.c() / "My Scans").string();
    const std::string windows = (root_.c() / "windows").string();
    struct Case {
        const char* parameters;
        const char* directory;
        Args arguments;
        std::string cwd;
    };
    // Quotes group words and are dropped, and \" gives a plain quote. Without quotes the third
    // case breaks at its blanks: c:\My becomes a path below the C root even though no such folder
    // is made here, while Scans\page has no drive and keeps its backslash. An unmapped d: stays as
    // written, and z:\tmp becomes /tmp.
    const Case cases[] = {
        {"", nullptr, {}, fs::current_path().string()},
        {R"("c:\My Scans\page one.bmp")", nullptr, {scans + "/page one.bmp"}, fs::current_path().string()},
        {R"(c:\My Scans\page one.bmp)", nullptr, {(root_.c() / "My").string(), "Scans\\page", "one.bmp"},
         fs::current_path().string()},
        {R"(-x "two words" "say \"hi\"" C:\WINDOWS)", R"(c:\My Scans)", {"-x", "two words", "say \"hi\"", windows},
         scans},
        {R"(/p d:\nodrive z:\tmp)", "c:\\windows", {"/p", "d:\\nodrive", "/tmp"}, windows},
    };
    for (const Case& c : cases) {
        fs::remove_all(mfptest::RecorderFolder(root_.path()));
        HINSTANCE r = ShellExecuteA(nullptr, "open", R"(C:\program files\paint box\PAINT.EXE)", c.parameters,
                                    c.directory, SW_SHOW);
        EXPECT_GT(Code(r), 32) << c.parameters;
        auto starts = Starts(1);
        ASSERT_EQ(starts.size(), 1u) << c.parameters;
        Args expected{paint_.string()};
        expected.insert(expected.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(starts[0].argv, expected) << c.parameters;
        // canonical resolves symbolic links in the expected folder, so a temporary folder reached
        // through a link still compares equal.
        EXPECT_EQ(fs::path(starts[0].cwd), fs::canonical(c.cwd)) << c.parameters;
    }
}

TEST_F(ProcessStart, AnExeNameFindsTheProgramInstalledWithoutIt) {
    // The file on disk has no .exe and other capitals than the call; the recorded argv[0] must
    // carry the spelling on disk.
    const fs::path velto = root_.c() / "Program Files" / "Velto" / "VELTO";
    mfptest::InstallRecorderAs(velto);
    EXPECT_GT(Code(ShellExecuteA(nullptr, nullptr, R"(c:\program files\velto\Velto.exe)", "a", nullptr, SW_SHOW)),
              32);
    auto starts = Starts(1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].argv, (Args{velto.string(), "a"}));
}

TEST_F(ProcessStart, DocumentsAndFoldersGoToTheOpenerAsRealPaths) {
    struct Case {
        const char* verb;
        const char* file;
        std::string windowsTarget;
    };
    // The verb is matched without regard to case, a null verb opens, a trailing backslash is
    // dropped, and exploring an empty name goes to the CSIDL_PERSONAL folder.
    const Case cases[] = {
        {"open", R"(c:\my scans\PAGE ONE.BMP)", R"(c:\My Scans\page one.bmp)"},
        {nullptr, R"(c:\My Scans)", R"(c:\My Scans)"},
        {"explore", R"(c:\My Scans\)", R"(c:\My Scans)"},
        {"EXPLORE", "", plat::SpecialFolderPath(CSIDL_PERSONAL)},
    };
    for (const Case& c : cases) {
        fs::remove_all(mfptest::RecorderFolder(root_.path()));
        EXPECT_GT(Code(ShellExecuteA(nullptr, c.verb, c.file, "ignored", nullptr, SW_SHOW)), 32) << c.file;
        auto starts = Starts(1);
        ASSERT_EQ(starts.size(), 1u) << c.file;
        // Two entries, the opener and its target: the "ignored" parameters must not reach it.
        ASSERT_EQ(starts[0].argv.size(), 2u) << c.file;
        EXPECT_EQ(starts[0].argv[0], opener_.string());
        auto target = plat::process::RealPath(c.windowsTarget);
        ASSERT_TRUE(target);
        // equivalent only asks whether both paths reach the same file or folder; the filename
        // comparison after it also pins the stored capitals and rejects a trailing slash, which
        // would leave the filename empty.
        EXPECT_TRUE(fs::equivalent(starts[0].argv[1], *target)) << starts[0].argv[1];
        EXPECT_EQ(fs::path(starts[0].argv[1]).filename(), target->filename()) << c.file;
    }
}

TEST_F(ProcessStart, FailuresStartNothing) {
    fs::create_directories(root_.c() / "bin");
    // Written without execute permission, so it exists but cannot be started.
    std::ofstream(root_.c() / "bin" / "tool.exe") << "not a program";
    struct Case {
        const char* verb;
        const char* file;
        const char* directory;
        intptr_t expected;
    };
    // A missing file in an existing folder gives SE_ERR_FNF, a missing folder on the way
    // SE_ERR_PNF, and a missing working folder SE_ERR_PNF even though the program is there.
    // explore takes folders only, so an existing file has no association, and print has none for a
    // document that open would accept.
    const Case cases[] = {
        {"open", R"(c:\My Scans\missing.bmp)", nullptr, SE_ERR_FNF},
        {"open", R"(c:\No Folder\missing.bmp)", nullptr, SE_ERR_PNF},
        {"open", "", nullptr, SE_ERR_FNF},
        {"open", R"(c:\Program Files\Paint Box\paint.exe)", R"(c:\No Folder)", SE_ERR_PNF},
        {"open", R"(c:\bin\tool.exe)", nullptr, SE_ERR_ACCESSDENIED},
        {"explore", R"(c:\My Scans\page one.bmp)", nullptr, SE_ERR_NOASSOC},
        {"explore", R"(c:\No Folder)", nullptr, SE_ERR_FNF},
        {"print", R"(c:\My Scans\page one.bmp)", nullptr, SE_ERR_NOASSOC},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Code(ShellExecuteA(nullptr, c.verb, c.file, nullptr, c.directory, SW_SHOW)), c.expected) << c.file;
    // Without an opener a document has no program.
    ASSERT_TRUE(plat::SetRootSetting("shell.opener", (root_.path() / "no-such-opener").string()));
    EXPECT_EQ(Code(ShellExecuteA(nullptr, "open", R"(c:\My Scans\page one.bmp)", nullptr, nullptr, SW_SHOW)),
              SE_ERR_NOASSOC);
    // The recorder folder was not emptied in between, so this one check covers the calls above.
    EXPECT_TRUE(NothingStarted());
}

class WinExecStart : public ProcessStart {
protected:
    // Ends the started window child, found by its window.
    void EndWindowChild(const char* title) {
        // WinExec returns no process id, so the window handle is decoded into one. A failed ASSERT
        // leaves only this helper, not the calling test.
        HWND window = FindWindowA("ProcessTestWindow", title);
        ASSERT_NE(window, nullptr);
        auto id = plat::window_wire::FromHandle(window);
        ASSERT_TRUE(id);
        ::kill(static_cast<pid_t>(id->pid), SIGKILL);
    }
};

TEST_F(WinExecStart, StartsTheQuotedProgramWithExactlyItsArguments) {
    const fs::path monitor = root_.c() / "Program Files" / "Status Mon" / "RT552CSM";
    mfptest::InstallRecorderAs(monitor);
    EXPECT_GE(WinExec(R"("c:\Program Files\Status Mon\RT552CSM.exe" AB1234)", SW_HIDE), 32u);
    EXPECT_GE(WinExec(R"(  "c:\Program Files\Status Mon\rt552csm" "two words" c:\windows)", SW_HIDE), 32u);
    auto starts = Starts(2);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].argv, (Args{monitor.string(), "AB1234"}));
    EXPECT_EQ(starts[1].argv, (Args{monitor.string(), "two words", (root_.c() / "windows").string()}));
}

TEST_F(WinExecStart, FailsBelow32WhenTheProgramCannotStart) {
    // Installed so that the unquoted case can fail only by its name: the lookup is for c:\Program,
    // which does not exist.
    mfptest::InstallRecorderAs(root_.c() / "Program Files" / "Status Mon" / "RT552CSM");
    fs::create_directories(root_.c() / "bin");
    std::ofstream(root_.c() / "bin" / "tool.exe") << "not a program";
    struct Case {
        const char* commandLine;
        UINT expected;
    };
    // tool.exe gives ERROR_BAD_FORMAT here, while ShellExecuteA reports SE_ERR_ACCESSDENIED for a
    // file made the same way.
    const Case cases[] = {
        // Unquoted, the blank ends the program's name: no other program starts.
        {R"(c:\Program Files\Status Mon\RT552CSM.exe AB1234)", ERROR_FILE_NOT_FOUND},
        {R"(c:\windows\system32\nothere.exe AB1234)", ERROR_FILE_NOT_FOUND},
        {R"("c:\No Folder\RT552CSM.exe")", ERROR_PATH_NOT_FOUND},
        {R"(c:\bin\tool.exe)", ERROR_BAD_FORMAT},
        {"", ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) EXPECT_EQ(WinExec(c.commandLine, SW_HIDE), c.expected) << c.commandLine;
    EXPECT_EQ(WinExec(nullptr, SW_HIDE), static_cast<UINT>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(NothingStarted());
}

TEST_F(WinExecStart, ReturnsOnceTheProgramHasPublishedItsFirstWindow) {
    const std::string child = (mfptest::BinDir() / "process_window_child").string();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_GE(WinExec(("\"" + child + "\" 600 \"Late Window\"").c_str(), SW_HIDE), 32u);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The window exists as WinExec returns; WinExec waited for it, not for its bound.
    EXPECT_NE(FindWindowA("ProcessTestWindow", "Late Window"), nullptr);
    // The child is told 600, so a shorter wait would mean WinExec returned before the window; a
    // wait as long as the bound would mean the window went unnoticed.
    EXPECT_GE(waited, std::chrono::milliseconds(600));
    EXPECT_LT(waited, std::chrono::milliseconds(plat::kWinExecWaitMs));
    EndWindowChild("Late Window");
}

TEST_F(WinExecStart, AProgramWithoutAWindowIsWaitedForUntilTheBound) {
    const fs::path monitor = root_.c() / "windows" / "system32" / "RT552CSM";
    mfptest::InstallRecorderAs(monitor);
    // While this file exists the recorder stays running, so it has to be in place before the
    // start; its removal below lets the program end.
    const fs::path hold = mfptest::RecorderFolder(root_.path()) / "hold";
    fs::create_directories(hold.parent_path());
    std::ofstream(hold).put('\n');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_GE(WinExec(R"(c:\windows\system32\RT552CSM.exe AB1234)", SW_HIDE), 32u);
    const auto waited = std::chrono::steady_clock::now() - start;
    fs::remove(hold);
    EXPECT_GE(waited, std::chrono::milliseconds(plat::kWinExecWaitMs - 100));
    EXPECT_LT(waited, std::chrono::milliseconds(plat::kWinExecWaitMs + 3000));
    EXPECT_EQ(Starts(1).size(), 1u);
    // A program that ends at once is not waited for.
    fs::remove_all(mfptest::RecorderFolder(root_.path()));
    const auto again = std::chrono::steady_clock::now();
    EXPECT_GE(WinExec(R"(c:\windows\system32\RT552CSM.exe AB1234)", SW_HIDE), 32u);
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(plat::kWinExecWaitMs - 1000));
}

// A program started while the thread works for someone else's display
// appears on that display: its variables, and none of this process's.
TEST_F(WinExecStart, AProgramStartedInADisplayScopeGetsThatDisplayOnly) {
    const mfptest::ScopedEnvironment own({{"DISPLAY", ":1"},
                                          {"WAYLAND_DISPLAY", "wayland-own"},
                                          {"XDG_RUNTIME_DIR", std::nullopt},
                                          {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}});
    const fs::path folder = mfptest::RecorderFolder(root_.path());
    mfptest::RecordEnvironment(folder, {plat::process::kDisplayVariables.begin(),
                                        plat::process::kDisplayVariables.end()});
    const fs::path monitor = root_.c() / "windows" / "system32" / "RT552CSM";
    mfptest::InstallRecorderAs(monitor);
    using Env = std::map<std::string, std::string>;
    {
        // Sets no WAYLAND_DISPLAY, so a scoped start that shows wayland-own has inherited from
        // this process. The scope ends with the block, before the third start.
        const plat::process::DisplayScope scope(plat::process::DisplayEnvironment{{"DISPLAY", ":77"}, {"XDG_RUNTIME_DIR", "/run/user/77"}});
        EXPECT_GE(WinExec(R"(c:\windows\system32\RT552CSM.exe scoped)", SW_HIDE), 32u);
        EXPECT_GT(Code(ShellExecuteA(nullptr, "open", R"(c:\Program Files\Paint Box\paint.exe)", "shell", nullptr,
                                     SW_SHOW)),
                  32);
    }
    EXPECT_GE(WinExec(R"(c:\windows\system32\RT552CSM.exe own)", SW_HIDE), 32u);
    const auto starts = Starts(3);
    ASSERT_EQ(starts.size(), 3u);
    std::map<std::string, Env> byArgument;
    // Keyed by the last argument, so the order of the records does not matter. A start missing
    // from the map yields an empty Env, which fails the comparisons below.
    for (const auto& start : starts) byArgument[start.argv.back()] = start.env;
    const Env scoped{{"DISPLAY", ":77"}, {"XDG_RUNTIME_DIR", "/run/user/77"}};
    EXPECT_EQ(byArgument["scoped"], scoped);
    EXPECT_EQ(byArgument["shell"], scoped);
    EXPECT_EQ(byArgument["own"], (Env{{"DISPLAY", ":1"}, {"WAYLAND_DISPLAY", "wayland-own"}}));
}

}  // namespace
