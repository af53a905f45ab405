// The TWAIN values with their file fallback, the App Paths lookup and the
// start-up repair of "AP FileName".
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app_paths.h"
#include "driver_binding/twain_key.h"
#include "temp_root.h"
#include "twain_values.h"
#include "win/files.h"
#include "win/registry.h"

namespace {

using velto::TwainValues;

// The system version picks the entry: lookups for kXp read pbrush.exe and those for kWin2000 read
// kodakimg.exe.
constexpr const char* kPbrushKey = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\pbrush.exe";
constexpr const char* kKodakKey = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\kodakimg.exe";

// Creates the key if needed, and an empty name sets its default value. It asks for full access, so
// call it before the key is made read-only. A failed ASSERT leaves only this helper, and the
// calling test runs on.
void SetText(const char* subKey, const char* name, const std::string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The stored size of a REG_SZ value includes the terminating null, hence the + 1.
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

std::string Text(const char* subKey, const char* name) {
    return destinations::ReadRegistryText(HKEY_LOCAL_MACHINE, subKey, name).text;
}

// Binary mode keeps the \r\n line ends that the tests compare. A file that cannot be opened gives
// an empty string.
std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Goes through CreateFileA so that the Windows path is resolved as Windows file calls resolve it.
// CREATE_ALWAYS empties a file that already exists.
void Touch(const char* windowsPath) {
    HANDLE file = CreateFileA(windowsPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << windowsPath;
    CloseHandle(file);
}

const plat::SystemVersion kXp{5, 1, 2600, 2};
const plat::SystemVersion kWin2000{5, 0, 2195, 2};

TEST(TwainValues, WritableKeyKeepsValuesInTheRegistry) {
    mfptest::TempRoot root;
    TwainValues values;
    // The length 2 leaves out the terminating null, yet the text reads back whole below. The DSLOC
    // write in the next test passes 15 for 14 characters, null included, and reads back equally
    // well.
    EXPECT_EQ(values.WriteTwainValue("TESTNTFS", "OK", 2, velto::kTwainText), 1);
    const DWORD level = 3;
    EXPECT_EQ(values.WriteTwainValue("DEBUGLEVEL", &level, sizeof level, velto::kTwainNumber), 1);
    EXPECT_FALSE(values.TwainFileFallback());
    EXPECT_FALSE(std::filesystem::exists(root.c() / "temp" / "twain32.ini"));

    char text[16];
    EXPECT_EQ(values.ReadTwainValue("TESTNTFS", text, sizeof text, velto::kTwainText), 1);
    EXPECT_STREQ(text, "OK");
    DWORD number = 0;
    EXPECT_EQ(values.ReadTwainValue("DEBUGLEVEL", &number, sizeof number, velto::kTwainNumber), 1);
    EXPECT_EQ(number, 3u);
    // The buffer still holds "OK" from the read above, so the empty string shows that a failed
    // read clears it.
    EXPECT_EQ(values.ReadTwainValue("MISSING", text, sizeof text, velto::kTwainText), 0);
    EXPECT_STREQ(text, "");
}

TEST(TwainValues, ReadOnlyKeyWithoutSavePathUsesTheFile) {
    mfptest::TempRoot root;
    SetText(velto::kTwainKey, "DSLOC", "c:\\registry\\ds.ini");
    ASSERT_TRUE(plat::SetRegistryKeyReadOnly(HKEY_LOCAL_MACHINE, velto::kTwainKey, true));
    TwainValues values;
    // 0 means that the registry did not take the value, not that it was lost: after this refused
    // write the value stands in the file, below a SAVEPATH line.
    EXPECT_EQ(values.WriteTwainValue("TESTNTFS", "OK", 2, velto::kTwainText), 0);
    EXPECT_TRUE(values.TwainFileFallback());
    EXPECT_EQ(values.TwainFileName(), velto::kTwainFallbackFile);
    EXPECT_EQ(FileText(root.c() / "temp" / "twain32.ini"), "[TWAIN]\r\nSAVEPATH=c:\\temp\\\r\nTESTNTFS=OK\r\n");

    // The file's value replaces the registry's, also where the registry has one.
    char text[100];
    // The file has no DSLOC line yet, but the read returns 1 with an empty text, where a missing
    // registry value gives 0. In file mode a 1 therefore does not prove that the entry exists.
    EXPECT_EQ(values.ReadTwainValue("DSLOC", text, sizeof text, velto::kTwainText), 1);
    EXPECT_STREQ(text, "");
    const DWORD level = 2;
    EXPECT_EQ(values.WriteTwainValue("DSLOC", "c:\\file\\ds.ini", 15, velto::kTwainText), 0);
    EXPECT_EQ(values.WriteTwainValue("DEBUGLEVEL", &level, sizeof level, velto::kTwainNumber), 0);
    EXPECT_EQ(values.ReadTwainValue("DSLOC", text, sizeof text, velto::kTwainText), 1);
    EXPECT_STREQ(text, "c:\\file\\ds.ini");
    DWORD number = 0;
    // A number read from the file returns 0 even though it is delivered, so callers cannot take
    // this result for a failure.
    EXPECT_EQ(values.ReadTwainValue("DEBUGLEVEL", &number, sizeof number, velto::kTwainNumber), 0);
    EXPECT_EQ(number, 2u);
}

TEST(TwainValues, ReadOnlyKeyWithSavePathStoresNothing) {
    mfptest::TempRoot root;
    // A SAVEPATH already in the registry is what separates this case from the one before: the
    // fallback flag is still set, but the file name stays empty and the written value is kept
    // nowhere.
    SetText(velto::kTwainKey, "SAVEPATH", "d:\\scans\\");
    ASSERT_TRUE(plat::SetRegistryKeyReadOnly(HKEY_LOCAL_MACHINE, velto::kTwainKey, true));
    TwainValues values;
    EXPECT_EQ(values.WriteTwainValue("TESTNTFS", "OK", 2, velto::kTwainText), 0);
    EXPECT_TRUE(values.TwainFileFallback());
    EXPECT_EQ(values.TwainFileName(), "");
    EXPECT_FALSE(std::filesystem::exists(root.c() / "temp" / "twain32.ini"));
    char text[16];
    EXPECT_EQ(values.ReadTwainValue("TESTNTFS", text, sizeof text, velto::kTwainText), 0);
}

TEST(AppPaths, ReadsReadOnlyAndRefusesWhatDoesNotFit) {
    mfptest::TempRoot root;
    SetText(kPbrushKey, "", "%SystemRoot%\\System32\\mspaint.exe");
    // The path is 3 + 200 + 13 = 216 characters, too long for the lookup, which reports
    // ERROR_MORE_DATA below instead of passing on a shortened path.
    SetText(kKodakKey, "", std::string("c:\\") + std::string(200, 'k') + "\\kodakimg.exe");
    // Set on a key above both entries, after their values are written, so the lookups have to
    // manage with read access.
    ASSERT_TRUE(plat::SetRegistryKeyReadOnly(HKEY_LOCAL_MACHINE, "Software\\Microsoft", true));

    const destinations::RegistryText xp = velto::ReadAppPath("", kXp);
    EXPECT_EQ(xp.status, ERROR_SUCCESS);
    // The variable comes back unexpanded; AppPathToFileName replaces it in a separate step.
    EXPECT_EQ(xp.text, "%SystemRoot%\\System32\\mspaint.exe");
    EXPECT_EQ(velto::ReadAppPath("", kWin2000).status, ERROR_MORE_DATA);
    EXPECT_EQ(velto::ReadAppPath("Path", kXp).status, ERROR_FILE_NOT_FOUND);
}

// For kXp %SystemRoot% is replaced by the directory passed in, and for kWin2000 the enclosing
// quotes are removed. A pair of quotes with nothing between them is returned unchanged, not as an
// empty name.
TEST(AppPaths, FileNameFromTheValue) {
    struct Case {
        plat::SystemVersion version;
        const char* value;
        const char* fileName;
    } const cases[] = {
        {kXp, "%SystemRoot%\\System32\\mspaint.exe", "C:\\WINDOWS\\System32\\mspaint.exe"},
        {kXp, "%SystemRoot%", "C:\\WINDOWS"},
        {kWin2000, "\"C:\\Program Files\\Imaging\\kodakimg.exe\"", "C:\\Program Files\\Imaging\\kodakimg.exe"},
        {kWin2000, "C:\\Imaging\\kodakimg.exe", "C:\\Imaging\\kodakimg.exe"},
        {kWin2000, "\"\"", "\"\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(velto::AppPathToFileName(c.value, c.version, "C:\\WINDOWS"), c.fileName) << c.value;
}

TEST(ApFileNameRepair, WritesTheAppPathsProgramOnlyWhenNeeded) {
    mfptest::TempRoot root;
    SetText(kPbrushKey, "", "%SystemRoot%\\System32\\mspaint.exe");

    // Missing value: repaired, and the keys made.
    EXPECT_TRUE(velto::RepairApFileName(kXp));
    EXPECT_EQ(Text(velto::kFamilyScanKey, "AP FileName"), "C:\\WINDOWS\\System32\\mspaint.exe");

    // A value naming an existing file stays as it is.
    Touch("c:\\viewer.exe");
    SetText(velto::kFamilyScanKey, "AP FileName", "c:\\viewer.exe");
    EXPECT_FALSE(velto::RepairApFileName(kXp));
    EXPECT_EQ(Text(velto::kFamilyScanKey, "AP FileName"), "c:\\viewer.exe");

    // No App Paths entry for this version: nothing to write, the old value stays.
    SetText(velto::kFamilyScanKey, "AP FileName", "c:\\gone.exe");
    // The file c:\gone.exe was never made, so a repair is due, but kWin2000 looks for kodakimg.exe
    // and only the pbrush.exe entry was set.
    EXPECT_FALSE(velto::RepairApFileName(kWin2000));
    EXPECT_EQ(Text(velto::kFamilyScanKey, "AP FileName"), "c:\\gone.exe");
}

TEST(ApFileNameRepair, ReadOnlyKeysAreSkipped) {
    mfptest::TempRoot root;
    SetText(kPbrushKey, "", "%SystemRoot%\\System32\\mspaint.exe");
    ASSERT_TRUE(plat::SetRegistryKeyReadOnly(HKEY_LOCAL_MACHINE, "Software", true));
    EXPECT_FALSE(velto::RepairApFileName(kXp));  // the keys cannot be made
    // Lifted again because SetText needs write access to create the scan key and store the old
    // value.
    ASSERT_TRUE(plat::SetRegistryKeyReadOnly(HKEY_LOCAL_MACHINE, "Software", false));
    SetText(velto::kFamilyScanKey, "AP FileName", "c:\\gone.exe");
    // Now the keys exist and the App Paths entry is present, so the read-only family key alone
    // stands in the way of replacing the missing program's name.
    ASSERT_TRUE(plat::SetRegistryKeyReadOnly(HKEY_LOCAL_MACHINE, velto::kFamilyKey, true));
    EXPECT_FALSE(velto::RepairApFileName(kXp));
    EXPECT_EQ(Text(velto::kFamilyScanKey, "AP FileName"), "c:\\gone.exe");
}

}  // namespace
