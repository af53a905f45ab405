// Each stored write under a full disk (disk.full) and under a write the
// operating system refuses half-way: the call fails with its error, the file
// is byte for byte as it was with no temporary file beside it, another
// process takes the file's lock at once, and the same write goes through
// once the fault is cleared. Buffers are checked by LeakSanitizer at exit.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/host_files.h"
#include "kill_writer.h"
#include "refused_writes.h"
#include "spooler_service/spooler_store.h"
#include "temp_root.h"
#include "win/codepage.h"
#include "win/error.h"
#include "win/file_replace.h"
#include "win/profile.h"
#include "win/registry.h"
#include "win/root.h"

namespace {

namespace fs = std::filesystem;

// A stored write: the error it gives (0 when it went through) and, for a
// call that reports no code of its own, kNoCode when it failed.
constexpr DWORD kNoCode = 0xFFFFFFFF;

struct Writer {
    const char* what;
    std::function<fs::path()> file;
    std::function<DWORD(const std::string& value)> write;
    DWORD diskFullError;   // under disk.full; 0: the write is not held back
    DWORD refusedError;    // when the system refuses the write half-way
};

DWORD Code(BOOL ok) { return ok ? 0 : GetLastError(); }

std::vector<Writer> Writers() {
    return {
        {"registry", [] { return plat::Root() / "registry.reg"; },
         [](const std::string& v) -> DWORD {
             HKEY k = nullptr;
             LONG r = RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\FailTest", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                      &k, nullptr);
             if (r != ERROR_SUCCESS) return static_cast<DWORD>(r);
             r = RegSetValueExA(k, "Key", 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                                static_cast<DWORD>(v.size() + 1));
             RegCloseKey(k);
             return static_cast<DWORD>(r);
         },
         ERROR_CANTWRITE, ERROR_CANTWRITE},
        {"INI narrow", [] { return plat::Root() / "c" / "windows" / "VELTO.INI"; },
         [](const std::string& v) {
             return Code(WritePrivateProfileStringA("Sec", "Key", v.c_str(), "c:\\windows\\VELTO.INI"));
         },
         ERROR_WRITE_FAULT, ERROR_WRITE_FAULT},
        {"INI wide", [] { return plat::Root() / "c" / "windows" / "win.ini"; },
         [](const std::string& v) {
             const std::u16string text = plat::Utf8ToWide(v);
             return Code(WritePrivateProfileStringW(u"Sec", u"Key", text.c_str(), u"c:\\windows\\win.ini"));
         },
         ERROR_WRITE_FAULT, ERROR_WRITE_FAULT},
        // The file that holds disk.full itself is written under it, so that
        // the setting can be cleared again.
        {"platform.conf", [] { return plat::Root() / "platform.conf"; },
         [](const std::string& v) { return plat::SetRootSetting("fail.test", v) ? 0 : kNoCode; }, 0, kNoCode},
        {"printer tables", [] { return plat::Root() / "spool" / "tables"; },
         [](const std::string& v) {
             return plat::spool::Update([&v](plat::spool::Tables& t) {
                        t.forms.clear();
                        t.forms.push_back(plat::spool::FormEntry{});
                        t.forms.back().name = v;
                        return true;
                    })
                        ? 0
                        : kNoCode;
         },
         kNoCode, kNoCode},
        // The helper of the .epf export, Prnu.dat and firmDebug.txt.
        {"file replaced whole", [] { return plat::Root() / "c" / "book.epf"; },
         [](const std::string& v) {
             const std::span<const BYTE> pieces[] = {{reinterpret_cast<const BYTE*>(v.data()), v.size()}};
             return Code(plat::ReplaceFileWhole("c:\\book.epf", pieces));
         },
         ERROR_DISK_FULL, ERROR_DISK_FULL},
    };
}

// Whether another process takes the file's lock within 200 ms.
bool AnotherProcessTakesTheLock(const fs::path& file) {
    const pid_t child = ::fork();
    if (child == 0) {
        plat::FileLock lock(file, std::chrono::milliseconds(200));
        ::_exit(lock.Held() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

enum class Fault { DiskFull, Refused };

TEST(StoredWriteFailures, EachWriteUnderAFullDiskAndARefusedWrite) {
    mfptest::TempRoot root;
    plat::Root();
    // Far longer than the refused-write limit, so no write of it can land.
    const std::string large(256 * 1024, 'n');
    for (const Writer& w : Writers()) {
        for (Fault fault : {Fault::DiskFull, Fault::Refused}) {
            SCOPED_TRACE(std::string(w.what) + (fault == Fault::DiskFull ? ", disk.full" : ", refused write"));
            ASSERT_EQ(w.write("old"), 0u);
            const fs::path file = w.file();
            const std::optional<std::string> stored = plat::ReadWholeFile(file);
            ASSERT_TRUE(stored);
            DWORD error = 0;
            if (fault == Fault::DiskFull) {
                ASSERT_TRUE(plat::SetRootSetting("disk.full", "1"));
                error = w.write(large);
                ASSERT_TRUE(plat::SetRootSetting("disk.full", ""));
            } else {
                mfptest::RefuseWritesAbove limit(stored->size() + 64 * 1024);
                error = w.write(large);
            }
            const DWORD expected = fault == Fault::DiskFull ? w.diskFullError : w.refusedError;
            EXPECT_EQ(error, expected);
            if (expected != 0) {
                EXPECT_EQ(plat::ReadWholeFile(file), stored);
            }
            EXPECT_EQ(mfptest::TempFilesOf(file), std::vector<fs::path>{});
            EXPECT_TRUE(AnotherProcessTakesTheLock(file));
            // The fault cleared, the same write goes through.
            EXPECT_EQ(w.write(large), 0u);
            EXPECT_NE(plat::ReadWholeFile(file), stored);
        }
    }
}

}  // namespace
