#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/stored_write.h"
#include "host/host_files.h"
#include "kill_writer.h"
#include "spooler_service/spooler_store.h"
#include "temp_root.h"
#include "win/error.h"
#include "win/file_replace.h"
#include "win/files.h"
#include "win/profile.h"
#include "win/registry.h"
#include "win/root.h"

namespace fs = std::filesystem;

namespace {

using mfptest::TempFilesOf;

}  // namespace

// A writer killed between creating its temporary file and renaming it: the
// next process to take the lock removes that file, and the target is whole.
TEST(FileLockTest, TheNextLockHolderRemovesTheFileOfAWriterKilledMidWrite) {
    mfptest::TempRoot root;
    const fs::path target = root.path() / "c" / "data.ini";
    const std::string before(64 * 1024, 'a');
    const std::string after(64 * 1024, 'b');
    ASSERT_TRUE(plat::AtomicWriteFile(target, before));
    // Another process's file that happens to share the prefix, and was never
    // noted: a lock holder leaves it alone.
    const fs::path stranger = target.string() + ".tmp1-1";
    std::ofstream(stranger) << "not ours";

    int killedWithFileLeft = 0;
    for (int attempt = 0; attempt < 200 && killedWithFileLeft < 3; ++attempt) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                plat::FileLock lock(target);
                if (!lock.Held() || !plat::AtomicWriteFile(target, after)) ::_exit(2);
            }
        }
        // Kill it once its temporary file is there.
        while (TempFilesOf(target).size() < 2) ::usleep(50);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        if (TempFilesOf(target).size() == 2) ++killedWithFileLeft;

        { plat::FileLock lock(target); ASSERT_TRUE(lock.Held()); }
        EXPECT_EQ(TempFilesOf(target), std::vector<fs::path>{stranger});
        const auto text = plat::ReadWholeFile(target);
        ASSERT_TRUE(text);
        EXPECT_TRUE(*text == before || *text == after) << text->size();
    }
    EXPECT_GT(killedWithFileLeft, 0);
}

// A process that takes the lock again the moment it releases it, as a
// writer in a loop does: another process that asks for the lock gets it at
// the end of the holder's current turn, or the one after, never after many
// of them. A waiter that only polls would see the lock free only in the
// instant between two turns, and could wait out its whole time-out.
TEST(FileLockTest, AWaiterGetsItsTurnAgainstAHolderThatTakesTheLockAgainAtOnce) {
    mfptest::TempRoot root;
    const fs::path target = root.path() / "c" / "busy.ini";
    // The holder's turns so far, counted where both processes see them.
    void* shared = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* turns = new (shared) std::atomic<int>(0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (;;) {
            plat::FileLock lock(target);
            if (!lock.Held()) ::_exit(2);
            turns->fetch_add(1);
            ::usleep(20000);
        }
    }
    int status = 0;
    bool holderGone = false;
    for (int ask = 0, seen = 0; ask < 16; ++ask) {
        // Asked while the holder is in a turn of its own.
        while (turns->load() == seen) {
            holderGone = ::waitpid(child, &status, WNOHANG) == child;
            if (holderGone) break;
            ::usleep(100);
        }
        if (holderGone) break;
        const int before = turns->load();
        plat::FileLock lock(target);
        EXPECT_TRUE(lock.Held()) << "ask " << ask;
        EXPECT_LE(turns->load() - before, 2) << "ask " << ask;
        seen = turns->load();
    }
    if (!holderGone) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ::munmap(shared, sizeof(std::atomic<int>));
    EXPECT_TRUE(WIFSIGNALED(status)) << "the holder failed on its own";
}

// disk.full=1 refuses every stored write and keeps what was stored; clearing
// it (platform.conf is still written) lets the next write through.
TEST(StoredWritesTest, AFullDiskFailsTheWriteAndKeepsTheOldContent) {
    mfptest::TempRoot root;
    const fs::path ini = root.c() / "windows" / "VELTO.INI";
    struct Case {
        const char* what;
        fs::path file;
        std::function<bool(const char* value)> write;
    };
    const std::vector<Case> cases = {
        {"an INI file", ini,
         [](const char* v) { return WritePrivateProfileStringA("Sec", "Key", v, "c:\\windows\\VELTO.INI") != FALSE; }},
        {"the registry", root.path() / "registry.reg",
         [](const char* v) {
             HKEY k = nullptr;
             if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                                 nullptr) != ERROR_SUCCESS)
                 return false;
             const LONG r = RegSetValueExA(k, "Key", 0, REG_SZ, reinterpret_cast<const BYTE*>(v),
                                           static_cast<DWORD>(std::strlen(v) + 1));
             RegCloseKey(k);
             return r == ERROR_SUCCESS;
         }},
        {"the printer tables", plat::Root() / "spool" / "tables",
         [](const char* v) {
             return plat::spool::Update([v](plat::spool::Tables& t) {
                 t.forms.clear();
                 t.forms.push_back(plat::spool::FormEntry{});
                 t.forms.back().name = v;
                 return true;
             });
         }},
        {"a file replaced whole", root.c() / "book.epf",
         [](const char* v) {
             const std::span<const BYTE> pieces[] = {{reinterpret_cast<const BYTE*>(v), std::strlen(v)}};
             return plat::ReplaceFileWhole("c:\\book.epf", pieces);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.write("old"));
        const auto stored = plat::ReadWholeFile(c.file);
        ASSERT_TRUE(stored);
        ASSERT_TRUE(plat::SetRootSetting("disk.full", "1"));
        EXPECT_FALSE(c.write("new"));
        EXPECT_EQ(plat::ReadWholeFile(c.file), stored);
        EXPECT_EQ(TempFilesOf(c.file), std::vector<fs::path>{});
        ASSERT_TRUE(plat::SetRootSetting("disk.full", ""));
        EXPECT_TRUE(c.write("new"));
        EXPECT_NE(plat::ReadWholeFile(c.file), stored);
    }
}

// The pieces land one after the other; a name that cannot be replaced fails
// with its error, keeps what is there and leaves no temporary file.
TEST(ReplaceFileWholeTest, WritesThePiecesOrRefusesKeepingTheOldFile) {
    mfptest::TempRoot root;
    const std::string head = "head:", body(100000, 'x');
    const std::span<const BYTE> pieces[] = {{reinterpret_cast<const BYTE*>(head.data()), head.size()},
                                            {},
                                            {reinterpret_cast<const BYTE*>(body.data()), body.size()}};
    ASSERT_TRUE(plat::ReplaceFileWhole("C:\\OUT.BIN", pieces));
    EXPECT_EQ(plat::ReadWholeFile(root.c() / "OUT.BIN"), head + body);

    std::ofstream(root.c() / "old.bin") << "old";
    fs::permissions(root.c() / "old.bin", fs::perms::owner_read);
    fs::create_directory(root.c() / "folder.bin");
    struct Case {
        const char* name;
        DWORD error;
        fs::path kept;
    };
    for (const Case& c : {Case{"c:\\nofolder\\x.bin", ERROR_PATH_NOT_FOUND, {}},
                          Case{"c:\\old.bin", ERROR_ACCESS_DENIED, root.c() / "old.bin"},
                          Case{"c:\\folder.bin", ERROR_ACCESS_DENIED, {}}}) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(plat::ReplaceFileWhole(c.name, pieces));
        EXPECT_EQ(GetLastError(), c.error);
        if (!c.kept.empty()) {
            EXPECT_EQ(plat::ReadWholeFile(c.kept), "old");
        }
    }
    EXPECT_FALSE(fs::exists(root.c() / "nofolder"));
    EXPECT_TRUE(fs::is_directory(root.c() / "folder.bin"));
    EXPECT_EQ(TempFilesOf(root.c() / "old.bin"), std::vector<fs::path>{});
    fs::permissions(root.c() / "old.bin", fs::perms::owner_write, fs::perm_options::add);
}
