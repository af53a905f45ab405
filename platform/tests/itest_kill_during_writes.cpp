// A process killed with SIGKILL at a random moment while it rewrites a stored
// file: the file, read afterwards, is byte for byte one of the two versions
// the writer alternates between, never half or empty, and the next lock
// holder leaves no temporary file of the killed writer beside it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "fileutil.h"
#include "spooler_store.h"
#include "temp_root.h"
#include "win/profile.h"
#include "win/registry.h"
#include "win/root.h"

namespace fs = std::filesystem;

namespace {

// Kills per kind; MFP_KILL_COUNT raises it for a long run.
int KillCount() {
    const char* n = std::getenv("MFP_KILL_COUNT");
    return n != nullptr && std::atoi(n) > 0 ? std::atoi(n) : 200;
}

struct Kind {
    const char* what;
    std::function<fs::path()> file;
    // Stores version 0 or 1; true when it was stored.
    std::function<bool(int version)> write;
};

bool SetRegistryValue(int version) {
    HKEY k = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\KillTest", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const std::string text(version == 0 ? 10 : 3000, version == 0 ? 'a' : 'b');
    const LONG r = RegSetValueExA(k, "Value", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                  static_cast<DWORD>(text.size() + 1));
    RegCloseKey(k);
    return r == ERROR_SUCCESS;
}

std::vector<Kind> Kinds() {
    return {
        {"registry", [] { return plat::Root() / "registry.reg"; }, SetRegistryValue},
        {"INI narrow", [] { return plat::Root() / "c" / "windows" / "VELTO.INI"; },
         [](int v) {
             const std::string text(v == 0 ? 5 : 2000, v == 0 ? 'x' : 'y');
             return WritePrivateProfileStringA("Setting", "Value", text.c_str(), "c:\\windows\\VELTO.INI") != FALSE;
         }},
        {"INI wide", [] { return plat::Root() / "c" / "windows" / "win.ini"; },
         [](int v) {
             const std::u16string text(v == 0 ? 5 : 2000, v == 0 ? u'\x4E2D' : u'z');
             return WritePrivateProfileStringW(u"Devices", u"Printer", text.c_str(), u"c:\\windows\\win.ini") != FALSE;
         }},
        {"platform.conf", [] { return plat::Root() / "platform.conf"; },
         [](int v) { return plat::SetRootSetting("kill.test", std::string(v == 0 ? 4 : 1500, v == 0 ? '1' : '2')); }},
        {"printer tables", [] { return plat::Root() / "spool" / "tables"; },
         [](int v) {
             return plat::spool::Update([v](plat::spool::Tables& t) {
                 t.forms.clear();
                 for (int i = 0; i < (v == 0 ? 1 : 40); ++i) {
                     t.forms.push_back(plat::spool::FormEntry{});
                     t.forms.back().name = "Form " + std::to_string(i);
                     t.forms.back().cx = 210000 + v;
                 }
                 return true;
             });
         }},
    };
}

std::vector<fs::path> TempFilesOf(const fs::path& target) {
    std::vector<fs::path> found;
    const std::string prefix = target.filename().string() + ".tmp";
    for (const auto& e : fs::directory_iterator(target.parent_path()))
        if (e.path().filename().string().rfind(prefix, 0) == 0) found.push_back(e.path());
    return found;
}

}  // namespace

class KillDuringWrites : public ::testing::TestWithParam<int> {};

TEST_P(KillDuringWrites, AKilledWriterLeavesTheOldOrTheNewFileWhole) {
    mfptest::TempRoot root;
    plat::Root();
    const int kills = KillCount();
    std::mt19937 rng(20261216);
    {
        const Kind kind = Kinds().at(static_cast<size_t>(GetParam()));
        SCOPED_TRACE(kind.what);
        const fs::path file = kind.file();
        // The two versions, as the writer stores them.
        std::string version[2];
        for (int v : {1, 0}) {
            ASSERT_TRUE(kind.write(v));
            version[v] = plat::ReadWholeFile(file).value_or("");
        }
        ASSERT_NE(version[0], version[1]);

        int landedMidWrite = 0;
        for (int i = 0; i < kills; ++i) {
            int ready[2];
            ASSERT_EQ(::pipe(ready), 0);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(ready[0]);
                for (int n = 1;; n ^= 1) {
                    if (!kind.write(n)) ::_exit(2);
                    if (n == 1 && ::write(ready[1], "r", 1) != 1) ::_exit(3);
                }
            }
            ::close(ready[1]);
            char byte = 0;
            const bool started = ::read(ready[0], &byte, 1) == 1;
            ::close(ready[0]);
            ::usleep(std::uniform_int_distribution<unsigned>(0, 3000)(rng));
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            ASSERT_TRUE(started && WIFSIGNALED(status)) << "the writer failed on its own, status " << status;

            if (!TempFilesOf(file).empty()) ++landedMidWrite;
            { plat::FileLock lock(file); ASSERT_TRUE(lock.Held()); }
            EXPECT_TRUE(TempFilesOf(file).empty()) << "kill " << i;
            const std::string now = plat::ReadWholeFile(file).value_or("<unreadable>");
            ASSERT_TRUE(now == version[0] || now == version[1]) << "kill " << i << ": " << now.size() << " bytes";
        }
        // Nothing was lost: the next write in this process goes through.
        ASSERT_TRUE(kind.write(0));
        EXPECT_EQ(plat::ReadWholeFile(file), version[0]);
        std::cout << "[ kill ] " << kind.what << ": " << kills << " kills, " << landedMidWrite
                  << " left a temporary file\n";
    }
}

std::string KindName(const ::testing::TestParamInfo<int>& info) {
    static const char* const kNames[] = {"Registry", "IniNarrow", "IniWide", "PlatformConf", "PrinterTables"};
    return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(EachStoredFile, KillDuringWrites, ::testing::Range(0, 5), KindName);
