// The default application list written at first start, byte for byte against
// fixtures for several sets of installed programs, and the later insertion of
// the document application.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "destinations/ap_list.h"
#include "registry_fixture.h"
#include "temp_root.h"
#include "win/files.h"
#include "win/system.h"

namespace {

using destinations::SettingsFile;
using namespace destinationstest;

const destinations::ApListTexts kTexts{"\xB1\xBD\xBA\xCB\xA6\xDC\xC0\xC9\xAE\xD7", "Velto"};  // 掃瞄至檔案 in code page 950

std::filesystem::path FixturePath(const std::string& name) {
    return std::filesystem::path(FIXTURE_DIR) / name;
}

class ApListTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CreateDirectoryA("c:\\panel", nullptr)); }
    std::filesystem::path FileOnDisk() const { return root_.c() / "panel" / "VELTO.INI"; }

    // Compares the settings file with a fixture; MFP_UPDATE_FIXTURES=1 rewrites the fixture.
    void ExpectFixture(const std::string& name) const {
        const std::string written = ReadWholeText(FileOnDisk());
        if (std::getenv("MFP_UPDATE_FIXTURES")) {
            std::ofstream(FixturePath(name), std::ios::binary) << written;
            return;
        }
        EXPECT_EQ(written, ReadWholeText(FixturePath(name))) << name;
    }

    mfptest::TempRoot root_;
    SettingsFile file_{"c:\\panel\\VELTO.INI"};
};

struct InstalledSet {
    const char* fixture;
    DWORD platformId;
    std::function<void()> install;
};

class DefaultListTest : public ApListTest, public ::testing::WithParamInterface<InstalledSet> {};

TEST_P(DefaultListTest, WritesTheFileOfTheFixture) {
    GetParam().install();
    destinations::WriteDefaultApList(file_, kTexts, GetParam().platformId);
    ExpectFixture(GetParam().fixture);
}

void InstallPapyrant() {
    SetRegistryText(HKEY_LOCAL_MACHINE, destinations::kPapyrantKey, "AppPath", "c:\\Program Files\\Papyrant");
    SetRegistryText(HKEY_CURRENT_USER, destinations::kPapyrantKey, "Folder", "c:\\Papyrant Files");
}

INSTANTIATE_TEST_SUITE_P(
    InstalledPrograms, DefaultListTest,
    ::testing::Values(
        // Nothing found: the folder and e-mail entries only.
        InstalledSet{"nothing_installed.INI", VER_PLATFORM_WIN32_NT, [] {}},
        // Paint in the system folder, then Imaging and Word through App Paths.
        InstalledSet{"paint_imaging_word.INI", VER_PLATFORM_WIN32_NT,
                     [] {
                         CreateEmptyFile("c:\\windows\\system32\\mspaint.exe");
                         InstallProgram("kodakimg.exe", "c:\\windows\\kodakimg.exe");
                         InstallProgram("Winword.exe", "c:\\Office\\WINWORD.EXE");
                     }},
        // No Paint: the document application becomes entry 2; the second
        // names of Acrobat and Photoshop are found; an App Paths entry whose
        // file is missing (Excel) writes nothing.
        InstalledSet{"papyrant_second_names.INI", VER_PLATFORM_WIN32_NT,
                     [] {
                         InstallPapyrant();
                         InstallProgram("Acrobat.exe", "c:\\Acrobat\\Acrobat.exe");
                         InstallProgram("Photoshp.exe", "c:\\Adobe\\Photoshp.exe");
                         InstallProgram("Excel.exe", "c:\\Office\\EXCEL.EXE", false);
                         InstallProgram("PowerPnt.exe", "c:\\Office\\POWERPNT.EXE");
                     }},
        // Paint found through its App Paths entry; an AcroRd32 key whose file
        // is missing hides an installed Acrobat.exe; outside the NT family
        // the scan folder is c:\Velto.
        InstalledSet{"paint_app_path_not_nt.INI", VER_PLATFORM_WIN32_WINDOWS, [] {
                         InstallProgram("mspaint.exe", "c:\\Accessories\\mspaint.exe");
                         InstallProgram("AcroRd32.exe", "c:\\Reader\\AcroRd32.exe", false);
                         InstallProgram("Acrobat.exe", "c:\\Acrobat\\Acrobat.exe");
                         InstallPapyrant();
                     }}),
    [](const ::testing::TestParamInfo<InstalledSet>& info) {
        const std::string name = info.param.fixture;
        return name.substr(0, name.find('.'));
    });

TEST_F(ApListTest, MakesTheScanFolders) {
    destinations::WriteDefaultApList(file_, kTexts, VER_PLATFORM_WIN32_NT);
    EXPECT_TRUE(std::filesystem::is_directory(root_.c() / "Velto"));
    EXPECT_EQ(file_.ReadString("To File", "FilePath", ""),
              "C:\\Documents and Settings\\User\\My Documents\\My Pictures\\Velto");
    EXPECT_TRUE(GetFileAttributesA(file_.ReadString("To File", "FilePath", "").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(ApListTest, RewriteKeepsKeysItDoesNotWrite) {
    destinations::WriteDefaultApList(file_, kTexts, VER_PLATFORM_WIN32_NT);
    file_.WriteInteger("To File", "Resolution", 4);
    file_.WriteString("0", "DName", "Changed");
    destinations::WriteDefaultApList(file_, kTexts, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(file_.ReadInteger("To File", "Resolution", -9), 4);
    EXPECT_EQ(file_.ReadString("0", "DName", ""), "To File");
}

// A list of six entries as the default list and the editor leave it.
void WriteSixEntries(const SettingsFile& file) {
    const char* names[] = {"To File", "Email", "Paint", "Imaging", "Acrobat", "Word"};
    for (int i = 0; i < 6; ++i) {
        const std::string section = std::to_string(i);
        file.WriteString(section, "FName", std::string(names[i]) + "|" + section);
        file.WriteString(section, "DName", names[i]);
        file.WriteString(section, "Name", std::string("Program ") + names[i]);
        file.WriteInteger(section, "Office", i == 5 ? 0 : -1);
        if (i >= 2) file.WriteString(section, "Path", std::string("c:\\p\\") + names[i] + ".exe");
        file.WriteInteger(section, "Format", i == 4 ? 0 : -1);
    }
    file.WriteInteger("ApInfo", "ApNumber", 6);
    file.WriteInteger("ApInfo", "DefaultNumber", 6);
    file.WriteInteger("Papy", "Find", 1);
    file.WriteInteger("BtnNo", "4", 4);
    file.WriteInteger("BtnNo", "5", 3);
    file.WriteInteger("BtnNo", "6", 5);
}

TEST_F(ApListTest, InsertMovesLaterEntriesAndButtons) {
    WriteSixEntries(file_);
    InstallPapyrant();
    destinations::InsertPapyrantEntry(file_);
    ExpectFixture("insert_into_six.INI");
}

TEST_F(ApListTest, InsertKeepsABigFiveNameWhoseLastByteIsTheSeparator) {
    WriteSixEntries(file_);
    // 弋 is A4 7C in code page 950: its second byte is "|".
    file_.WriteString("3", "FName", "ABCDE\xA4\x7C|3");
    file_.WriteString("4", "FName", "\xA4\x7C");  // no separator at all
    InstallPapyrant();
    destinations::InsertPapyrantEntry(file_);
    EXPECT_EQ(file_.ReadString("4", "FName", ""), "ABCDE\xA4\x7C|4");
    EXPECT_EQ(file_.ReadString("5", "FName", ""), "\xA4\x7C|5");
    EXPECT_EQ(file_.ReadString("3", "FName", ""), "Papyrant|3");
}

TEST_F(ApListTest, InsertWithoutListWritesEntryThree) {
    InstallPapyrant();
    destinations::InsertPapyrantEntry(file_);
    EXPECT_EQ(file_.ReadInteger("ApInfo", "ApNumber", 0), 4);
    EXPECT_EQ(file_.ReadString("3", "FName", ""), "Papyrant|3");
    EXPECT_EQ(file_.ReadString("3", "Path", ""), "c:\\Program Files\\Papyrant\\Quillbox.exe");
    EXPECT_EQ(file_.ReadString("Papyrant", "FilePath", ""), "c:\\Papyrant Files");
    EXPECT_EQ(file_.ReadInteger("Papy", "Find", 1), 0);
    EXPECT_EQ(file_.ReadString("4", "FName", "absent"), "absent");
}

TEST_F(ApListTest, InsertIntoAShortListLeavesNoGap) {
    // The default list of a machine without Paint: entries 0 and 1 only.
    destinations::WriteDefaultApList(file_, kTexts, VER_PLATFORM_WIN32_NT);
    ASSERT_EQ(file_.ReadInteger("ApInfo", "ApNumber", 0), 2);
    InstallPapyrant();
    destinations::InsertPapyrantEntry(file_);
    EXPECT_EQ(file_.ReadInteger("ApInfo", "ApNumber", 0), 3);
    EXPECT_EQ(file_.ReadString("2", "FName", ""), "Papyrant|2");
    EXPECT_EQ(file_.ReadString("2", "Path", ""), "c:\\Program Files\\Papyrant\\Quillbox.exe");
    EXPECT_EQ(file_.ReadString("3", "FName", "absent"), "absent");
    EXPECT_EQ(file_.ReadInteger("ApInfo", "DefaultNumber", 0), 2);
}

TEST_F(ApListTest, InsertWithoutDocumentApplicationOnlyRecordsIt) {
    WriteSixEntries(file_);
    const std::string before = ReadWholeText(FileOnDisk());
    file_.WriteInteger("Papy", "Find", 0);
    destinations::InsertPapyrantEntry(file_);
    EXPECT_EQ(ReadWholeText(FileOnDisk()), before);  // Find back at 1, nothing else changed
}

}  // namespace
