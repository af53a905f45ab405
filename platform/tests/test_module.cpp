/*
 * Loads small fixture libraries under Windows names and checks which file is found, how references
 * are counted and what each refusal reports. A fixture's entry appends a line to the log named by
 * MODFIX_LOG when it attaches or detaches, and the tests compare these lines with the calls they
 * made. Loaded modules belong to the whole process, so a test has to release what it loads, or a
 * later test would find the library already attached and see no new line.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "child_process.h"
#include "files/path_resolve.h"
#include "temp_root.h"
#include "win/error.h"
#include "win/module.h"
#include "win/paths.h"
#include "win/root.h"

namespace {

namespace fs = std::filesystem;

using AddFunction = int (*)(int, int);
using InstanceFunction = HINSTANCE (*)();
using PathFunction = const char* (*)();

// Each test gets a fresh root and a fresh log of the fixtures' entry calls.
class Modules : public testing::Test {
protected:
    // The variable has to be set before the first load, because the attach line is written while
    // LoadLibraryA is still running.
    void SetUp() override {
        plat::Root();  // makes the root's folders
        log_ = root_.path() / "entries.log";
        ::setenv("MODFIX_LOG", log_.c_str(), 1);
    }
    void TearDown() override { ::unsetenv("MODFIX_LOG"); }

    // Reads the log afresh at each call, so it shows the lines written up to then. A log that does
    // not exist yet gives an empty list.
    std::vector<std::string> Entries() const {
        std::vector<std::string> lines;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The canonical form has its symbolic links resolved, so it can be compared with the path a
    // module reports. The file must exist, or fs::canonical throws.
    static fs::path Fixture(const char* file) { return fs::canonical(mfptest::BinDir() / file); }

    mfptest::TempRoot root_;
    fs::path log_;
};

using Lines = std::vector<std::string>;

TEST_F(Modules, WindowsNamesOfAnyCaseLoadOneLibrary) {
    std::string bin = plat::ToWindowsPath(Fixture("libModFixOk.so").parent_path());
    // Four spellings of one file: a Windows name such as ModFixOk.dll stands for libModFixOk.so,
    // with case ignored.
    const std::string names[] = {
        "mOdFiXoK.dLl",                       // bare name: the program's folder
        "MODFIXOK",                           // no extension means .dll
        bin + "\\ModFixOK.DLL",               // a folder of drive Z:
        Fixture("libModFixOk.so").string(),   // a Linux path
    };
    std::vector<HMODULE> loaded;
    for (const std::string& name : names) {
        HMODULE m = LoadLibraryA(name.c_str());
        ASSERT_NE(m, nullptr) << name;
        loaded.push_back(m);
        EXPECT_EQ(m, loaded.front()) << name;
    }
    HMODULE m = loaded.front();
    auto add = reinterpret_cast<AddFunction>(GetProcAddress(m, "ModFixAdd"));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(2, 3), 5);

    // The entry saw the module handle and could name its own file.
    auto instance = reinterpret_cast<InstanceFunction>(GetProcAddress(m, "ModFixInstance"));
    auto pathAtAttach = reinterpret_cast<PathFunction>(GetProcAddress(m, "ModFixPathAtAttach"));
    EXPECT_EQ(instance(), m);
    char name[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(m, name, MAX_PATH), 0u);
    EXPECT_EQ(std::string(name), plat::ToWindowsPath(Fixture("libModFixOk.so")));
    EXPECT_STREQ(pathAtAttach(), name);
    EXPECT_EQ(GetModuleHandleA("modfixok.dll"), m);
    // The Linux file name, in other case and behind a Windows folder, finds the loaded module too.
    EXPECT_EQ(GetModuleHandleA((bin + "\\libmodfixok.so").c_str()), m);

    // Four loads gave the same handle and took four references, so it takes four frees to detach.
    for (HMODULE each : loaded) EXPECT_TRUE(FreeLibrary(each));
    EXPECT_EQ(Entries(), (Lines{"Ok attach 0", "Ok detach 0"}));  // one attach, one detach at the last free
}

TEST_F(Modules, EachLoadTakesAReferenceUntilTheLastFree) {
    HMODULE first = LoadLibraryA("ModFixOk.dll");
    HMODULE second = LoadLibraryA("MODFIXOK.DLL");
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first, second);
    // One of two references goes: the module stays findable, its exports still resolve and no
    // detach line is logged.
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(GetModuleHandleA("modfixok.dll"), first);
    EXPECT_NE(GetProcAddress(first, "ModFixAdd"), nullptr);
    EXPECT_EQ(Entries(), (Lines{"Ok attach 0"}));
    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_EQ(Entries(), (Lines{"Ok attach 0", "Ok detach 0"}));
    EXPECT_EQ(GetModuleHandleA("modfixok.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // The handle is now only a stale value; it must be refused with an error rather than used as a
    // module.
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetProcAddress(first, "ModFixAdd"), nullptr);
}

TEST_F(Modules, FailedAttachFailsTheLoadAndUnloads) {
    EXPECT_EQ(LoadLibraryA("modfixFAIL.Dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
    // The failed load ran the entry twice before returning: once to attach, then once to detach as
    // the library was unloaded again.
    EXPECT_EQ(Entries(), (Lines{"Fail attach 0", "Fail detach 0"}));
    EXPECT_EQ(GetModuleHandleA("modfixfail.dll"), nullptr);

    // A plain dlopen runs the same attach and can ask how it went.
    void* plain = ::dlopen(Fixture("libModFixFail.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(plain, nullptr);
    // dlopen succeeds even though the entry refused, so the handle alone does not tell; the
    // refusal has to be asked for.
    EXPECT_TRUE(plat::ModuleAttachFailed(plain));
    EXPECT_EQ(LoadLibraryA("modfixfail.dll"), nullptr);  // still refused while loaded
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
    ::dlclose(plain);
    // Two pairs for three loads: the first LoadLibraryA and the plain dlopen with its dlclose. The
    // LoadLibraryA made in between was refused without running the entry again.
    EXPECT_EQ(Entries(), (Lines{"Fail attach 0", "Fail detach 0", "Fail attach 0", "Fail detach 0"}));

    void* good = ::dlopen(Fixture("libModFixOk.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(good, nullptr);
    EXPECT_FALSE(plat::ModuleAttachFailed(good));
    EXPECT_EQ(GetModuleHandleA("modfixok.dll"), good);  // the same module as LoadLibraryA's
    ::dlclose(good);
}

TEST_F(Modules, MissingAndBrokenLibrariesAreTold) {
    EXPECT_EQ(LoadLibraryA("nosuch.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // The program's folder does hold this library, but a name with a folder must not fall back to
    // it.
    EXPECT_EQ(LoadLibraryA("C:\\WINDOWS\\ModFixOk.dll"), nullptr);  // a folder is searched alone
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // junk.dll maps to this file, so the search succeeds and the load fails; the error must differ
    // from that of a missing library.
    std::ofstream(root_.c() / "windows/system32/libJunk.so") << "not a library";
    EXPECT_EQ(LoadLibraryA("junk.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
    EXPECT_EQ(LoadLibraryA(""), nullptr);
}

TEST_F(Modules, ProcAddressesAreTheModulesOwnOnly) {
    HMODULE m = LoadLibraryA("modfixok.dll");
    ASSERT_NE(m, nullptr);
    struct Lookup {
        LPCSTR name;
    };
    const Lookup absent[] = {{"NoSuchExport"}, {"GetLastError"} /* from a library it uses */,
                             {reinterpret_cast<LPCSTR>(1)} /* an ordinal */};
    for (const Lookup& l : absent) {
        // Every lookup here should leave the same code, so it is reset first; otherwise a code
        // left by the previous lookup could pass for this one's.
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(m, l.name), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    }
    int notAModule = 0;
    EXPECT_EQ(GetProcAddress(reinterpret_cast<HMODULE>(&notAModule), "ModFixAdd"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(FreeLibrary(m));

    // GetModuleHandleA takes no reference, so there is no FreeLibrary for this handle.
    HMODULE program = GetModuleHandleA(nullptr);
    ASSERT_NE(program, nullptr);
    char a[MAX_PATH], b[MAX_PATH];
    GetModuleFileNameA(program, a, MAX_PATH);
    GetModuleFileNameA(nullptr, b, MAX_PATH);
    EXPECT_STREQ(a, b);
    // The program's handle is also found by its file name with .EXE added.
    std::string programName = fs::canonical("/proc/self/exe").filename().string();
    EXPECT_EQ(GetModuleHandleA((programName + ".EXE").c_str()), program);
}

TEST_F(Modules, BareNamesFollowTheWindowsSearchOrder) {
    // The current folder belongs to the whole process, so it is put back at the end, before the
    // temporary root goes away.
    fs::path saved = fs::current_path();
    fs::path system = root_.c() / "windows/system32";
    fs::path windows = root_.c() / "windows";
    fs::path current = root_.c() / "temp";
    // The copy has a name the program's folder does not hold, so the later folders get to answer.
    // Copies are then added from the least to the most preferred place, and each must win over
    // those before it: windows, system32, the current folder.
    fs::copy_file(Fixture("libModFixOk.so"), windows / "libModFixCopy.so");
    // Frees the module before returning, so that the next call searches the folders again instead
    // of finding the library already loaded.
    auto loadedFrom = [](const char* name) {
        HMODULE m = LoadLibraryA(name);
        if (m == nullptr) return std::string("(none)");
        char file[MAX_PATH];
        GetModuleFileNameA(m, file, MAX_PATH);
        FreeLibrary(m);
        return std::string(file);
    };
    EXPECT_EQ(loadedFrom("modfixcopy.dll"), "C:\\windows\\libModFixCopy.so");
    fs::copy_file(Fixture("libModFixOk.so"), system / "LIBMODFIXCOPY.SO");
    EXPECT_EQ(loadedFrom("modfixcopy.dll"), "C:\\windows\\system32\\LIBMODFIXCOPY.SO");
    fs::copy_file(Fixture("libModFixOk.so"), current / "libmodfixcopy.so");
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\TEMP"));
    EXPECT_EQ(loadedFrom("modfixcopy.dll"), "C:\\temp\\libmodfixcopy.so");
    fs::copy_file(Fixture("libModFixOk.so"), current / "libModFixOk.so");
    // This name exists in both the current folder and the program's folder, which settles the
    // order between those two.
    EXPECT_EQ(loadedFrom("modfixok.dll"), plat::ToWindowsPath(Fixture("libModFixOk.so")));  // program folder first
    fs::current_path(saved);
}

// The module calls answer from the modules loaded at the moment of the call,
// also when libraries come and go behind the platform's back (plain dlopen
// and dlclose), one removed and another added between two calls among them.
TEST_F(Modules, EveryCallSeesTheModulesLoadedNow) {
    const std::string ok = Fixture("libModFixOk.so").string(), fail = Fixture("libModFixFail.so").string();
    struct Step {
        const char* what;
        bool openOk, openFail;  // which fixtures are open after the step
    };
    // In the fifth step Fail closes and Ok opens with no module call in between. One fixture is
    // open before and after, so the number of loaded modules alone would not show the change.
    const Step steps[] = {
        {"none", false, false},     {"Ok opened", true, false},    {"Fail opened too", true, true},
        {"Ok closed", false, true}, {"Ok back, Fail closed", true, false}, {"both closed", false, false},
    };
    void* okHandle = nullptr;
    void* failHandle = nullptr;
    for (const Step& step : steps) {
        // Closing first and opening after, so that a step may do both between two looks.
        void* closedOk = nullptr;
        void* closedFail = nullptr;
        // std::exchange empties okHandle and keeps the old value in closedOk, which is used below
        // only to check that it is refused.
        if (!step.openOk && okHandle != nullptr) ::dlclose(closedOk = std::exchange(okHandle, nullptr));
        if (!step.openFail && failHandle != nullptr) ::dlclose(closedFail = std::exchange(failHandle, nullptr));
        if (step.openOk && okHandle == nullptr) okHandle = ::dlopen(ok.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (step.openFail && failHandle == nullptr) failHandle = ::dlopen(fail.c_str(), RTLD_NOW | RTLD_LOCAL);
        SCOPED_TRACE(step.what);
        ASSERT_EQ(okHandle != nullptr, step.openOk);
        ASSERT_EQ(failHandle != nullptr, step.openFail);
        // A closed fixture has a null handle here, so one comparison covers both cases: found when
        // open, not found when closed.
        EXPECT_EQ(GetModuleHandleA("modfixok.dll"), okHandle);
        EXPECT_EQ(GetModuleHandleA("modfixfail.dll"), failHandle);
        if (okHandle != nullptr) {
            EXPECT_NE(GetProcAddress(static_cast<HMODULE>(okHandle), "ModFixAdd"), nullptr);
            char name[MAX_PATH];
            EXPECT_GT(GetModuleFileNameA(static_cast<HMODULE>(okHandle), name, MAX_PATH), 0u);
            EXPECT_TRUE(std::string_view(name).ends_with("libModFixOk.so")) << name;
        }
        // Named by the library open now, also where another was open at its place before.
        if (failHandle != nullptr) {
            char name[MAX_PATH];
            EXPECT_GT(GetModuleFileNameA(static_cast<HMODULE>(failHandle), name, MAX_PATH), 0u);
            EXPECT_TRUE(std::string_view(name).ends_with("libModFixFail.so")) << name;
        }
        // A module closed just now is no module any more (unless it came back at the same place).
        if (closedOk != nullptr && closedOk != okHandle) {
            EXPECT_EQ(GetProcAddress(static_cast<HMODULE>(closedOk), "ModFixAdd"), nullptr);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        }
        if (closedFail != nullptr) {
            EXPECT_FALSE(FreeLibrary(static_cast<HMODULE>(closedFail)));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        }
        EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
    }
}

TEST_F(Modules, DetachAtProcessEndIsMarked) {
    // Runs in a forked child, because the process has to end with the library still loaded. The
    // child inherits MODFIX_LOG and writes to this test's log.
    mfptest::ForkedChild child([] {
        HMODULE kept = LoadLibraryA("modfixok.dll");
        std::exit(kept != nullptr ? 0 : 1);  // a normal end: exit handlers and unload work run
        return 1;
    });
    EXPECT_EQ(child.Wait(), 0);
    // The number is 1 when the process ends and 0 when FreeLibrary unloads. The log is read only
    // after Wait, when the child's detach line is in it.
    EXPECT_EQ(Entries(), (Lines{"Ok attach 0", "Ok detach 1"}));
}

}  // namespace
