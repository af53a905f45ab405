/*
 * Checks the translation between Windows path strings and Linux paths in both directions against
 * real folders under a temporary root. The fixture lays down a small tree, each test adds the
 * names it needs, and results are compared with paths built from C(), the absolute form of the C:
 * folder. Letter case matters in the expected values, because a lookup ignores case but must
 * return the spelling found on disk. Some tests move the current directory, which belongs to the
 * whole process, so the fixture saves it first and puts it back afterwards.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "files/path_resolve.h"
#include "temp_root.h"
#include "win/codepage.h"
#include "win/root.h"

namespace {

namespace fs = std::filesystem;

class PathsResolve : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = fs::current_path();
        plat::Root();  // makes the standard folders
        fs::create_directories(root.c() / "Program Files" / "Vendor");
        // The mixed case matters: win.ini, WIN.ini and the like must all come back as Win.INI.
        std::ofstream(root.c() / "windows" / "Win.INI") << "[x]\n";
    }
    // Runs before the members are destroyed, so the process has gone back to its old directory by
    // the time root goes away.
    void TearDown() override { fs::current_path(saved_); }

    // Comparing two fs::path values compares their text and never looks at the disk, so the
    // expected side must be absolute and free of dot parts.
    fs::path C() const { return fs::absolute(root.c()).lexically_normal(); }

    mfptest::TempRoot root;
    fs::path saved_;
};

TEST_F(PathsResolve, AbsoluteNamesMapOntoTheDrives) {
    // Parts that exist take the spelling on disk and the rest keep the caller's: Program Files and
    // Vendor are found, while New Folder\a.TXT stays as typed. Surplus .. steps stop at the
    // drive's root.
    struct Case {
        const char* windows;
        fs::path expected;
    } cases[] = {
        {"c:\\windows\\win.ini", C() / "windows" / "Win.INI"},
        {"C:/WINDOWS/SYSTEM32", C() / "windows" / "system32"},
        {"c:\\program files\\VENDOR\\New Folder\\a.TXT", C() / "Program Files" / "Vendor" / "New Folder" / "a.TXT"},
        {"\\temp\\x.txt", C() / "temp" / "x.txt"},
        {"c:\\.\\windows\\.\\\\system32\\", C() / "windows" / "system32"},
        {"c:\\windows\\..\\..\\..\\temp", C() / "temp"},
        {"c:\\", C()},
        {"\\\\?\\C:\\Temp", C() / "temp"},
        {"z:\\", "/"},
        {"Z:\\usr\\..\\usr", "/usr"},
    };
    for (const auto& c : cases) {
        auto got = plat::ResolveWindowsPath(c.windows);
        ASSERT_TRUE(got) << c.windows;
        EXPECT_EQ(*got, c.expected) << c.windows;
    }
}

TEST_F(PathsResolve, NamesThatAreNoFileGiveNothing) {
    // Device names count in any folder, in any case and with an extension, so com1.txt is refused
    // as well.
    for (const char* name : {"", "q:\\x", "\\\\.\\usbscan0", "\\\\server\\share\\f", "c:\\windows\\NUL",
                             "c:\\temp\\com1.txt", "lpt2", "con"})
        EXPECT_FALSE(plat::ResolveWindowsPath(name)) << name;
    // Only the last component names a device; "c:\com10" and "c:\nuls" are plain files.
    EXPECT_TRUE(plat::ResolveWindowsPath("c:\\com10"));
    EXPECT_TRUE(plat::ResolveWindowsPath("c:\\nuls"));
}

TEST_F(PathsResolve, ExactSpellingWinsOverOtherCases) {
    // Needs a case-sensitive file system, where both folders can exist side by side.
    fs::create_directories(root.c() / "Data");
    fs::create_directories(root.c() / "DATA");
    EXPECT_EQ(*plat::ResolveWindowsPath("c:\\Data"), C() / "Data");
    EXPECT_EQ(*plat::ResolveWindowsPath("c:\\DATA"), C() / "DATA");
    EXPECT_EQ(*plat::ResolveWindowsPath("c:\\data"), C() / "DATA");  // first in byte order
}

TEST_F(PathsResolve, OtherCasesAreFoundAmongAFolderOfManyNames) {
    // Far more names than one read of a folder listing returns; matches
    // among the first and the last ones made.
    const fs::path dir = root.c() / "many";
    fs::create_directories(dir);
    for (int i = 0; i < 1500; ++i)
        std::ofstream(dir / ("entry_" + std::to_string(i) + "_with_a_name_of_some_length.dat")) << "";
    std::ofstream(dir / "target.txt") << "";
    std::ofstream(dir / "Target.TXT") << "";
    fs::create_directories(dir / "Sub");
    // Both target files match. T (0x54) sorts before t (0x74), so Target.TXT wins whatever order
    // the folder lists them in.
    EXPECT_EQ(*plat::ResolveWindowsPath("c:\\MANY\\TARGET.txt"), C() / "many" / "Target.TXT");
    EXPECT_EQ(*plat::ResolveWindowsPath("c:\\many\\sub\\new.txt"), C() / "many" / "Sub" / "new.txt");
    EXPECT_EQ(*plat::ResolveWindowsPath("c:\\many\\ENTRY_1499_with_a_name_of_some_length.DAT"),
              C() / "many" / "entry_1499_with_a_name_of_some_length.dat");
    EXPECT_EQ(*plat::ResolveWindowsPath("c:\\many\\Entry_0_with_a_name_of_some_length.dat"),
              C() / "many" / "entry_0_with_a_name_of_some_length.dat");
    EXPECT_EQ(*plat::ResolveWindowsPath("c:\\many\\missing.txt"), C() / "many" / "missing.txt");
}

TEST_F(PathsResolve, Big5NamesAreSplitAfterConversion) {
    // The second byte of 許 is '\': splitting the raw bytes would cut the name.
    const std::string ansiDir = plat::Utf8ToAnsi("許可");
    // Without 5C as the second byte the test would prove nothing, so it stops here if the
    // conversion gives other bytes.
    ASSERT_EQ(ansiDir, "\xB3\x5C\xA5\x69");
    fs::create_directories(root.c() / "許可");
    EXPECT_EQ(*plat::ResolveWindowsPath("c:\\" + ansiDir + "\\f.txt"), C() / "許可" / "f.txt");
    // Full-width letters match without regard to case too.
    fs::create_directories(root.c() / "ａｂｃ");
    EXPECT_EQ(*plat::ResolveWindowsPath("c:\\" + plat::Utf8ToAnsi("ＡＢＣ")), C() / "ａｂｃ");
}

TEST_F(PathsResolve, RelativeNamesFollowTheCurrentDirectory) {
    fs::current_path(root.c() / "windows");
    EXPECT_EQ(*plat::ResolveWindowsPath("system32\\..\\WIN.ini"), C() / "windows" / "Win.INI");
    EXPECT_EQ(*plat::ResolveWindowsPath("c:win.ini"), C() / "windows" / "Win.INI");
    EXPECT_EQ(*plat::ResolveWindowsPath("..\\..\\..\\temp"), C() / "temp");  // stops at C:'s root
    EXPECT_EQ(*plat::ResolveWindowsPath("\\temp"), C() / "temp");
    EXPECT_EQ(*plat::ResolveWindowsPath("z:usr"), fs::path("/usr"));

    // The current directory is now outside C:, so c:temp starts from C:'s root, and \temp still
    // means C: rather than Z:.
    fs::current_path("/usr");
    EXPECT_EQ(*plat::ResolveWindowsPath("."), fs::path("/usr"));
    EXPECT_EQ(*plat::ResolveWindowsPath("..\\usr\\lib"), fs::path("/usr/lib"));
    EXPECT_EQ(*plat::ResolveWindowsPath("c:temp"), C() / "temp");
    EXPECT_EQ(*plat::ResolveWindowsPath("\\temp"), C() / "temp");
}

TEST_F(PathsResolve, LinuxPathsToWindowsAndBack) {
    struct Case {
        fs::path linux;
        std::string windows;
    } cases[] = {
        {C() / "windows" / "Win.INI", "C:\\windows\\Win.INI"},
        {C(), "C:\\"},
        {root.c() / "temp" / "", "C:\\temp"},
        {root.c() / "許可" / "x", "C:\\" + plat::Utf8ToAnsi("許可") + "\\x"},
        {"/usr/bin", "Z:\\usr\\bin"},
        {"/", "Z:\\"},
        {root.path() / "dev", "Z:" + fs::path(root.path() / "dev").lexically_normal().string()},
    };
    // A trailing separator leaves the file name empty after normalising, and parent_path() drops
    // it. The root / has no file name either but must stay as it is.
    auto withoutTrailingSeparator = [](fs::path p) {
        p = p.lexically_normal();
        return !p.has_filename() && p != p.root_path() ? p.parent_path() : p;
    };
    for (auto& c : cases) {
        // The last case is built from a Linux path, so its slashes are turned round here, after
        // the two characters of the drive.
        std::replace(c.windows.begin() + 2, c.windows.end(), '/', '\\');
        EXPECT_EQ(plat::ToWindowsPath(c.linux), c.windows) << c.linux;
        EXPECT_EQ(*plat::ResolveWindowsPath(c.windows), withoutTrailingSeparator(c.linux)) << c.windows;
    }
    fs::current_path(root.c() / "windows");
    // A relative Linux name is completed with the current directory first.
    EXPECT_EQ(plat::ToWindowsPath("system32"), "C:\\windows\\system32");
}

}  // namespace
