#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "core/stored_write.h"
#include "host/host_files.h"
#include "temp_root.h"
#include "win/codepage.h"
#include "win/error.h"
#include "win/profile.h"
#include "win/testing/profile.h"
#include "win/root.h"

namespace {

namespace fs = std::filesystem;

// Big5 texts: 中文, and a character whose second byte is ']'.
const std::string kZhongWen = "\xA4\xA4\xA4\xE5";
const std::string kBracketChar = "\xA4\x5D";

const std::string kFixture =
    "; settings\r\n"
    "[Section]\r\n"
    "Key1 =  value with blanks   \r\n"
    "Quoted=\"  quoted  \"\r\n"
    "Single='x'\r\n"
    "Half=\"abc\r\n"
    "Empty=\r\n"
    "Number = -42xyz\r\n"
    "Plus=+7\r\n"
    "NoNum=abc\r\n"
    "; Hidden=1\r\n"
    "\r\n"
    "  [ Spaced ]  \r\n"
    "k=v\r\n"
    "[section]\r\n"
    "Key1=second copy\r\n"
    "[" + kZhongWen + "]\r\n" +
    kZhongWen + "=" + kZhongWen + "abc\r\n"
    "[X" + kBracketChar + "]\r\n"
    "trail=ok\r\n";

class Profile : public ::testing::Test {
protected:
    void SetUp() override {
        plat::Root();
        file_ = (root.c() / "temp" / "app.ini").string();
        ASSERT_TRUE(plat::AtomicWriteFile(file_, kFixture));
    }
    void TearDown() override { plat::test::SetProfileLockTimeout(5000); }

    std::string Get(const std::string& section, const std::string& key, const char* def = "<default>") const {
        char buf[256];
        DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), def, buf, sizeof buf, winName_);
        return std::string(buf, n);
    }
    std::string Text() const { return plat::ReadWholeFile(file_).value_or("<missing>"); }

    mfptest::TempRoot root;
    std::string file_;
    const char* winName_ = "c:\\TEMP\\App.ini";
};

TEST_F(Profile, ReadingFollowsWindowsRules) {
    struct Case {
        std::string section, key, expected;
    } cases[] = {
        {"Section", "Key1", "value with blanks"},
        {"SECTION", "key1", "value with blanks"},  // the first of two sections of that name
        {"Section", "Quoted", "  quoted  "},       // one pair of quotes off, blanks inside kept
        {"Section", "Single", "x"},
        {"Section", "Half", "\"abc"},
        {"Section", "Empty", ""},
        {"Section", "Missing", "<default>"},
        {"Section", "; Hidden", "<default>"},  // comments hold no keys
        {"Nowhere", "Key1", "<default>"},
        {"spaced", "K", "v"},
        {kZhongWen, kZhongWen, kZhongWen + "abc"},
        {"x" + kBracketChar, "TRAIL", "ok"},  // the ']' inside the character does not close the name
    };
    for (const auto& c : cases) EXPECT_EQ(Get(c.section, c.key), c.expected) << c.section << "/" << c.key;

    // The default loses its trailing blanks; a null default reads as empty.
    EXPECT_EQ(Get("Section", "Missing", "def  "), "def");
    EXPECT_EQ(Get("Section", "Missing", nullptr), "");
    // A missing file gives defaults too.
    char buf[16];
    EXPECT_EQ(GetPrivateProfileStringA("a", "b", "dflt", buf, sizeof buf, "c:\\temp\\none.ini"), 4u);
    EXPECT_STREQ(buf, "dflt");
}

TEST_F(Profile, IntegersAreTheLeadingDecimalNumber) {
    struct Case {
        const char* key;
        int expected;
    } cases[] = {{"Number", -42}, {"Plus", 7}, {"NoNum", 0}, {"Empty", 99}, {"Missing", 99}, {"Quoted", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<int>(GetPrivateProfileIntA("Section", c.key, 99, winName_)), c.expected) << c.key;
    EXPECT_EQ(static_cast<int>(GetPrivateProfileIntA("Section", "Missing", -1, winName_)), -1);
}

TEST_F(Profile, EveryReadSeesTheFileAsItIsNow) {
    // Rewritten in place, with the same size, inode and (most likely) time
    // stamp: only the bytes tell the versions apart. Two files of the same
    // bytes, and one of them changed, read in turns.
    const fs::path other = root.c() / "temp" / "other.ini";
    for (int round = 0; round < 3; ++round) {
        const char* values[] = {"[s]\r\nk=aaaa\r\n", "[s]\r\nk=bbbb\r\n"};
        for (const char* text : values) {
            {
                std::FILE* f = std::fopen(file_.c_str(), "r+b");
                ASSERT_NE(f, nullptr);
                std::fwrite(text, 1, std::strlen(text), f);
                ASSERT_EQ(::ftruncate(::fileno(f), static_cast<off_t>(std::strlen(text))), 0);
                std::fclose(f);
            }
            ASSERT_TRUE(plat::AtomicWriteFile(other, "[s]\r\nk=aaaa\r\n"));
            EXPECT_EQ(Get("s", "k"), std::string(text + 7, 4));
            char buf[16];
            GetPrivateProfileStringA("s", "k", "", buf, sizeof buf, "c:\\temp\\other.ini");
            EXPECT_STREQ(buf, "aaaa");
            EXPECT_EQ(Get("s", "k"), std::string(text + 7, 4));
        }
    }
}

TEST_F(Profile, ValuesAreCutToTheBufferWithoutSplittingCharacters) {
    const std::string section = kZhongWen;  // value: 中文abc, 7 bytes
    struct Case {
        DWORD size;
        std::string expected;
    } cases[] = {{1, ""}, {2, ""}, {3, "\xA4\xA4"}, {4, "\xA4\xA4"}, {5, kZhongWen}, {6, kZhongWen + "a"},
                 {8, kZhongWen + "abc"}, {9, kZhongWen + "abc"}};
    for (const auto& c : cases) {
        char buf[16];
        std::memset(buf, 'x', sizeof buf);
        DWORD n = GetPrivateProfileStringA(section.c_str(), section.c_str(), "", buf, c.size, winName_);
        EXPECT_EQ(n, c.expected.size()) << c.size;
        EXPECT_EQ(std::string(buf, n), c.expected) << c.size;
        EXPECT_EQ(buf[n], '\0') << c.size;
        EXPECT_EQ(buf[c.size], 'x') << c.size;  // nothing beyond the buffer
    }
    char untouched = 'x';
    EXPECT_EQ(GetPrivateProfileStringA("Section", "Key1", "", &untouched, 0, winName_), 0u);
    EXPECT_EQ(untouched, 'x');
}

TEST_F(Profile, ListingsAreDoubleNulTerminatedAndCutAtSizeLessTwo) {
    auto list = [](const char* buf, DWORD n) { return std::string(buf, n + 1); };
    char buf[128];
    DWORD n = GetPrivateProfileStringA("Spaced", nullptr, nullptr, buf, sizeof buf, winName_);
    EXPECT_EQ(list(buf, n), std::string("k\0\0", 3));
    n = GetPrivateProfileSectionNamesA(buf, sizeof buf, winName_);
    EXPECT_EQ(list(buf, n), std::string("Section\0Spaced\0section\0", 23) + kZhongWen + std::string("\0X", 2) +
                                kBracketChar + std::string("\0\0", 2));
    EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, nullptr, buf, sizeof buf, winName_), n);

    // Keys of [Section]: Key1 Quoted Single Half Empty Number Plus NoNum.
    n = GetPrivateProfileStringA("Section", nullptr, nullptr, buf, 12, winName_);
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(std::string(buf, 12), std::string("Key1\0Quote\0\0", 12));
    // A cut never splits a double-byte character.
    n = GetPrivateProfileStringA(kZhongWen.c_str(), nullptr, nullptr, buf, 5, winName_);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(std::string(buf, 5), "\xA4\xA4" + std::string("\0\0\0", 3));
    // A missing section lists nothing.
    n = GetPrivateProfileStringA("Nowhere", nullptr, "default", buf, sizeof buf, winName_);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(std::string(buf, 2), std::string("\0\0", 2));

    n = GetPrivateProfileSectionA("spaced", buf, sizeof buf, winName_);
    EXPECT_EQ(list(buf, n), std::string("k=v\0\0", 5));
    n = GetPrivateProfileSectionA("Section", buf, 20, winName_);
    EXPECT_EQ(n, 18u);
    EXPECT_EQ(std::string(buf, 20), std::string("Key1=value with bl\0\0", 20));
}

TEST_F(Profile, WritesChangeOnlyWhatTheyNameAndKeepBytes) {
    ASSERT_TRUE(WritePrivateProfileStringA("SECTION", "key1", "new", winName_));      // in place, spelling kept
    ASSERT_TRUE(WritePrivateProfileStringA("Section", "Added", "1", winName_));       // end of its section
    ASSERT_TRUE(WritePrivateProfileStringA("Fresh", "k", kZhongWen.c_str(), winName_));  // new section at the end
    ASSERT_TRUE(WritePrivateProfileStringA("Section", "NoNum", nullptr, winName_));   // key deleted
    ASSERT_TRUE(WritePrivateProfileStringA("section", "NoSuchKey", nullptr, winName_));  // nothing to delete
    ASSERT_TRUE(WritePrivateProfileStringA("spaced", nullptr, nullptr, winName_));    // whole section deleted

    std::string expected = kFixture;
    auto replace = [&](const std::string& from, const std::string& to) {
        size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    replace("Key1 =  value with blanks   \r\n", "Key1=new\r\n");
    replace("NoNum=abc\r\n", "");
    replace("; Hidden=1\r\n", "; Hidden=1\r\nAdded=1\r\n");
    replace("  [ Spaced ]  \r\nk=v\r\n", "");
    expected += "[Fresh]\r\nk=" + kZhongWen + "\r\n";
    EXPECT_EQ(Text(), expected);

    // Deleting every section of a name; a file without line breaks at its end keeps its style.
    ASSERT_TRUE(WritePrivateProfileStringA("section", nullptr, nullptr, winName_));
    EXPECT_EQ(Get("Section", "Key1"), "<default>");
    ASSERT_TRUE(plat::AtomicWriteFile(file_, "[a]\nx=1"));
    ASSERT_TRUE(WritePrivateProfileStringA("a", "y", "2", winName_));
    EXPECT_EQ(Text(), "[a]\nx=1\ny=2\n");
}

TEST_F(Profile, FirstWriteMakesTheFileInTheWindowsDirectory) {
    const fs::path windows = root.c() / "windows";
    ASSERT_TRUE(WritePrivateProfileStringA("CALI_INFO", "CheckFirmVersion", "0", "Scanner.ini"));
    EXPECT_EQ(plat::ReadWholeFile(windows / "Scanner.ini").value_or(""), "[CALI_INFO]\r\nCheckFirmVersion=0\r\n");
    EXPECT_EQ(GetPrivateProfileIntA("cali_info", "checkfirmversion", 1, "SCANNER.INI"), 0u);

    // win.ini through the ...Profile... calls.
    ASSERT_TRUE(WriteProfileStringA("CALI_INFO", "CheckFirmVersion", "0"));
    EXPECT_EQ(GetProfileIntA("CALI_INFO", "CheckFirmVersion", 1), 0u);
    char buf[8];
    EXPECT_EQ(GetProfileStringA("CALI_INFO", "CheckFirmVersion", "", buf, sizeof buf), 1u);
    EXPECT_TRUE(fs::exists(windows / "win.ini"));

    // A Big5 file name whose second byte is '\' is one name, stored in UTF-8.
    const std::string name = plat::Utf8ToAnsi("許.ini");
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "v", name.c_str()));
    EXPECT_TRUE(fs::exists(windows / "許.ini"));
}

TEST_F(Profile, FailedWritesLeaveTheFileAsItWas) {
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "v", "c:\\no such folder\\x.ini"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(fs::exists(root.c() / "no such folder"));
    EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "k", "v", winName_));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    fs::permissions(file_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(WritePrivateProfileStringA("Section", "Key1", "x", winName_));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(Get("Section", "Key1"), "value with blanks");
    fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write);

    {
        plat::FileLock other(file_);  // another writer that does not let go
        ASSERT_TRUE(other.Held());
        plat::test::SetProfileLockTimeout(50);
        EXPECT_FALSE(WritePrivateProfileStringA("Section", "Key1", "x", winName_));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        EXPECT_EQ(Get("Section", "Key1"), "value with blanks");  // readers still see the stored file
    }
    EXPECT_EQ(Text(), kFixture);
    EXPECT_TRUE(WritePrivateProfileStringA("Section", "Key1", "x", winName_));
}

TEST_F(Profile, SeveralKeysAreOneWriteOfTheFile) {
    // As the single-key writes in order, including a key set twice and a deletion.
    const plat::ProfileKeyA keys[] = {{"SECTION", "key1", "first"}, {"Fresh", "k", "1"}, {"Section", "NoNum", nullptr},
                                      {"section", "KEY1", "new"},  {"spaced", nullptr, nullptr}};
    ASSERT_TRUE(plat::WritePrivateProfileKeysA(keys, winName_));
    std::string expected = kFixture;
    auto replace = [&](const std::string& from, const std::string& to) {
        size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    replace("Key1 =  value with blanks   \r\n", "Key1=new\r\n");
    replace("NoNum=abc\r\n", "");
    replace("  [ Spaced ]  \r\nk=v\r\n", "");
    expected += "[Fresh]\r\nk=1\r\n";
    EXPECT_EQ(Text(), expected);

    // Nothing changed: the file is not replaced.
    struct stat st{};
    ASSERT_EQ(::stat(file_.c_str(), &st), 0);
    const plat::ProfileKeyA same[] = {{"Section", "Key1", "new"}, {"Fresh", "k", "1"}};
    ASSERT_TRUE(plat::WritePrivateProfileKeysA(same, winName_));
    struct stat after{};
    ASSERT_EQ(::stat(file_.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, st.st_ino);

    // A null section anywhere, or a file that may not be written: nothing is changed.
    const plat::ProfileKeyA bad[] = {{"Section", "Key1", "lost"}, {nullptr, "k", "v"}};
    EXPECT_FALSE(plat::WritePrivateProfileKeysA(bad, winName_));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    fs::permissions(file_, fs::perms::owner_read);
    EXPECT_FALSE(plat::WritePrivateProfileKeysA(same, winName_));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Text(), expected);
}

TEST_F(Profile, WideCallsReadBothEncodingsAndNeverLoseCharacters) {
    // An 8-bit file read through the wide calls.
    WCHAR buf[64];
    DWORD n = GetPrivateProfileStringW(u"中文", u"中文", u"", buf, 64, u"c:\\temp\\app.ini");
    EXPECT_EQ(std::u16string(buf, n), u"中文abc");
    EXPECT_EQ(GetPrivateProfileIntW(u"Section", u"Number", 5, u"c:\\temp\\app.ini"), static_cast<UINT>(-42));

    // A file made by a wide write is UTF-16, so texts outside the code page survive.
    const std::u16string text = u"Тест \U0001F600 中";
    ASSERT_TRUE(WritePrivateProfileStringW(u"Item1", u"Name", text.c_str(), u"xyzwm.ini"));
    ASSERT_TRUE(WritePrivateProfileStringW(u"Watermarks", u"NumberOfItems", u"2", u"xyzwm.ini"));
    auto bytes = plat::ReadWholeFile(root.c() / "windows" / "xyzwm.ini").value_or("");
    ASSERT_TRUE(bytes.starts_with("\xFF\xFE"));
    n = GetPrivateProfileStringW(u"item1", u"NAME", u"", buf, 64, u"xyzwm.ini");
    EXPECT_EQ(std::u16string(buf, n), text);
    EXPECT_EQ(GetPrivateProfileIntW(u"Watermarks", u"NumberOfItems", 0, u"xyzwm.ini"), 2u);
    // A surrogate pair is never cut: "Тест " is 5 units, the pair would be 6 and 7.
    n = GetPrivateProfileStringW(u"Item1", u"Name", u"", buf, 7, u"xyzwm.ini");
    EXPECT_EQ(std::u16string(buf, n), u"Тест ");
    // The narrow calls read it too, in the code page.
    char narrow[64];
    DWORD m = GetPrivateProfileStringA("Watermarks", "NumberOfItems", "", narrow, sizeof narrow, "xyzwm.ini");
    EXPECT_EQ(std::string(narrow, m), "2");

    // A wide write to an 8-bit file keeps it 8-bit.
    ASSERT_TRUE(WritePrivateProfileStringW(u"Section", u"Wide", u"中", u"c:\\temp\\app.ini"));
    EXPECT_EQ(Get("Section", "Wide"), "\xA4\xA4");
    EXPECT_FALSE(Text().starts_with("\xFF\xFE"));
}

}  // namespace

namespace {

// Reads keep what they parsed for the reads that follow; a file changed in
// place (same size, same second) or read under another code page is parsed
// again.
TEST_F(Profile, ReadsSeeEveryChangeOfTheFileAndTheCodePage) {
    const std::string file = (root.c() / "temp" / "same.ini").string();
    auto put = [&](const std::string& text) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
    };
    auto get = [&](const char* key) {
        char buf[32];
        const DWORD n = GetPrivateProfileStringA("S", key, "-", buf, sizeof buf, "c:\\temp\\same.ini");
        return std::string(buf, n);
    };
    put("[S]\r\nk=aaaa\r\n");
    EXPECT_EQ(get("k"), "aaaa");
    EXPECT_EQ(get("K"), "aaaa");
    put("[S]\r\nk=bbbb\r\n");
    EXPECT_EQ(get("k"), "bbbb");
    put("[S]\r\nj=bbbb\r\n");
    EXPECT_EQ(get("k"), "-");
    EXPECT_EQ(get("j"), "bbbb");

    // In Big5 the 'a' after a lead byte is part of its character and never
    // folds; in code page 1252 it is a letter of its own.
    put("[S]\r\n\xA4" "a=1\r\n");
    ASSERT_TRUE(plat::SetRootSetting("codepage", "950"));
    EXPECT_EQ(get("\xA4" "A"), "-");
    ASSERT_TRUE(plat::SetRootSetting("codepage", "1252"));
    EXPECT_EQ(get("\xA4" "A"), "1");
    ASSERT_TRUE(plat::SetRootSetting("codepage", "950"));
    EXPECT_EQ(get("\xA4" "A"), "-");
    EXPECT_EQ(get("\xA4" "a"), "1");
}

}  // namespace
