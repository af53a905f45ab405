/*
 * Asks the path calls for folders, temporary names, the program's file name and the current
 * directory, and compares the Windows text they return with what exists on disk. Each test builds
 * its own temporary root, so drive C: starts afresh. The checks go both ways: a returned path must
 * have its folder or file under the root, and a refused request must leave the right error or
 * length.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "child_process.h"
#include "files/path_resolve.h"
#include "temp_root.h"
#include "win/error.h"
#include "win/files.h"
#include "win/paths.h"
#include "win/root.h"

namespace {

namespace fs = std::filesystem;

// One folder call in a common shape, buffer first and size second; GetTempPathA takes them the
// other way round, so its lambda swaps them. The length of expected drives the buffer checks.
struct FolderQuery {
    const char* name;
    std::function<DWORD(char*, DWORD)> ask;
    std::string expected;
};

TEST(Paths, FolderQueriesFollowTheBufferRulesAndExistInTheRoot) {
    mfptest::TempRoot root;
    const FolderQuery queries[] = {
        {"windows", [](char* b, DWORD n) { return GetWindowsDirectoryA(b, n); }, "C:\\WINDOWS"},
        {"system", [](char* b, DWORD n) { return GetSystemDirectoryA(b, n); }, "C:\\WINDOWS\\system32"},
        {"temp", [](char* b, DWORD n) { return GetTempPathA(n, b); }, "C:\\WINDOWS\\TEMP\\"},
    };
    for (const FolderQuery& q : queries) {
        // C:\WINDOWS has 10 characters. No buffer, or one of 10, gets 11, the size needed with the
        // NUL; a buffer of 11 gets 10, the length written.
        DWORD length = static_cast<DWORD>(q.expected.size());
        char buffer[64];
        EXPECT_EQ(q.ask(nullptr, 0), length + 1) << q.name;
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(q.ask(buffer, length), length + 1) << q.name;  // no room for the NUL
        // The fill shows that the refused call wrote nothing at the start of the buffer.
        EXPECT_EQ(buffer[0], 'x') << q.name;
        EXPECT_EQ(q.ask(buffer, length + 1), length) << q.name;
        EXPECT_EQ(std::string(buffer), q.expected) << q.name;

        auto folder = plat::ResolveWindowsPath(buffer);
        ASSERT_TRUE(folder) << q.name;
        EXPECT_TRUE(fs::is_directory(*folder)) << q.name;
        // rfind from position 0 tests for a prefix: the folder must lie inside the temporary root.
        EXPECT_EQ(folder->string().rfind(root.path().string(), 0), 0u) << q.name;
    }
    WCHAR wide[32];
    EXPECT_EQ(GetSystemDirectoryW(wide, 32), 19u);
    EXPECT_EQ(std::u16string(wide), u"C:\\WINDOWS\\system32");
    // Too small a buffer gives 11, the 10 characters and the NUL, counted in characters rather
    // than bytes.
    EXPECT_EQ(GetWindowsDirectoryW(wide, 5), 11u);
}

TEST(Paths, TempFileNamesAreClaimedOnceAcrossProcesses) {
    mfptest::TempRoot root;
    char name[MAX_PATH];
    // Number 0 asks for a number to be drawn and the file to be created. Only three letters of the
    // prefix are used, so "plate" becomes "pla".
    UINT number = GetTempFileNameA("C:\\WINDOWS\\TEMP\\", "plate", 0, name);
    ASSERT_NE(number, 0u);
    char expected[32];
    std::snprintf(expected, sizeof expected, "C:\\WINDOWS\\TEMP\\pla%X.tmp", number);
    EXPECT_STREQ(name, expected);
    EXPECT_TRUE(fs::is_regular_file(root.c() / "windows/temp" / (expected + 16)));

    // A given number only forms the name; the folder gets its separator.
    EXPECT_EQ(GetTempFileNameA("c:\\temp", "pl", 0x1A2B, name), 0x1A2Bu);
    EXPECT_STREQ(name, "c:\\temp\\pl1A2B.tmp");
    EXPECT_FALSE(fs::exists(root.c() / "temp/pl1A2B.tmp"));

    EXPECT_EQ(GetTempFileNameA("c:\\no such folder", "pl", 0, name), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));

    // Two processes drawing names in the same folder never get the same one.
    constexpr int kEach = 150;
    // Reports failure by its return value, since it also runs in the child, whose result reaches
    // this test through Wait.
    auto draw = [] {
        for (int i = 0; i < kEach; ++i) {
            char n[MAX_PATH];
            if (GetTempFileNameA("C:\\temp", "pl", 0, n) == 0) return 1;
        }
        return 0;
    };
    mfptest::ForkedChild child(draw);
    EXPECT_EQ(draw(), 0);
    EXPECT_EQ(child.Wait(), 0);
    std::set<std::string> files;
    for (const auto& e : fs::directory_iterator(root.c() / "temp")) files.insert(e.path().filename().string());
    // 150 files from each process make 300; a name handed out twice would leave fewer. The folder
    // must hold nothing else, and the call with a given number above created no file there.
    EXPECT_EQ(files.size(), 2u * kEach);
}

TEST(Paths, ModuleFileNameOfTheProgramAndTruncation) {
    mfptest::TempRoot root;
    char name[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, name, MAX_PATH);
    std::string expected = plat::ToWindowsPath(fs::canonical("/proc/self/exe"));
    ASSERT_EQ(length, expected.size());
    EXPECT_EQ(std::string(name), expected);
    EXPECT_EQ(expected.rfind("Z:\\", 0), 0u);

    char small[5];
    // On truncation the result is the buffer size, 5, though only 4 characters and the NUL fit.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), sizeof small);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(small), expected.substr(0, 4));  // cut, still terminated
}

TEST(Paths, SpecialFoldersAreMadeWhenAskedFor) {
    mfptest::TempRoot root;
    char path[MAX_PATH];
    // The last argument, FALSE, does not ask for creation, yet the folder must exist afterwards.
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_MYPICTURES, FALSE));
    EXPECT_STREQ(path, "C:\\Documents and Settings\\User\\My Documents\\My Pictures");
    EXPECT_TRUE(fs::is_directory(root.c() / "Documents and Settings/User/My Documents/My Pictures"));

    ASSERT_TRUE(plat::SetRootSetting("user", "Ann"));
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
    EXPECT_STREQ(path, "C:\\Documents and Settings\\Ann\\My Documents");
    EXPECT_TRUE(fs::is_directory(root.c() / "Documents and Settings/Ann/My Documents"));

    // A user name that would lead out of the profile folder is not taken.
    ASSERT_TRUE(plat::SetRootSetting("user", "..\\..\\WINDOWS"));
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_PERSONAL, TRUE));
    EXPECT_STREQ(path, "C:\\Documents and Settings\\User\\My Documents");

    // An unknown folder number also clears the path left by the call before.
    EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, 0x1234, TRUE));
    EXPECT_STREQ(path, "");
    EXPECT_EQ(SHGetFolderPathA(nullptr, 0x1234, nullptr, 0, path), E_INVALIDARG);
}

TEST(Paths, CurrentDirectoryMovesRelativeNames) {
    mfptest::TempRoot root;
    fs::path saved = fs::current_path();
    ASSERT_TRUE(CreateDirectoryA("C:\\temp\\Work", nullptr));
    ASSERT_TRUE(SetCurrentDirectoryA("c:\\TEMP\\work"));
    char cwd[MAX_PATH];
    // The answer has the case of the folder on disk, not of the request: C:\temp\Work, 12
    // characters. A buffer of 3 gets 13, with the NUL counted.
    EXPECT_EQ(GetCurrentDirectoryA(MAX_PATH, cwd), 12u);
    EXPECT_STREQ(cwd, "C:\\temp\\Work");
    EXPECT_EQ(GetCurrentDirectoryA(3, cwd), 13u);

    HANDLE file = CreateFileA("note.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_TRUE(fs::exists(root.c() / "temp/Work/note.txt"));

    // A name that exists but is a file gives ERROR_DIRECTORY; a missing one gives
    // ERROR_FILE_NOT_FOUND.
    EXPECT_FALSE(SetCurrentDirectoryA("note.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
    EXPECT_FALSE(SetCurrentDirectoryA("C:\\temp\\missing"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // Leaves the temporary root before its destructor runs at the end of the test.
    fs::current_path(saved);
}

}  // namespace
