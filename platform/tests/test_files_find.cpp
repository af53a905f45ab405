/*
 * Fills a folder with files of mixed letter case and checks what the search calls return for it:
 * which names match, in what order, with which attributes and sizes, and with which error on
 * failure. Search drives a whole listing from first match to close, and the tests that look at one
 * record or one error call the search functions directly. The fixture builds the same folder anew
 * for each test.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "temp_root.h"
#include "win/error.h"
#include "win/files.h"

namespace {

namespace fs = std::filesystem;

// Every name a search yields, in order; empty when FindFirstFileA fails.
std::vector<std::string> Search(const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data{};
    HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileA has already filled in the first match, so it is stored before asking for the
    // next.
    do names.emplace_back(data.cFileName);
    while (FindNextFileA(find, &data));
    // Tells a normal end from a search that broke off, and has to be read before FindClose.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(find));
    return names;
}

class FindFiles : public testing::Test {
protected:
    void SetUp() override {
        fs::path dir = root_.c() / "windows/inf";
        fs::create_directories(dir / "Sub");
        // Each file holds its own name as text, so its size is the length of the name.
        for (const char* name : {"oem1.inf", "OEM22.INF", "gamma.inf", "Alpha.TXT", "beta.txt", "noext"})
            std::ofstream(dir / name) << name;
    }
    mfptest::TempRoot root_;
};

using Names = std::vector<std::string>;

TEST_F(FindFiles, PatternsMatchWithoutRegardToCase) {
    struct Case {
        const char* pattern;
        Names expected;
    };
    // The order is part of the check and ignores case: oem1.inf comes before OEM22.INF, and Sub
    // comes last. The question mark stands for one character, so OEM?.INF takes oem1.inf but not
    // OEM22.INF.
    const Case cases[] = {
        {"oem*.inf", {"oem1.inf", "OEM22.INF"}},
        {"*.TXT", {"Alpha.TXT", "beta.txt"}},
        {"OEM?.INF", {"oem1.inf"}},
        {"?eta.*", {"beta.txt"}},
        {"noext.*", {"noext"}},  // a trailing ".*" also matches no extension
        {"*.*", {".", "..", "Alpha.TXT", "beta.txt", "gamma.inf", "noext", "oem1.inf", "OEM22.INF", "Sub"}},
        {"*", {".", "..", "Alpha.TXT", "beta.txt", "gamma.inf", "noext", "oem1.inf", "OEM22.INF", "Sub"}},
        {"*a*", {"Alpha.TXT", "beta.txt", "gamma.inf"}},
        {"gamma.inf", {"gamma.inf"}},
        {"SUB", {"Sub"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Search(std::string("C:\\WINDOWS\\INF\\") + c.pattern), c.expected) << c.pattern;
}

TEST_F(FindFiles, FindDataDescribesEachEntry) {
    WIN32_FIND_DATAA data{};
    HANDLE find = FindFirstFileA("c:\\windows\\inf\\beta.txt", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    // "beta.txt" has eight characters, and those are the file's content.
    EXPECT_EQ(data.nFileSizeLow, 8u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    // Later than 2020-01-01, in 100 ns units since 1601.
    unsigned long long written = (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                 data.ftLastWriteTime.dwLowDateTime;
    EXPECT_GT(written, 132223104000000000ull);
    EXPECT_FALSE(FindNextFileA(find, &data));
    EXPECT_TRUE(FindClose(find));
    EXPECT_FALSE(FindClose(find));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    // Only Sub begins with an s in either case, so the first match must be the folder.
    find = FindFirstFileA("c:\\windows\\inf\\s*", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(data.nFileSizeLow, 0u);
    FindClose(find);
}

TEST_F(FindFiles, FailuresTellMissingNamesFromMissingFolders) {
    WIN32_FIND_DATAA data{};
    EXPECT_EQ(FindFirstFileA("c:\\windows\\inf\\zzz*", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A path ending in a backslash gives no name to look for, so this is a missing name and not a
    // missing folder.
    EXPECT_EQ(FindFirstFileA("c:\\windows\\inf\\", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(FindFirstFileA("c:\\windows\\inf\\other\\*.inf", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    // A file handle is no search handle, and stays usable.
    HANDLE file = CreateFileA("c:\\windows\\inf\\beta.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_FALSE(FindClose(file));
    EXPECT_FALSE(FindNextFileA(file, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetFileSize(file, nullptr), 8u);
    CloseHandle(file);
}

TEST_F(FindFiles, DriveRootHasNoDotEntries) {
    Names top = Search("C:\\*");
    // The fixture creates just windows here, so temp comes from the setup of the root.
    EXPECT_EQ(top, (Names{"temp", "windows"}));
}

}  // namespace
