// The profile, registry and code-page readers keep what they read while the
// kernel's change queue says nothing changed. Each change another process
// makes must be seen by the very next call: in place at the same size and
// time, a new file renamed into place, a write through another name of the
// file, the folder swapped, a folder that now matches the name exactly, and
// a child process that reads after its own change.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "host/file_watch.h"
#include "core/stored_write.h"
#include "host/host_files.h"
#include "temp_root.h"
#include "win/codepage.h"
#include "win/profile.h"
#include "win/registry.h"
#include "win/root.h"

namespace {

namespace fs = std::filesystem;

// Runs `change` in a child process and waits for it to end.
void InAnotherProcess(const std::function<void()>& change) {
    // The child starts as a copy of this process, with whatever the readers have kept so far. It
    // leaves through _exit, so its copies of the test's objects are not destroyed there and no
    // exit handlers run.
    const pid_t pid = ::fork();
    // ASSERT leaves only this helper; the calling test records the failure and goes on with its
    // next line.
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        change();
        ::_exit(0);
    }
    int status = 0;
    // Waiting makes sure the change is complete before the caller reads again. The helpers exit
    // with 1 when a system call fails, so a change that was not made shows up here and not as a
    // puzzling value later.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Plain system calls, so the child uses none of the platform's state.
void WriteInPlace(const fs::path& file, const std::string& text) {
    // There is no O_CREAT, so the file must exist. It stays the same file with new content, while
    // Replace puts a different file under the name.
    const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC);
    // A failure ends the whole process, so this and Replace may be called only inside
    // InAnotherProcess.
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ::_exit(1);
    ::close(fd);
}

void Replace(const fs::path& file, const std::string& text) {
    // The new file is made in the target's own folder, since rename works only within one file
    // system. The target then changes in one step and is never seen half written.
    const fs::path made = file.string() + ".new";
    const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ::_exit(1);
    ::close(fd);
    if (::rename(made.c_str(), file.c_str()) != 0) ::_exit(1);
}

std::string Value(const char* file) {
    char buffer[64];
    // "-" is the default handed back when the file, section or key is not there, so the tests read
    // it as "nothing found".
    const DWORD n = GetPrivateProfileStringA("s", "k", "-", buffer, sizeof buffer, file);
    return std::string(buffer, n);
}

TEST(FileWatch, ProfileReadsSeeEveryChangeOfAnotherProcessAtOnce) {
    mfptest::TempRoot root;
    const fs::path folder = root.c() / "temp", file = folder / "app.ini";
    const fs::path elsewhere = root.path() / "link.ini";
    // The name differs in case from temp/app.ini on disk, so the reader has to search the folders
    // for a match, and its kept answer depends on those folders as well as on the file.
    const char* name = "C:\\TEMP\\App.ini";
    ASSERT_TRUE(plat::AtomicWriteFile(file, "[s]\r\nk=aaaa\r\n"));
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* expected;
    };
    // The steps build on one another's files, so their order matters. All values are four letters
    // long, so the file's size never gives a change away.
    const Step steps[] = {
        {"rewritten in place, same size", [&] { WriteInPlace(file, "[s]\r\nk=bbbb\r\n"); }, "bbbb"},
        {"rewritten in place again", [&] { WriteInPlace(file, "[s]\r\nk=cccc\r\n"); }, "cccc"},
        {"a new file renamed into place", [&] { Replace(file, "[s]\r\nk=dddd\r\n"); }, "dddd"},
        {"written through another name",
         [&] {
             // A hard link gives the same file a second name in another folder. The write goes
             // through that name, so noticing it takes a watch on the file itself and not just on
             // the folder it was found in.
             if (::link(file.c_str(), elsewhere.c_str()) != 0) ::_exit(1);
             WriteInPlace(elsewhere, "[s]\r\nk=eeee\r\n");
         },
         "eeee"},
        {"its folder moved away, another put in its place",
         [&] {
             // The path looks the same afterwards but leads to another folder; the old one lives
             // on as temp.old, with eeee still in its file.
             if (::rename(folder.c_str(), (root.c() / "temp.old").c_str()) != 0) ::_exit(1);
             if (::mkdir(folder.c_str(), 0755) != 0) ::_exit(1);
             Replace(file, "[s]\r\nk=ffff\r\n");
         },
         "ffff"},
        {"a folder named exactly as asked made beside it",
         [&] {
             // temp and TEMP now stand side by side and the exact spelling wins, though
             // temp/app.ini still holds ffff. Once the next step removes App.ini, the empty TEMP
             // still wins, so the answer is "-" and not ffff.
             if (::mkdir((root.c() / "TEMP").c_str(), 0755) != 0) ::_exit(1);
             Replace(root.c() / "TEMP" / "App.ini", "[s]\r\nk=gggg\r\n");
         },
         "gggg"},
        {"removed", [&] { ::unlink((root.c() / "TEMP" / "App.ini").c_str()); }, "-"},
        {"made again", [&] { Replace(root.c() / "TEMP" / "App.ini", "[s]\r\nk=hhhh\r\n"); }, "hhhh"},
    };
    EXPECT_EQ(Value(name), "aaaa");
    for (const Step& step : steps) {
        EXPECT_EQ(Value(name), Value(name)) << step.what;  // read twice: kept between calls
        InAnotherProcess(step.change);
        EXPECT_EQ(Value(name), step.expected) << step.what;
    }
}

TEST(FileWatch, NamesFollowFoldersMadeAndRenamedByAnotherProcess) {
    // The name's folders do not exist at first; they are made in the name's
    // spelling and in others, and a file is renamed over the one found.
    mfptest::TempRoot root;
    const char* name = "C:\\NEW\\SUB\\x.ini";
    const fs::path c = root.c();
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* expected;
    };
    const Step steps[] = {
        {"the first folder made as spelled, the second in other letters",
         [&] {
             // NEW matches letter for letter, but SUB can only be found as sub.
             if (::mkdir((c / "NEW").c_str(), 0755) != 0 || ::mkdir((c / "NEW" / "sub").c_str(), 0755) != 0) ::_exit(1);
             Replace(c / "NEW" / "sub" / "x.ini", "[s]\r\nk=lower\r\n");
         },
         "lower"},
        {"the file renamed over", [&] { Replace(c / "NEW" / "sub" / "x.ini", "[s]\r\nk=again\r\n"); }, "again"},
        {"the second folder made as spelled beside it",
         [&] {
             if (::mkdir((c / "NEW" / "SUB").c_str(), 0755) != 0) ::_exit(1);
             Replace(c / "NEW" / "SUB" / "x.ini", "[s]\r\nk=exact\r\n");
         },
         "exact"},
        {"that folder renamed away",
         [&] {
             // With SUB gone, the search falls back to sub, whose file still holds the value from
             // the second step.
             if (::rename((c / "NEW" / "SUB").c_str(), (c / "NEW" / "gone").c_str()) != 0) ::_exit(1);
         },
         "again"},
    };
    // Reading before anything exists makes "not there" the kept answer, which must give way as
    // soon as the folders appear.
    EXPECT_EQ(Value(name), "-");
    for (const Step& step : steps) {
        InAnotherProcess(step.change);
        EXPECT_EQ(Value(name), step.expected) << step.what;
        // The second read checks the answer kept after the change, not just the one freshly read.
        EXPECT_EQ(Value(name), step.expected) << step.what << " (read again)";
    }
}

TEST(FileWatch, AChildThatReadsAfterItsOwnChangeLeavesTheParentToSeeItToo) {
    mfptest::TempRoot root;
    const fs::path file = root.c() / "windows" / "child.ini";
    ASSERT_TRUE(plat::AtomicWriteFile(file, "[s]\r\nk=aaaa\r\n"));
    EXPECT_EQ(Value("child.ini"), "aaaa");
    // The fork comes after the parent's read, so the child inherits the kept aaaa. Open
    // descriptors are shared across a fork: if the child's read used up the change notice in a
    // queue shared with the parent, the parent would go on answering aaaa.
    InAnotherProcess([&] {
        WriteInPlace(file, "[s]\r\nk=bbbb\r\n");
        // A failed EXPECT in the child would not reach the parent's test result, so the exit
        // status carries the verdict.
        if (Value("child.ini") != "bbbb") ::_exit(1);
    });
    EXPECT_EQ(Value("child.ini"), "bbbb");
}

TEST(FileWatch, RegistryAndCodePageFollowAnotherProcessAtOnce) {
    mfptest::TempRoot root;
    const fs::path reg = root.path() / "registry.reg", conf = root.path() / "platform.conf";
    auto query = [] {
        char data[16] = {};
        // The size goes in as the room in the buffer and comes out as the length of the data, so
        // it is set anew for each query.
        DWORD size = sizeof data;
        const LONG rc = RegQueryValueExA(HKEY_LOCAL_MACHINE, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
        return rc == ERROR_SUCCESS ? std::string(data) : std::string("-");
    };
    // The values used are two letters each, so the rewritten file has the same size as before.
    auto file = [](const char* value) { return std::string("REGEDIT4\n\n[HKEY_LOCAL_MACHINE]\n\"v\"=\"") + value + "\"\n"; };
    ASSERT_TRUE(plat::AtomicWriteFile(reg, file("aa")));
    EXPECT_EQ(query(), "aa");
    InAnotherProcess([&] { WriteInPlace(reg, file("bb")); });
    EXPECT_EQ(query(), "bb");
    InAnotherProcess([&] { Replace(reg, file("cc")); });
    EXPECT_EQ(query(), "cc");
    InAnotherProcess([&] { ::unlink(reg.c_str()); });
    EXPECT_EQ(query(), "-");

    ASSERT_TRUE(plat::SetRootSetting("codepage", "950"));
    // Reads the page once, so that 950 is the kept answer when the other process rewrites the
    // file.
    EXPECT_EQ(plat::SystemCodePage(), 950u);
    InAnotherProcess([&] { WriteInPlace(conf, "codepage=932\n"); });
    EXPECT_EQ(plat::SystemCodePage(), 932u);
    InAnotherProcess([&] { Replace(conf, "codepage=1252\n"); });
    EXPECT_EQ(plat::SystemCodePage(), 1252u);
}

TEST(FileWatch, AWatchEndsAtTheFirstChangeItCovers) {
    mfptest::TempRoot root;
    const fs::path folder = root.c() / "w", file = folder / "f.txt";
    ASSERT_TRUE(plat::AtomicWriteFile(file, "x"));
    // current: a watch on the names and the file; namesCurrent: one on the
    // names only, which the file's content leaves alone.
    struct Case {
        const char* what;
        std::function<void()> change;
        bool current, namesCurrent;
    };
    // Writing content ends the full watch only, while a change of attributes or of any name on the
    // path ends both. The first two cases touch folders on the path but not the path's own names,
    // so both watches must outlast them.
    const Case cases[] = {
        {"another file of the folder written", [&] { Replace(folder / "other.txt", "y"); }, true, true},
        {"a name made in a folder above", [&] { Replace(root.path() / "beside.txt", "y"); }, true, true},
        {"the file rewritten in place", [&] { WriteInPlace(file, "z"); }, false, true},
        {"the file's attributes changed", [&] { ::chmod(file.c_str(), 0600); }, false, false},
        {"the file renamed away", [&] { ::rename(file.c_str(), (folder / "g.txt").c_str()); }, false, false},
        {"a folder above renamed", [&] { ::rename(root.c().c_str(), (root.path() / "c2").c_str()); }, false, false},
    };
    for (const Case& c : cases) {
        // The case that renames the file away leaves none under its name, so it is made again
        // here, before the watches start; otherwise this setup would itself count as a change.
        if (!fs::exists(file)) {
            fs::create_directories(folder);
            ASSERT_TRUE(plat::AtomicWriteFile(file, "x"));
        }
        const auto watch = plat::watch::Watch::Start(file);
        // Without a change queue no watch can be set and there is nothing to test, so the test is
        // skipped and not failed.
        if (!watch.Set()) GTEST_SKIP() << "no change queue here";
        const auto names = plat::watch::Watch::Start(file, static_cast<std::size_t>(-1), plat::watch::Watch::Covers::Names);
        EXPECT_TRUE(watch.Current()) << c.what;
        EXPECT_TRUE(names.Current()) << c.what;
        InAnotherProcess(c.change);
        EXPECT_EQ(watch.Current(), c.current) << c.what;
        EXPECT_EQ(names.Current(), c.namesCurrent) << c.what << " (names only)";
        // Undoes the last case's rename, so that root.c() names an existing folder again.
        if (fs::exists(root.path() / "c2")) fs::rename(root.path() / "c2", root.c());
    }
    // A watch that was never started is not current, so a reader holding one has to read afresh. A
    // relative name gets no watch at all.
    EXPECT_FALSE(plat::watch::Watch().Current());
    EXPECT_FALSE(plat::watch::Watch::Start("relative/name").Set());
}

}  // namespace
