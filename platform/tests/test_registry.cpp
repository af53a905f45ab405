/*
 * Exercises the Reg calls against a registry kept in one text file, registry.reg, under a
 * temporary root, with read-only marks in a second file, registry.readonly. Tests either write
 * through the calls and look at the file's text, or replace a file directly and look through the
 * calls, which plays the part of another process. The fixture records the handles it opens and
 * closes them after the test. Error codes are compared exactly, since refused access, a deleted
 * key and a damaged file must stay distinguishable to callers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "core/stored_write.h"
#include "host/host_files.h"
#include "temp_root.h"
#include "win/codepage.h"
#include "win/registry.h"
#include "win/root.h"

namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test, so each has its own root and its own list of
// handles.
class Registry : public ::testing::Test {
protected:
    void TearDown() override {
        // Results are not checked here, because Create records its handle even when the call
        // failed, and the list may then hold a null one.
        for (HKEY k : opened_) RegCloseKey(k);
    }

    // Makes the key with any missing parents, or opens it if it exists. It uses EXPECT because an
    // ASSERT can only return from a function without a result; a failure is therefore reported and
    // the test goes on.
    HKEY Create(HKEY root, const char* name, REGSAM access = KEY_ALL_ACCESS, DWORD* disposition = nullptr) {
        HKEY k = nullptr;
        EXPECT_EQ(RegCreateKeyExA(root, name, 0, nullptr, 0, access, nullptr, &k, disposition), ERROR_SUCCESS) << name;
        opened_.push_back(k);
        return k;
    }
    // Hands the code back unchecked so that tests can expect failures, and records the handle for
    // closing only after success.
    LONG Open(HKEY root, const char* name, REGSAM access, HKEY& k) {
        LONG rc = RegOpenKeyExA(root, name, 0, access, &k);
        if (rc == ERROR_SUCCESS) opened_.push_back(k);
        return rc;
    }
    // The size includes the terminating NUL, as is usual for REG_SZ: "old" is stored as 4 bytes.
    static LONG SetString(HKEY k, const char* name, const std::string& text) {
        return RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>(text.size() + 1));
    }
    static std::string QueryString(HKEY k, const char* name) {
        char buf[512] = {};
        // One byte of the zeroed buffer is held back, so the text ends in a NUL even if the stored
        // value has none.
        DWORD size = sizeof buf - 1;
        if (RegQueryValueExA(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS)
            return "<error>";
        return buf;
    }
    // Reads the file afresh at each call. An absent or unreadable file gives an empty text.
    std::string FileText() const { return plat::ReadWholeFile(root.path() / "registry.reg").value_or(""); }

    mfptest::TempRoot root;
    std::vector<HKEY> opened_;
};

TEST_F(Registry, MissingKeyAndMissingValueAreDistinctAnswers) {
    HKEY k = nullptr;
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "Software\\Mirebank\\TWAIN", KEY_READ, k), ERROR_FILE_NOT_FOUND);
    // A failed open must leave the caller's handle null.
    EXPECT_EQ(k, nullptr);

    Create(HKEY_LOCAL_MACHINE, "Software\\Mirebank\\TWAIN");
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "Software\\Mirebank\\TWAIN", KEY_READ, k), ERROR_SUCCESS);
    DWORD size = 0;
    // The missing key and the missing value share one code; what tells them apart is which call
    // returns it, the open or the query. A null buffer with a size asks only for the length.
    EXPECT_EQ(RegQueryValueExA(k, "SAVEPATH", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // A null name and an empty one both mean the default value, which does not come into being
    // with its key.
    EXPECT_EQ(RegQueryValueExA(k, nullptr, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);  // default value
    EXPECT_EQ(RegQueryValueExA(k, "", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, CreateReportsDispositionAndNamesIgnoreCase) {
    DWORD disposition = 0;
    HKEY k = Create(HKEY_LOCAL_MACHINE, "Software\\TQ8XXX\\Scan", KEY_ALL_ACCESS, &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    ASSERT_EQ(SetString(k, "AP FileName", "c:\\x.exe"), ERROR_SUCCESS);

    // Creating an existing key opens it, here under another spelling, and the value set through
    // the first handle is visible through the second.
    HKEY again = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\tq8xxx\\SCAN", KEY_ALL_ACCESS, &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(QueryString(again, "ap filename"), "c:\\x.exe");

    // The spelling of the first creation stays.
    HKEY software = nullptr;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "software", KEY_READ, software), ERROR_SUCCESS);
    char name[64];
    // Goes in as the size of the buffer and comes out as the length without the NUL, 6 for TQ8XXX.
    DWORD len = sizeof name;
    // Index 0 is TQ8XXX because it is the only child so far. Creating .tif below adds Classes
    // beside it.
    ASSERT_EQ(RegEnumKeyExA(software, 0, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "TQ8XXX");
    EXPECT_EQ(len, 6u);

    // HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\Software\Classes; HKEY_CURRENT_USER is a hive of its own.
    Create(HKEY_CLASSES_ROOT, ".tif");
    HKEY viaMachine = nullptr;
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "Software\\Classes\\.TIF", KEY_READ, viaMachine), ERROR_SUCCESS);
    HKEY user = nullptr;
    EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\TQ8XXX", KEY_READ, user), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, QueryGivesSizesAndMoreData) {
    HKEY k = Create(HKEY_LOCAL_MACHINE, "Software\\Mirebank\\TWAIN");
    ASSERT_EQ(SetString(k, "SAVEPATH", "c:\\temp\\"), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueExA(k, "SAVEPATH", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 9u);  // the NUL counts

    // Four bytes are offered and nine are needed, so the call fails and raises size from 4 to 9.
    // The caller can then allocate that much and ask again.
    char small[4] = {'x', 'x', 'x', 'x'};
    size = sizeof small;
    EXPECT_EQ(RegQueryValueExA(k, "SAVEPATH", nullptr, &type, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 9u);
    // A buffer of exactly the needed size must do, with no spare byte asked for.
    char exact[9];
    size = sizeof exact;
    ASSERT_EQ(RegQueryValueExA(k, "SAVEPATH", nullptr, nullptr, reinterpret_cast<BYTE*>(exact), &size), ERROR_SUCCESS);
    EXPECT_STREQ(exact, "c:\\temp\\");

    // A string written without its NUL comes back as written, terminated when there is room.
    ASSERT_EQ(RegSetValueExA(k, "TESTNTFS", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>("OK"), 2), ERROR_SUCCESS);
    char buf[8];
    // Filled with x so that a NUL after OK can only come from the query. The size still says 2,
    // because the added NUL is not part of the value.
    std::memset(buf, 'x', sizeof buf);
    size = sizeof buf;
    ASSERT_EQ(RegQueryValueExA(k, "TESTNTFS", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_EXPAND_SZ);
    EXPECT_EQ(size, 2u);
    EXPECT_STREQ(buf, "OK");

    DWORD number = 0x1234ABCD;
    ASSERT_EQ(RegSetValueExA(k, "BATCHSCAN", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), ERROR_SUCCESS);
    DWORD back = 0;
    size = sizeof back;
    ASSERT_EQ(RegQueryValueExA(k, "batchscan", nullptr, &type, reinterpret_cast<BYTE*>(&back), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(back, number);

    // Overwriting keeps one value; type-only and existence queries need no buffer.
    ASSERT_EQ(SetString(k, "SAVEPATH", "d:\\"), ERROR_SUCCESS);
    EXPECT_EQ(QueryString(k, "SAVEPATH"), "d:\\");
    EXPECT_EQ(RegQueryValueExA(k, "SAVEPATH", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    // With both pointers null the call is a plain existence check. A buffer without a size is
    // refused, since nothing says how much fits in it.
    EXPECT_EQ(RegQueryValueExA(k, "SAVEPATH", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), nullptr),
              ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, EveryTypeAndBig5NameSurvivesTheFile) {
    const std::string xu = "\xB3\x5C";  // 許: its second byte is '\'
    // The outer key's name ends in the byte of a backslash and the inner one ends in ']', the
    // character that closes a key line in the file. Both the path splitter and the file parser
    // have to go by characters, not by bytes.
    const std::string keyName = "Software\\" + xu + "\\" + xu + "]";
    HKEY k = Create(HKEY_LOCAL_MACHINE, keyName.c_str());
    // The data is raw bytes and need not suit its type: a string without a NUL, an empty string of
    // no bytes at all, a dword of one byte. Type and bytes must come back exactly even so, and the
    // line break inside a string must not end its line in the file.
    struct Case {
        std::string name;
        DWORD type;
        std::string data;
    } cases[] = {
        {"text", REG_SZ, "say \"hi\" c:\\" + xu + std::string(1, '\0')},
        {xu + "\"name\"", REG_SZ, std::string("x\0", 2)},
        {"", REG_SZ, std::string("default\0", 8)},
        {"no nul", REG_SZ, "abc"},
        {"two lines", REG_SZ, std::string("a\r\nb\0", 5)},
        {"empty", REG_SZ, ""},
        {"expand", REG_EXPAND_SZ, std::string("%TEMP%\\x\0", 10)},
        {"multi", REG_MULTI_SZ, std::string("a\0bc\0\0", 6)},
        {"dword", REG_DWORD, std::string("\x01\x02\x03\x04", 4)},
        {"short dword", REG_DWORD, "\x01"},
        {"binary", REG_BINARY, std::string("\x00\xFF\x10", 3)},
        {"qword", REG_QWORD, std::string(8, '\x7F')},
    };
    for (const auto& c : cases)
        ASSERT_EQ(RegSetValueExA(k, c.name.c_str(), 0, c.type, reinterpret_cast<const BYTE*>(c.data.data()),
                                 static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS)
            << c.name;
    const std::string text = FileText();
    EXPECT_TRUE(text.starts_with("REGEDIT4\r\n")) << text;
    // The bytes 01 02 03 04 are a little-endian number, so the text form is 04030201.
    EXPECT_NE(text.find("\"dword\"=dword:04030201"), std::string::npos) << text;
    EXPECT_NE(text.find("\"binary\"=hex:00,ff,10"), std::string::npos) << text;
    EXPECT_NE(text.find("@=\"default\""), std::string::npos) << text;

    // Another process sees the file afresh: here, the same content written anew.
    ASSERT_TRUE(plat::AtomicWriteFile(root.path() / "registry.reg", text + "\r\n"));
    HKEY again = nullptr;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, keyName.c_str(), KEY_READ, again), ERROR_SUCCESS);
    for (const auto& c : cases) {
        char buf[64];
        DWORD size = sizeof buf, type = 0;
        ASSERT_EQ(RegQueryValueExA(again, c.name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf), &size),
                  ERROR_SUCCESS)
            << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        // Built with the returned size, so a NUL that was added or lost on the way through the
        // file would show as a difference.
        EXPECT_EQ(std::string(buf, size), c.data) << c.name;
    }
    // The inner key is listed from its parent, to show that the name with ']' was read back as one
    // child.
    HKEY parent = nullptr;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, ("Software\\" + xu).c_str(), KEY_READ, parent), ERROR_SUCCESS);
    char name[16];
    DWORD len = sizeof name;
    ASSERT_EQ(RegEnumKeyExA(parent, 0, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::string(name, len), xu + "]");
}

TEST_F(Registry, ChangesByOthersAreSeenAtOnce) {
    HKEY k = Create(HKEY_LOCAL_MACHINE, "Software\\Mirebank\\TWAIN");
    ASSERT_EQ(SetString(k, "DLLPATH", "old"), ERROR_SUCCESS);
    EXPECT_EQ(QueryString(k, "DLLPATH"), "old");
    std::string text = FileText();
    // Five characters, quotes included, give way to five, so the size of the file does not betray
    // the change.
    text.replace(text.find("\"old\""), 5, "\"new\"");
    ASSERT_TRUE(plat::AtomicWriteFile(root.path() / "registry.reg", text));
    // The handle was opened before the change and must still see the new text.
    EXPECT_EQ(QueryString(k, "DLLPATH"), "new");
}

TEST_F(Registry, HandWrittenFileWithContinuationsCommentsAndDeletions) {
    // Lines take effect in order, so a later one can undo an earlier one: "Gone" is set and then
    // removed by =-, and key B is made and then removed by the minus inside its brackets. A
    // backslash at the end of a hex line joins the next line to it. Lines may end in a bare \n,
    // and hive names are read in any case.
    const char* text =
        "REGEDIT4\n"
        "; a comment\n"
        "\n"
        "[HKEY_LOCAL_MACHINE\\Software\\A]\n"
        "\"Bytes\"=hex:01,02,\\\n"
        "  03,04\n"
        "\"Gone\"=\"x\"\n"
        "\"Gone\"=-\n"
        "[HKEY_LOCAL_MACHINE\\Software\\B]\n"
        "[-HKEY_LOCAL_MACHINE\\Software\\B]\n"
        "[hkey_current_user\\Software\\C]\n"
        "@=\"c\"\n";
    ASSERT_TRUE(plat::AtomicWriteFile(root.path() / "registry.reg", text));
    HKEY a = nullptr, b = nullptr, c = nullptr;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "Software\\A", KEY_READ, a), ERROR_SUCCESS);
    BYTE bytes[8];
    DWORD size = sizeof bytes;
    ASSERT_EQ(RegQueryValueExA(a, "Bytes", nullptr, nullptr, bytes, &size), ERROR_SUCCESS);
    // Two bytes come from each of the joined lines, four in all.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), size), "\x01\x02\x03\x04");
    EXPECT_EQ(RegQueryValueExA(a, "Gone", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "Software\\B", KEY_READ, b), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\C", KEY_READ, c), ERROR_SUCCESS);
    // The @ line holds the key's default value, which is read with a null name.
    EXPECT_EQ(QueryString(c, nullptr), "c");
}

TEST_F(Registry, ValuesKeepTheirOrderAndAreFoundWithoutRegardToCase) {
    ASSERT_TRUE(plat::AtomicWriteFile(root.path() / "registry.reg",
                                      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Order]\n"
                                      "\"c\"=\"1\"\n\"A\"=\"2\"\n\"b\"=\"3\"\n\"a\"=-\n\"B\"=\"4\"\n\"d\"=\"5\"\n"));
    // What is left after loading is c=1, b=4, d=5. The line for "a" removed A, and "B" replaced
    // the value of b without moving it or changing its spelling.
    HKEY k = Create(HKEY_LOCAL_MACHINE, "software\\order");
    EXPECT_EQ(QueryString(k, "C"), "1");
    EXPECT_EQ(QueryString(k, "b"), "4");
    EXPECT_EQ(QueryString(k, "a"), "<error>");
    // A value set again keeps its place and first spelling; a new one comes last.
    ASSERT_EQ(SetString(k, "C", "7"), ERROR_SUCCESS);
    // A was deleted, so this counts as a new value: it goes to the end, not back to A's old place.
    ASSERT_EQ(SetString(k, "a", "6"), ERROR_SUCCESS);
    const std::string text = FileText();
    EXPECT_NE(text.find("\"c\"=\"7\"\r\n\"b\"=\"4\"\r\n\"d\"=\"5\"\r\n\"a\"=\"6\"\r\n"), std::string::npos) << text;
}

// Keys with many values find them through an index; deletions in the file
// must leave every other value findable and in its place.
TEST_F(Registry, ManyValuesWithDeletionsInBetween) {
    std::string text = "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Many]\n";
    // Seven zeros and a 1 make the eight digits of a dword, so v0 to v299 all hold 1.
    for (int i = 0; i < 300; ++i) text += "\"v" + std::to_string(i) + "\"=dword:" + std::string(7, '0') + "1\n";
    // Removes v0, v3, v6 and so on, 100 of the 300. The capital V makes each deletion find its
    // value without regard to case.
    for (int i = 0; i < 300; i += 3) text += "\"V" + std::to_string(i) + "\"=-\n";
    // v0 is set again after its deletion, so it now belongs behind v299.
    text += "\"v0\"=\"again\"\n";
    ASSERT_TRUE(plat::AtomicWriteFile(root.path() / "registry.reg", text));
    HKEY k = Create(HKEY_LOCAL_MACHINE, "Software\\Many");
    for (int i = 0; i < 300; ++i) {
        std::string name = "V";
        name += std::to_string(i);
        DWORD size = 0;
        // The || binds tighter than the ?:, so a value is expected if its number is no multiple of
        // 3, or is 0. V1 and V2 are found, V3 is not, and V0 is found because it was set again.
        const LONG expected = i % 3 != 0 || i == 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
        EXPECT_EQ(RegQueryValueExA(k, name.c_str(), nullptr, nullptr, nullptr, &size), expected) << name;
    }
    ASSERT_EQ(SetString(k, "v1", "changed"), ERROR_SUCCESS);
    const std::string out = FileText();
    // v1 keeps its place when changed, and v4 follows v2 directly because v3 is gone.
    const size_t v1 = out.find("\"v1\"=\"changed\"\r\n\"v2\"=dword:00000001\r\n\"v4\"=");
    EXPECT_NE(v1, std::string::npos) << out.substr(0, 200);
    EXPECT_NE(out.find("\"v299\"=dword:00000001\r\n\"v0\"=\"again\"\r\n"), std::string::npos);
}

// A damaged file reads as what can be read of it, is reported once on
// standard error with its first bad line, and is never overwritten.
TEST_F(Registry, DamagedFileReadsWhatItCanAndIsNeverOverwritten) {
    const std::string good = "[HKEY_LOCAL_MACHINE\\Software\\Good]\n\"v\"=\"1\"\n";
    // Software is the first level and the 512 added names bring it to 513, a depth the parser is
    // expected to refuse.
    const std::string deep = [] {
        std::string name = "HKEY_LOCAL_MACHINE\\Software";
        for (int i = 0; i < 512; ++i) name += "\\k";  // 513 levels below the hive
        return "[" + name + "]\n";
    }();
    struct Case {
        // A first line other than REGEDIT4 makes the whole file unreadable, even the good key
        // after it. The text that starts with a NUL byte needs its length of 11 given, or the
        // string would be empty.
        std::string text;
        size_t badLine;    // reported
        bool goodReadable;  // the well-formed key still reads
    } cases[] = {
        {"not a registry file\n" + good, 1, false},
        {std::string("\x00\x01\x02garbage\n", 11) + good, 1, false},
        {"REGEDIT4\n\"Value\"=\"outside any key\"\n" + good, 2, true},
        {"REGEDIT4\n" + good + "[HKEY_LOCAL_MACHINE\\Software\\A]\n\"x\"=hex:zz\n", 5, true},
        {"REGEDIT4\n" + good + "[HKEY_LOCAL_MACHINE\\Software\\A]\n\"x\"=\"unterminated\n", 5, true},
        {"REGEDIT4\n" + good + "[HKEY_LOCAL_MACHINE\\Software\\A]\n\"x\"=dword:123456789\n", 5, true},
        {"REGEDIT4\n[HKEY_SOMEWHERE\\Software\\A]\n\"x\"=\"y\"\n" + good, 2, true},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\A\n\"x\"=\"y\"\n" + good, 2, true},
        {"REGEDIT4\n" + good + "[HKEY_LOCAL_MACHINE\\Software\\" + std::string(256, 'n') + "]\n", 4, true},
        {"REGEDIT4\n" + good + deep + "\"x\"=\"y\"\n", 4, true},
        // Hex data whose continuation the file ends before.
        {"REGEDIT4\n" + good + "\"x\"=hex:01,02,\\\n", 4, true},
    };
    const fs::path file = root.path() / "registry.reg";
    for (const Case& c : cases) {
        ASSERT_TRUE(plat::AtomicWriteFile(file, c.text));
        const std::string what = c.text.substr(0, 120);
        // Capturing starts before the first call that reads the file, since that call may already
        // print the report.
        testing::internal::CaptureStderr();
        HKEY k = nullptr;
        EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "Software\\Good", KEY_READ, k) == ERROR_SUCCESS, c.goodReadable) << what;
        if (c.goodReadable) {
            EXPECT_EQ(QueryString(k, "v"), "1") << what;
        }
        HKEY a = nullptr;
        // Key A may exist, as its own line is sound in some of the cases, but its damaged value
        // must never be handed out, not even in part.
        if (Open(HKEY_LOCAL_MACHINE, "Software\\A", KEY_READ, a) == ERROR_SUCCESS) {
            EXPECT_EQ(QueryString(a, "x"), "<error>") << what;
        }
        EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                                  nullptr),
                  ERROR_BADDB)
            << what;
        // Writing straight to a predefined key is refused like any other write.
        EXPECT_EQ(SetString(HKEY_LOCAL_MACHINE, "x", "y"), ERROR_BADDB) << what;
        // The key is looked up before the write is refused, so a file that yields no keys answers
        // that Good is missing.
        EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Good"),
                  c.goodReadable ? ERROR_BADDB : ERROR_FILE_NOT_FOUND)
            << what;
        const std::string err = testing::internal::GetCapturedStderr();
        // The file must be unchanged byte for byte after the refused create, set and delete.
        EXPECT_TRUE(FileText() == c.text) << what;
        EXPECT_NE(err.find(file.string() + ": line " + std::to_string(c.badLine) + ":"), std::string::npos) << err;
        // The second search starts one character after the first hit, so it finds a further report
        // if any of the later calls printed one.
        EXPECT_EQ(err.find("registry:", err.find("registry:") + 1), std::string::npos) << "reported once: " << err;
    }

    // Mended, the file takes writes again.
    ASSERT_TRUE(plat::AtomicWriteFile(file, "REGEDIT4\n" + good));
    // A sound file must be read without any report, and the damage seen earlier must not go on
    // blocking writes.
    testing::internal::CaptureStderr();
    EXPECT_EQ(SetString(HKEY_LOCAL_MACHINE, "x", "y"), ERROR_SUCCESS);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(FileText().find("\"v\"=\"1\""), std::string::npos);
}

TEST_F(Registry, UnreadableFileIsNotReplaced) {
    HKEY k = Create(HKEY_LOCAL_MACHINE, "Software\\Keep");
    ASSERT_EQ(SetString(k, "v", "1"), ERROR_SUCCESS);
    const fs::path file = root.path() / "registry.reg";
    const std::string before = FileText();
    fs::permissions(file, fs::perms::none);
    // Some accounts, root among them, may read a file whatever its permission bits say. The
    // failure cannot be produced there, so the test is skipped.
    if (std::ifstream(file).good()) GTEST_SKIP() << "running with rights that read any file";
    // Treating an unreadable file as an empty registry would let this write replace all the stored
    // keys with a single value.
    EXPECT_EQ(SetString(k, "v", "2"), ERROR_BADDB);
    // The rights have to be back before FileText can read the file for the comparison.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(FileText(), before);
}

TEST_F(Registry, EnumerateAndDeleteLikeTheRemovalTool) {
    HKEY base = Create(HKEY_LOCAL_MACHINE, "Enum\\USBPRINT");
    // The second name also creates its parent, VID_1F3C&PID_2A57, so base gets four children and
    // one of them has a child of its own.
    for (const char* name : {"b_other", "VID_1F3C&PID_2A57\\1", "a_vid_1f3c&pid_2a57", "C"}) Create(base, name);
    // "VID_1F3C&PID_2A57" has a subkey: as on NT it cannot be deleted before it.
    EXPECT_EQ(RegDeleteKeyA(base, "VID_1F3C&PID_2A57"), ERROR_ACCESS_DENIED);
    ASSERT_EQ(RegDeleteKeyA(base, "VID_1F3C&PID_2A57\\1"), ERROR_SUCCESS);

    // Delete every match and look at the same index again.
    std::vector<std::string> kept;
    // Children are listed in order without regard to case. The a_vid key at index 0 is deleted and
    // b_other moves into its place, so the index must not advance after a delete. b_other and C
    // are kept, which brings the index to 2; the VID key is deleted there, and the next call at 2
    // reports the end.
    for (DWORD index = 0;;) {
        char name[64];
        DWORD len = sizeof name;
        LONG rc = RegEnumKeyExA(base, index, name, &len, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        // Folding gives capitals, so the lower-case a_vid_1f3c&pid_2a57 matches the pattern too.
        std::string upper = plat::FoldAnsiCase(name);
        if (upper.find("VID_1F3C&PID_2A57") != std::string::npos) {
            ASSERT_EQ(RegDeleteKeyA(base, name), ERROR_SUCCESS) << name;
        } else {
            kept.push_back(name);
            ++index;
        }
    }
    EXPECT_EQ(kept, (std::vector<std::string>{"b_other", "C"}));

    // The first child left is b_other, which needs 7 characters and a NUL.
    char tiny[3];
    DWORD len = sizeof tiny;
    EXPECT_EQ(RegEnumKeyExA(base, 0, tiny, &len, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    EXPECT_EQ(RegDeleteKeyA(base, "missing"), ERROR_FILE_NOT_FOUND);

    // A handle whose key was deleted answers ERROR_KEY_DELETED.
    HKEY c = nullptr;
    // Opened before the delete, so the handle outlives its key.
    ASSERT_EQ(Open(base, "c", KEY_ALL_ACCESS, c), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKeyA(base, "C"), ERROR_SUCCESS);
    EXPECT_EQ(SetString(c, "x", "y"), ERROR_KEY_DELETED);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(c, "x", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
}

// A walk by index lists the children as they are at each call: a delete
// and a create between two walks (which leave the number of children as it
// was) and one in the middle of a walk show in what follows.
TEST_F(Registry, ListingsByIndexFollowChangesBetweenAndDuringWalks) {
    HKEY base = Create(HKEY_LOCAL_MACHINE, "Software\\Walk");
    for (const char* name : {"A", "C", "E"}) Create(base, name);
    // Collects the names from the given index up to the end. Any error other than the end of the
    // list is reported and also stops the walk, so it cannot loop for ever.
    auto walk = [&](DWORD from = 0) {
        std::vector<std::string> names;
        for (DWORD index = from;; ++index) {
            char name[64];
            // Set again on every pass, because the call overwrites it with the length of the name.
            DWORD len = sizeof name;
            const LONG rc = RegEnumKeyExA(base, index, name, &len, nullptr, nullptr, nullptr, nullptr);
            if (rc != ERROR_SUCCESS) {
                EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
                break;
            }
            names.emplace_back(name, len);
        }
        return names;
    };
    EXPECT_EQ(walk(), (std::vector<std::string>{"A", "C", "E"}));
    // Three children before and three after: a listing kept from the first walk and checked only
    // by its count would still show A.
    ASSERT_EQ(RegDeleteKeyA(base, "A"), ERROR_SUCCESS);
    Create(base, "B");
    EXPECT_EQ(walk(), (std::vector<std::string>{"B", "C", "E"}));

    char name[64];
    DWORD len = sizeof name;
    ASSERT_EQ(RegEnumKeyExA(base, 0, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "B");
    Create(base, "a");
    // The new "a" sorts in front and pushes B from index 0 to 1, so a walk that had already read B
    // and goes on from 1 meets it a second time.
    EXPECT_EQ(walk(1), (std::vector<std::string>{"B", "C", "E"}));
    EXPECT_EQ(walk(), (std::vector<std::string>{"a", "B", "C", "E"}));
}

TEST_F(Registry, ReadOnlyKeyRefusesWritesButReads) {
    // Opened with full access while the key is still unmarked, to be tried again once the mark is
    // set.
    HKEY writable = Create(HKEY_LOCAL_MACHINE, "Software\\Mirebank\\TWAIN");
    ASSERT_EQ(SetString(writable, "SAVEPATH", "c:\\scans\\"), ERROR_SUCCESS);
    // The mark is set under another spelling than the key's own and must still apply to it.
    ASSERT_TRUE(plat::SetRegistryKeyReadOnly(HKEY_LOCAL_MACHINE, "software\\mirebank\\twain", true));
    // Taken after the mark is set, so the comparison further down covers only the refused calls.
    const std::string before = FileText();

    HKEY k = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Mirebank\\TWAIN", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &k, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "Software\\Mirebank\\TWAIN", KEY_WRITE, k), ERROR_ACCESS_DENIED);
    // Asking for read access does not help here: Sub does not exist, and making it would change
    // the marked key.
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Mirebank\\TWAIN\\Sub", 0, nullptr, 0, KEY_READ, nullptr,
                              &k, nullptr),
              ERROR_ACCESS_DENIED);
    // A handle opened before the change cannot write either.
    EXPECT_EQ(SetString(writable, "SAVEPATH", "x"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Mirebank\\TWAIN"), ERROR_ACCESS_DENIED);

    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "Software\\Mirebank\\TWAIN", KEY_READ, k), ERROR_SUCCESS);
    EXPECT_EQ(QueryString(k, "SAVEPATH"), "c:\\scans\\");
    EXPECT_EQ(SetString(k, "SAVEPATH", "x"), ERROR_ACCESS_DENIED);  // and read access never writes
    HKEY same = nullptr;
    // Creating an existing key with read access changes nothing, so it is allowed as an open.
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Mirebank\\TWAIN", 0, nullptr, 0, KEY_READ, nullptr, &same,
                              nullptr),
              ERROR_SUCCESS);
    // This handle did not go through Create or Open, so TearDown does not know of it.
    RegCloseKey(same);
    EXPECT_EQ(FileText(), before);

    // Keys beside it stay writable; lifting the mark restores writes.
    Create(HKEY_LOCAL_MACHINE, "Software\\Mirebank\\Other");
    ASSERT_TRUE(plat::SetRegistryKeyReadOnly(HKEY_LOCAL_MACHINE, "Software\\Mirebank\\TWAIN", false));
    // The old handle writes again: the mark is looked up at each write, and the rights given when
    // it was opened were never taken away.
    EXPECT_EQ(SetString(writable, "SAVEPATH", "x"), ERROR_SUCCESS);
}

// A mark covers the key and every key below it, by whole names: a name that
// only begins like the marked one, a key above it or in the other hive stays
// writable. In Big5 a name's second byte may be '\\': "\xB3\\x" is one name.
TEST_F(Registry, ReadOnlyMarkCoversTheKeyAndTheKeysBelowIt) {
    const std::string xu = "\xB3\x5C";  // 許: its second byte is '\'
    ASSERT_TRUE(plat::SetRegistryKeyReadOnly(HKEY_LOCAL_MACHINE, "Software\\Mirebank\\TWAIN", true));
    ASSERT_TRUE(plat::SetRegistryKeyReadOnly(HKEY_LOCAL_MACHINE, "Software\\" + xu, true));
    // Ends in a lone lead byte with no second byte after it, which makes a name of its own.
    ASSERT_TRUE(plat::SetRegistryKeyReadOnly(HKEY_LOCAL_MACHINE, "Software\\Lead\\\xB3", true));
    // Extra separators at the front, in the middle and at the end do not change which key is
    // meant. The last case shows the splitting: B3 takes the 5C after it as its second byte, so
    // the final name is the three bytes B3 5C x, which is neither the marked B3 nor a key below
    // it.
    struct Case {
        HKEY root;
        std::string name;
        bool readOnly;
    } const cases[] = {
        {HKEY_LOCAL_MACHINE, "Software\\Mirebank\\TWAIN", true},
        {HKEY_LOCAL_MACHINE, "software\\MIREBANK\\twain\\Sub\\Deeper", true},
        {HKEY_LOCAL_MACHINE, "\\Software\\\\Mirebank\\TWAIN\\", true},
        {HKEY_CLASSES_ROOT, "x", false},
        {HKEY_LOCAL_MACHINE, "Software\\Mirebank", false},
        {HKEY_LOCAL_MACHINE, "Software\\Mirebank\\TWAINX", false},
        {HKEY_LOCAL_MACHINE, "Software\\Mirebank\\TWAI", false},
        {HKEY_CURRENT_USER, "Software\\Mirebank\\TWAIN", false},
        {HKEY_LOCAL_MACHINE, "Software\\" + xu, true},
        {HKEY_LOCAL_MACHINE, "Software\\" + xu + "\\x", true},
        {HKEY_LOCAL_MACHINE, "Software\\\xB3", false},
        {HKEY_LOCAL_MACHINE, "Software\\Lead\\\xB3", true},
        {HKEY_LOCAL_MACHINE, "Software\\Lead\\\xB3\\x", false},  // one name, "\xB3\\x"
    };
    for (const Case& c : cases) {
        HKEY k = nullptr;
        const LONG rc = RegCreateKeyExA(c.root, c.name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
        if (rc == ERROR_SUCCESS) opened_.push_back(k);
        // Full access is asked for, so a marked key answers with a refusal whether it exists
        // already or would have to be made.
        EXPECT_EQ(rc == ERROR_ACCESS_DENIED, c.readOnly) << c.name << " rc " << rc;
    }
}

// Another process may mark or unmark keys at any time: each change of the
// list is seen by the next call, however it was written.
TEST_F(Registry, ReadOnlyListChangedByAnotherWriterIsSeenAtOnce) {
    HKEY k = Create(HKEY_LOCAL_MACHINE, "Software\\Mirebank\\TWAIN");
    const fs::path list = root.path() / "registry.readonly";
    ASSERT_TRUE(plat::SetRegistryKeyReadOnly(HKEY_LOCAL_MACHINE, "Software\\Mirebank\\TWAIN", true));
    // Kept as the exact text that marks this key, so that the steps below can write it without
    // going through the marking call.
    const std::string marked = plat::ReadWholeFile(list).value_or("");
    ASSERT_GT(marked.size(), 2u);
    // Unmarks the key again, so the first step starts from a writable one.
    ASSERT_TRUE(plat::SetRegistryKeyReadOnly(HKEY_LOCAL_MACHINE, "Software\\Mirebank\\TWAIN", false));
    std::string other = marked;  // another key's name of the same size
    // Swaps the next to last character for x, or for y if it is x already, so the text is sure to
    // differ while its size stays the same.
    other[other.size() - 2] = other[other.size() - 2] == 'x' ? 'y' : 'x';
    // Puts a different file in the list's place in one step. The temporary stream closes at the
    // end of its statement, so all the bytes are written before the rename.
    auto replace = [&](const std::string& text) {
        std::ofstream(root.path() / "readonly.new", std::ios::binary) << text;
        fs::rename(root.path() / "readonly.new", list);
    };
    // Keeps the same file and changes only its content, so a check that looks for a replaced file
    // would miss it.
    auto overwrite = [&](const std::string& text) { std::ofstream(list, std::ios::binary | std::ios::trunc) << text; };
    struct Step {
        const char* what;
        std::function<void()> change;
        LONG write;
    };
    // The order matters: each step starts from the state the one before it left, and the expected
    // answers alternate, so an answer kept from the last step is always wrong.
    const Step steps[] = {
        {"marked by a new file", [&] { replace(marked); }, ERROR_ACCESS_DENIED},
        {"rewritten in place, same size", [&] { overwrite(other); }, ERROR_SUCCESS},
        {"rewritten in place again", [&] { overwrite(marked); }, ERROR_ACCESS_DENIED},
        {"removed", [&] { fs::remove(list); }, ERROR_SUCCESS},
        {"marked again", [&] { replace(marked); }, ERROR_ACCESS_DENIED},
        {"emptied", [&] { replace(""); }, ERROR_SUCCESS},
    };
    for (const Step& step : steps) {
        // Rewrites within one clock tick keep the time: wait for the next.
        const auto before = fs::exists(list) ? fs::last_write_time(list) : fs::file_time_type::min();
        // The loop below writes the same content again until the time stamp moves on. It ends at
        // once if the step removed the list, or if there was none before, as the oldest possible
        // time then stands for it.
        step.change();
        while (fs::exists(list) && fs::last_write_time(list) == before) overwrite(plat::ReadWholeFile(list).value());
        EXPECT_EQ(SetString(k, "SAVEPATH", "x"), step.write) << step.what;
    }
}

TEST_F(Registry, HandleAndArgumentErrors) {
    HKEY bogus = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x4444));
    HKEY k = nullptr;
    EXPECT_EQ(RegCloseKey(bogus), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExA(bogus, "x", 0, KEY_READ, &k), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "x", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
    HKEY created = Create(HKEY_LOCAL_MACHINE, "Software\\X");
    EXPECT_EQ(RegCloseKey(created), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(created), ERROR_INVALID_HANDLE);
    // The only handle in the list is closed already, and TearDown must not close it again.
    opened_.clear();
    // Closing a predefined key succeeds and has no effect: it is used again right after.
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    // An empty name means the key of the handle itself, here a whole hive, which cannot be
    // deleted.
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);

    // Rights are those the handle was opened with.
    HKEY setOnly = nullptr;
    // The right to set values brings neither the right to read them nor the right to list subkeys,
    // so both calls below are refused although the key exists and v has just been written.
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "Software\\X", KEY_SET_VALUE, setOnly), ERROR_SUCCESS);
    EXPECT_EQ(SetString(setOnly, "v", "1"), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(setOnly, "v", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
    char name[8];
    DWORD len = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(setOnly, 0, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
}

}  // namespace
