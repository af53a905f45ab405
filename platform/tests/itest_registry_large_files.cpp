// Registry files at the edges of size and depth, as this process and a
// second one see them: a key 200,000 levels deep, one key with 100,000
// values, a line cut off at the end, and keys at Windows' limits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "child_process.h"
#include "core/stored_write.h"
#include "host/host_files.h"
#include "temp_root.h"
#include "win/registry.h"
#include "win/root.h"

namespace {

namespace fs = std::filesystem;

// Puts registry files of extreme size, depth or damage on disk and checks what the registry calls
// make of them, in this process and in a forked one, and what the file holds afterwards. For
// damaged files InBothProcesses runs CheckDamaged twice and ExpectReportedOnce looks at the
// standard error of both runs; the other tests write in one process and read in the other. Checks
// return 0 or the number of the failed step. The file text is handled through AtomicWriteFile and
// FileText, past the registry calls, so the expected bytes are independent of them.
fs::path RegistryFile() { return plat::Root() / "registry.reg"; }

std::string FileText() { return plat::ReadWholeFile(RegistryFile()).value_or(""); }

std::optional<std::string> QueryString(HKEY root, const std::string& key, const char* name) {
    plat::ScopedKey k;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &k.handle) != ERROR_SUCCESS) return std::nullopt;
    char buf[64] = {};
    // Leaves the last byte of the zeroed buffer untouched, so the text ends even if the stored
    // data has no terminating zero.
    DWORD size = sizeof buf - 1;
    if (RegQueryValueExA(k.handle, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::string(buf);
}

std::optional<DWORD> QueryDword(HKEY key, const char* name) {
    DWORD v = 0, size = sizeof v;
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size) != ERROR_SUCCESS)
        return std::nullopt;
    return v;
}

LONG SetDword(HKEY key, const char* name, DWORD v) {
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
}

LONG CreateKey(HKEY root, const std::string& name, plat::ScopedKey& k) {
    return RegCreateKeyExA(root, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k.handle, nullptr);
}

// Moves on by one character after a match, so overlapping matches count: "aa" is found twice in
// "aaa". Expects a non-empty `what`.
size_t Count(std::string_view text, std::string_view what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// What `check` gives in a forked child, whose standard error goes to a file,
// and then in this process; the child runs first, so that it reads the file
// afresh rather than through what this process has already parsed.
struct Outcome {
    int child = -1;
    std::string childErr;
    int self = -1;
    std::string selfErr;
};

// `check` runs twice on the same file, so it must leave the file as it found it; CheckDamaged
// does, because it counts on each write being refused.
Outcome InBothProcesses(const std::function<int()>& check) {
    const fs::path errFile = plat::Root() / "child.err";
    Outcome o;
    {
        mfptest::ForkedChild child([&] {
            int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) return 90;
            return check();
        });
        // The child has to end before its error file is read, or the text could be incomplete.
        o.child = child.Wait(120000);
    }
    o.childErr = plat::ReadWholeFile(errFile).value_or("");
    testing::internal::CaptureStderr();
    o.self = check();
    o.selfErr = testing::internal::GetCapturedStderr();
    return o;
}

// A damaged file reads as its well-formed keys, refuses every write and stays
// as it was.
int CheckDamaged(const std::string& text) {
    if (QueryString(HKEY_LOCAL_MACHINE, "Software\\Good", "v") != "1") return 2;
    if (QueryString(HKEY_LOCAL_MACHINE, "Software\\After", "w") != "2") return 3;
    plat::ScopedKey created;
    if (CreateKey(HKEY_LOCAL_MACHINE, "Software\\New", created) != ERROR_BADDB) return 4;
    plat::ScopedKey good;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Good", 0, KEY_ALL_ACCESS, &good.handle) != ERROR_SUCCESS)
        return 5;
    if (SetDword(good.handle, "v", 9) != ERROR_BADDB) return 6;
    if (RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\After") != ERROR_BADDB) return 7;
    if (FileText() != text) return 8;
    return 0;
}

void ExpectReportedOnce(const std::string& err, size_t line) {
    EXPECT_EQ(Count(err, "registry:"), 1u) << err;
    EXPECT_NE(err.find(RegistryFile().string() + ": line " + std::to_string(line) + ":"), std::string::npos) << err;
}

// CheckDamaged looks for exactly these keys and values, so both have to change together.
const std::string kGood = "[HKEY_LOCAL_MACHINE\\Software\\Good]\r\n\"v\"=\"1\"\r\n";  // lines 3 and 4
const std::string kAfter = "[HKEY_LOCAL_MACHINE\\Software\\After]\r\n\"w\"=\"2\"\r\n";

TEST(RegistryLargeFiles, KeyTwoHundredThousandLevelsDeepIsDamageNotACrash) {
    mfptest::TempRoot root;
    std::string deep = "[HKEY_LOCAL_MACHINE";
    for (int i = 0; i < 200000; ++i) deep += "\\a";
    deep += "]\r\n\"deep\"=\"x\"\r\n";
    const std::string text = "REGEDIT4\r\n\r\n" + kGood + deep + kAfter;
    ASSERT_TRUE(plat::AtomicWriteFile(RegistryFile(), text));

    Outcome o = InBothProcesses([&] {
        if (int rc = CheckDamaged(text); rc != 0) return rc;
        plat::ScopedKey a;
        // The deep line starts with this key, so finding it would mean the line was taken in part.
        // 10 is clear of CheckDamaged's codes 2 to 8.
        return RegOpenKeyExA(HKEY_LOCAL_MACHINE, "a", 0, KEY_READ, &a.handle) == ERROR_FILE_NOT_FOUND ? 0 : 10;
    });
    EXPECT_EQ(o.child, 0);
    EXPECT_EQ(o.self, 0);
    ExpectReportedOnce(o.childErr, 5);
    ExpectReportedOnce(o.selfErr, 5);

    // With the line removed by hand, writes work again.
    ASSERT_TRUE(plat::AtomicWriteFile(RegistryFile(), "REGEDIT4\r\n\r\n" + kGood + kAfter));
    plat::ScopedKey k;
    // This process has already read the damaged file, so success means it noticed the replacement.
    ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, "Software\\New", k), ERROR_SUCCESS);
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, "Software\\After", "w"), "2");
}

TEST(RegistryLargeFiles, CreateKeepsToWindowsLimits) {
    mfptest::TempRoot root;
    std::string at512 = "Software";
    // Software is level 1 and the loop adds 511, which makes 512, the deepest key allowed.
    for (int i = 1; i < 512; ++i) at512 += "\\k";
    {
        plat::ScopedKey k;
        ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, at512, k), ERROR_SUCCESS);
        ASSERT_EQ(SetDword(k.handle, "depth", 512), ERROR_SUCCESS);
    }
    const std::string before = FileText();

    std::string deeper = at512 + "\\k";
    std::string far = "Software";
    for (int i = 1; i < 200000; ++i) far += "\\k";
    const std::string big5 = "\xA4\x40";  // one double-byte character
    std::string big5Name255, big5Name256;
    // 255 characters take 510 bytes and are accepted below, so the limit on a name counts
    // characters, not bytes.
    for (int i = 0; i < 255; ++i) big5Name255 += big5;
    big5Name256 = big5Name255 + big5;
    // .x and 509 more levels make 510; Software\Classes adds two and reaches 512, so one further
    // level is refused.
    std::string classes510 = ".x";
    for (int i = 1; i < 510; ++i) classes510 += "\\k";
    // The refused cases come first: each compares the file with `before`, and a successful create
    // would change it.
    struct Case {
        HKEY root;
        std::string name;
        LONG expected;
    } cases[] = {
        {HKEY_LOCAL_MACHINE, deeper, ERROR_INVALID_PARAMETER},
        {HKEY_LOCAL_MACHINE, far, ERROR_INVALID_PARAMETER},
        {HKEY_LOCAL_MACHINE, "Software\\" + std::string(256, 'n'), ERROR_INVALID_PARAMETER},
        {HKEY_LOCAL_MACHINE, "Software\\" + big5Name256, ERROR_INVALID_PARAMETER},
        {HKEY_CLASSES_ROOT, classes510 + "\\k", ERROR_INVALID_PARAMETER},  // Software\Classes counts
        {HKEY_LOCAL_MACHINE, "Software\\" + std::string(255, 'n'), ERROR_SUCCESS},
        {HKEY_LOCAL_MACHINE, "Software\\" + big5Name255, ERROR_SUCCESS},
        {HKEY_CLASSES_ROOT, classes510, ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        plat::ScopedKey k;
        EXPECT_EQ(CreateKey(c.root, c.name, k), c.expected) << c.name.size();
        if (c.expected != ERROR_SUCCESS) {
            EXPECT_EQ(FileText(), before) << c.name.size();
        }
    }
    // Below an open key, the levels above it count too.
    {
        plat::ScopedKey base, k;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, at512.c_str(), 0, KEY_ALL_ACCESS, &base.handle), ERROR_SUCCESS);
        // The name has one level, but base is at 512, so the new key would be level 513.
        EXPECT_EQ(CreateKey(base.handle, "k", k), ERROR_INVALID_PARAMETER);
    }

    // Another process reads the deepest key from the file and writes to it.
    mfptest::ForkedChild child([&] {
        plat::ScopedKey k;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, at512.c_str(), 0, KEY_ALL_ACCESS, &k.handle) != ERROR_SUCCESS) return 2;
        if (QueryDword(k.handle, "depth") != 512u) return 3;
        return SetDword(k.handle, "child", 1) == ERROR_SUCCESS ? 0 : 4;
    });
    ASSERT_EQ(child.Wait(60000), 0);
    plat::ScopedKey k;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, at512.c_str(), 0, KEY_READ, &k.handle), ERROR_SUCCESS);
    EXPECT_EQ(QueryDword(k.handle, "child"), 1u);
}

TEST(RegistryLargeFiles, OneKeyWithAHundredThousandValues) {
    mfptest::TempRoot root;
    constexpr DWORD kValues = 100000;
    std::string text = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Many]\r\n";
    auto name = [](DWORD i) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "Value%06u", static_cast<unsigned>(i));
        return std::string(buf);
    };
    for (DWORD i = 0; i < kValues; ++i) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "=dword:%08x\r\n", static_cast<unsigned>(i));
        text += '"';
        text += name(i);
        text += '"';
        text += buf;
    }
    ASSERT_TRUE(plat::AtomicWriteFile(RegistryFile(), text));

    // The second process reads without regard to case, changes one value in
    // the middle and adds one.
    mfptest::ForkedChild child([] {
        plat::ScopedKey k;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\many", 0, KEY_ALL_ACCESS, &k.handle) != ERROR_SUCCESS)
            return 2;
        if (QueryDword(k.handle, "value000000") != 0u || QueryDword(k.handle, "VALUE050000") != 50000u ||
            QueryDword(k.handle, "Value099999") != 99999u)
            return 3;
        // Other capitals than in the file: the stored value must be replaced, not joined by a
        // second one.
        if (SetDword(k.handle, "vALUE050000", 7) != ERROR_SUCCESS) return 4;
        return SetDword(k.handle, "Extra", 8) == ERROR_SUCCESS ? 0 : 5;
    });
    ASSERT_EQ(child.Wait(120000), 0);

    plat::ScopedKey k;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Many", 0, KEY_ALL_ACCESS, &k.handle), ERROR_SUCCESS);
    EXPECT_EQ(QueryDword(k.handle, "value050000"), 7u);
    EXPECT_EQ(QueryDword(k.handle, "EXTRA"), 8u);
    EXPECT_EQ(QueryDword(k.handle, "value099998"), 99998u);
    // A write from this process after the child's must keep the child's two changes, which the
    // file check below confirms.
    ASSERT_EQ(SetDword(k.handle, "value000001", 11), ERROR_SUCCESS);

    // The file keeps every value once, in the order first stored, with its
    // first spelling; the added one comes last.
    const std::string out = FileText();
    size_t at = 0;
    for (DWORD i = 0; i < kValues; ++i) {
        std::string quoted = "\"";
        quoted += name(i);
        quoted += "\"=";
        // Searching from the end of the last match makes a value out of order fail.
        size_t next = out.find(quoted, at);
        ASSERT_NE(next, std::string::npos) << name(i);
        at = next + quoted.size();
    }
    // `at` is just behind the last name's equals sign. 99999 is 0001869f, so 16 characters of data
    // and line end remain and Extra must follow directly.
    EXPECT_EQ(out.find("\"Extra\"=dword:00000008", at), at + std::string("dword:0001869f\r\n").size()) << at;
    EXPECT_EQ(Count(out, "=dword:"), kValues + 1);
    EXPECT_NE(out.find("\"Value050000\"=dword:00000007"), std::string::npos);
    EXPECT_NE(out.find("\"Value000001\"=dword:0000000b"), std::string::npos);
}

TEST(RegistryLargeFiles, LineCutOffAtTheEnd) {
    mfptest::TempRoot root;
    // Line 7 ends the file half way through its text.
    const std::string text = "REGEDIT4\r\n\r\n" + kGood + kAfter + "\"cut\"=\"half a te";
    ASSERT_TRUE(plat::AtomicWriteFile(RegistryFile(), text));
    Outcome o = InBothProcesses([&] {
        if (int rc = CheckDamaged(text); rc != 0) return rc;
        // The cut line belongs to After, the last key opened: After and its w survive, the half
        // value does not.
        return QueryString(HKEY_LOCAL_MACHINE, "Software\\After", "cut") == std::nullopt ? 0 : 10;
    });
    EXPECT_EQ(o.child, 0);
    EXPECT_EQ(o.self, 0);
    ExpectReportedOnce(o.childErr, 7);
    ExpectReportedOnce(o.selfErr, 7);
}

}  // namespace
