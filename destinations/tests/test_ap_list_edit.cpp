// The list editor's changes to the settings file, byte for byte against
// fixtures: Delete with its renumbering, and Update's rebuild, merge,
// re-append and restore, also when a write fails on the way. And the
// summaries of the rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "destinations/ap_list.h"
#include "destinations/ap_list_edit.h"
#include "destinations/copy_presets.h"
#include "destinations/entry_summary.h"
#include "registry_fixture.h"
#include "temp_root.h"
#include "win/files.h"
#include "win/system.h"

namespace {

using destinations::SettingsFile;
using namespace destinationstest;

// The first text is also the Name of entry 0 in WriteEightEntries, so the list and the rewritten
// defaults agree there.
const destinations::ApListTexts kTexts{"To File Caption", "Velto"};

// Gives each test a fresh root with a settings file in c:\panel. SetUp makes the folder first
// because a profile write creates the file but not its folder.
class ApListEditTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CreateDirectoryA("c:\\panel", nullptr)); }
    std::filesystem::path FileOnDisk() const { return root_.c() / "panel" / "VELTO.INI"; }

    void ExpectFixture(const std::string& name) const {
        const std::string written = ReadWholeText(FileOnDisk());
        const auto fixture = std::filesystem::path(FIXTURE_DIR) / name;
        // Setting the variable to any value, even "0", rewrites the fixture and returns without
        // comparing anything, so such a run proves nothing about the contents.
        if (std::getenv("MFP_UPDATE_FIXTURES")) {
            std::ofstream(fixture, std::ios::binary) << written;
            return;
        }
        EXPECT_EQ(written, ReadWholeText(fixture)) << name;
    }

    // A list as a machine with Paint, the document application and Imaging
    // at first start and three programs the user added later leaves it:
    // entries 0-4 are the defaults, 5 "MyWord", 6 "Viewer", 7 "Gone".
    void WriteEightEntries() const {
        struct Row {
            const char* dName;
            const char* name;
            const char* path;
            int office, format;
        };
        const Row rows[] = {
            {"To File", "To File Caption", nullptr, -1, 1},
            {"Email", "Outlook Express", nullptr, -1, 1},
            {"Paint", "Microsoft Paint", "c:\\windows\\system32\\mspaint.exe", -1, -1},
            {"Papyrant", "Papyrant", "c:\\Program Files\\Papyrant\\Quillbox.exe", -1, 1},
            {"Imaging", "Kodak Imaging", "c:\\windows\\kodakimg.exe", -1, -1},
            {"MyWord", "My Word", "c:\\Office\\WINWORD.EXE", -1, 1},
            {"Viewer", "Picture Viewer", "c:\\apps\\viewer.exe", -1, 0},
            {"Gone", "Removed Program", "c:\\apps\\gone.exe", -1, 1},
        };
        // Each row fills two sections: the numbered one describes the entry, and the one named
        // after DName holds its scan settings. FName repeats the index behind the separator, so an
        // entry that moves needs a new FName as well as a new section number.
        for (int i = 0; i < 8; ++i) {
            const Row& row = rows[i];
            const std::string section = std::to_string(i);
            file_.WriteString(section, "FName", std::string(row.dName) + "|" + section);
            file_.WriteString(section, "DName", row.dName);
            file_.WriteString(section, "Name", row.name);
            file_.WriteInteger(section, "Office", row.office);
            // Entries 0 and 1 have no program, and their Path key stays absent rather than empty.
            if (row.path) file_.WriteString(section, "Path", row.path);
            file_.WriteInteger(section, "Format", row.format);
            file_.WriteString(row.dName, "FilePath", std::string("c:\\scans\\") + row.dName);
            // The values vary with the index so that settings taken from a wrong entry show in the
            // fixture. Viewer, at 6, gets File 2, File Format 0, ImageType 0, Resolution 6 and
            // Brightness 3.
            file_.WriteInteger(row.dName, "File", i % 4);
            file_.WriteInteger(row.dName, "File Format", i % 3);
            file_.WriteInteger(row.dName, "ImageType", i % 3);
            file_.WriteInteger(row.dName, "Resolution", i);
            if (i != 4) file_.WriteInteger(row.dName, "Brightness", i - 3);  // Imaging never had one
        }
        file_.WriteInteger("ApInfo", "ApNumber", 8);
        file_.WriteInteger("ApInfo", "DefaultNumber", 5);
        file_.WriteInteger("Papy", "Find", 0);
        // Buttons 1, 4, 5 and 6 point at Paint, MyWord, Gone and Viewer. Button 5 is on the last
        // entry and button 6 on the one before it, which the delete tests rely on.
        file_.WriteInteger("BtnNo", "1", 2);
        file_.WriteInteger("BtnNo", "4", 5);
        file_.WriteInteger("BtnNo", "5", 7);
        file_.WriteInteger("BtnNo", "6", 6);
        destinations::WriteDefaultCopyPresets(file_);
    }

    mfptest::TempRoot root_;
    SettingsFile file_{"c:\\panel\\VELTO.INI"};
};

TEST_F(ApListEditTest, DeleteMiddleEntryMovesTheLaterOnesDown) {
    WriteEightEntries();
    // Entry 6 is "Viewer", so only "Gone" has to move, from 7 to 6.
    ASSERT_TRUE(destinations::DeleteEntry(file_, 6));
    ExpectFixture("delete_middle.INI");
    EXPECT_EQ(file_.ReadString("6", "FName", ""), "Gone|6");
    // "Viewer" had Format 0 here, so the 1 shows that the value came along with "Gone".
    EXPECT_EQ(file_.ReadString("6", "Format", ""), "1");
    EXPECT_EQ(file_.ReadInteger("BtnNo", "5", -1), 6);  // followed "Gone"
    EXPECT_EQ(file_.ReadInteger("BtnNo", "6", -1), 6);  // the program that moved into 6
    EXPECT_EQ(file_.ReadString("7", "FName", ""), "Gone|7");  // left beyond ApNumber
}

// No later entry moves into index 7, so button 5, which pointed there, falls back to 0, while
// button 4 stays on entry 5 below the deleted one.
TEST_F(ApListEditTest, DeleteLastEntrySendsItsButtonToEntryZero) {
    WriteEightEntries();
    ASSERT_TRUE(destinations::DeleteEntry(file_, 7));
    ExpectFixture("delete_last.INI");
    EXPECT_EQ(file_.ReadInteger("ApInfo", "ApNumber", 0), 7);
    EXPECT_EQ(file_.ReadInteger("BtnNo", "5", -1), 0);
    EXPECT_EQ(file_.ReadInteger("BtnNo", "4", -1), 5);
}

TEST_F(ApListEditTest, DeleteRefusesTheFirstThreeAndIndicesBeyondTheList) {
    WriteEightEntries();
    const std::string before = ReadWholeText(FileOnDisk());
    // The list holds entries 0 to 7, so 8 is the first index past the end. The file comparison
    // below shows that a refused call writes nothing at all.
    for (const int entry : {-1, 0, 2, 8, 9}) EXPECT_FALSE(destinations::DeleteEntry(file_, entry)) << entry;
    EXPECT_EQ(ReadWholeText(FileOnDisk()), before);
}

// Both answers depend on Papy/Find as well as on the entry numbers: DefaultNumber 5 with Find 0
// and DefaultNumber 6 with Find 1 give the same limit of 5, and entry 3 is the document
// application only while Find is 0.
TEST_F(ApListEditTest, DeleteLimitAndDocumentApplication) {
    WriteEightEntries();
    EXPECT_EQ(destinations::DeleteLimit(file_), 5);
    EXPECT_TRUE(destinations::IsDocumentApplicationEntry(file_, 3));
    EXPECT_FALSE(destinations::IsDocumentApplicationEntry(file_, 2));
    file_.WriteInteger("ApInfo", "DefaultNumber", 6);
    file_.WriteInteger("Papy", "Find", 1);
    EXPECT_EQ(destinations::DeleteLimit(file_), 5);  // rows 6 and up
    EXPECT_FALSE(destinations::IsDocumentApplicationEntry(file_, 3));
}

// Puts the machine in the state that an update will find, so it must run before UpdateApList.
// Nothing creates c:\apps\gone.exe, and that absence is what makes the entry "Gone" drop out.
void InstallMachine(bool withPaint) {
    if (withPaint) CreateEmptyFile("c:\\windows\\system32\\mspaint.exe");
    SetRegistryText(HKEY_LOCAL_MACHINE, destinations::kPapyrantKey, "AppPath", "c:\\Program Files\\Papyrant");
    InstallProgram("kodakimg.exe", "c:\\windows\\kodakimg.exe");
    InstallProgram("Winword.exe", "c:\\Office\\WINWORD.EXE");  // newly installed
    CreateEmptyFile("c:\\apps\\viewer.exe");                   // "Gone" was removed
}

// Fixes the texts and the platform, so that the function takes just the settings file, as the
// callback of UpdateApList does.
void WriteDefaults(const SettingsFile& file) { destinations::WriteDefaultApList(file, kTexts, VER_PLATFORM_WIN32_NT); }

TEST_F(ApListEditTest, UpdateMergesFoundProgramsAndKeepsExistingUserEntries) {
    WriteEightEntries();
    InstallMachine(true);
    // These differ from the first-start values, a scale of 100 and a selected preset of 0, so
    // finding them afterwards shows that they were carried over and not written anew.
    file_.WriteInteger("copy21", "Scale", 150);
    file_.WriteInteger("copy", "2", 1);
    ASSERT_TRUE(destinations::UpdateApList(file_, WriteDefaults));
    ExpectFixture("update_found_and_removed.INI");
    // Word found by the defaults at 5 takes the settings of the old entry
    // of the same program; that user entry is appended again at 6.
    EXPECT_EQ(file_.ReadString("5", "FName", ""), "MyWord|5");
    EXPECT_EQ(file_.ReadString("6", "FName", ""), "MyWord|6");
    EXPECT_EQ(file_.ReadString("7", "FName", ""), "Viewer|7");
    // Six defaults, from "To File" to Word, plus the user entries "MyWord" and "Viewer" make eight
    // again, although "Gone" is missing.
    EXPECT_EQ(file_.ReadInteger("ApInfo", "ApNumber", 0), 8);
    EXPECT_EQ(file_.ReadInteger("BtnNo", "4", -1), 5);
    EXPECT_EQ(file_.ReadInteger("BtnNo", "5", -1), 0);  // "Gone" dropped
    EXPECT_EQ(file_.ReadInteger("BtnNo", "6", -1), 7);  // "Viewer" moved
    // A setting that the old entry lacked must stay absent and not turn into a stored default.
    EXPECT_EQ(file_.ReadString("Imaging", "Brightness", "absent"), "absent");
    EXPECT_EQ(file_.ReadInteger("copy21", "Scale", 0), 150);
    // The list is rebuilt in this second file, which must not remain after a successful update.
    EXPECT_FALSE(std::filesystem::exists(root_.c() / "panel" / "VELTO.INI.new"));
}

TEST_F(ApListEditTest, UpdateKeepsEntriesZeroToTwo) {
    WriteEightEntries();
    InstallMachine(false);  // no Paint: the document application is at 2 now
    ASSERT_TRUE(destinations::UpdateApList(file_, WriteDefaults));
    ExpectFixture("update_keeps_first_three.INI");
    // The old entry 2 wins over the new default at that position, even though mspaint.exe doesn't
    // exist on this machine. A user entry whose program is missing, such as "Gone" in the test
    // above, is dropped instead.
    EXPECT_EQ(file_.ReadString("2", "FName", ""), "Paint|2");
    EXPECT_EQ(file_.ReadString("2", "Path", ""), "c:\\windows\\system32\\mspaint.exe");
}

TEST_F(ApListEditTest, UpdateWithAWriteFailingOnTheWayKeepsTheOldFile) {
    WriteEightEntries();
    InstallMachine(true);
    const std::string before = ReadWholeText(FileOnDisk());
    // The defaults are written, then the new file turns into a folder:
    // every later write fails.
    const auto failing = [this](const SettingsFile& fresh) {
        // The defaults must be written before the file is replaced; otherwise the failure would
        // come at the very start and not in the middle of the update.
        WriteDefaults(fresh);
        const auto onDisk = root_.c() / "panel" / "VELTO.INI.new";
        // If the rebuild used another file name, the folder would block nothing, so the name is
        // checked first. A failure here leaves only the lambda.
        ASSERT_TRUE(std::filesystem::exists(onDisk)) << fresh.FileName();
        std::filesystem::remove(onDisk);
        std::filesystem::create_directory(onDisk);
    };
    EXPECT_FALSE(destinations::UpdateApList(file_, failing));
    EXPECT_EQ(ReadWholeText(FileOnDisk()), before);
}

TEST_F(ApListEditTest, SummariesWithTheirBlanks) {
    const std::array<std::string, 3> types{"Line", "Grey", "Colour"};
    // DName leads from entry 9 to the settings section "Nine", which doesn't exist yet, so the
    // first call sees defaults only.
    file_.WriteString("9", "DName", "Nine");
    // One summary serves all the calls, because a value out of range leaves the text of the call
    // before. The order of the cases therefore matters.
    destinations::ScanSummary summary;
    destinations::DescribeScanSettings(file_, 9, types, summary);  // the readers' defaults
    EXPECT_EQ(summary.imageType, "Line");
    EXPECT_EQ(summary.scanSize, "A4");
    EXPECT_EQ(summary.resolution, "200 ");
    struct Case {
        int type, size, resolution;
        const char *typeText, *sizeText, *resolutionText;
    };
    // The third row keeps all three texts of the second. The last keeps "Line" and "600 " from the
    // fourth and changes only the size. The trailing blanks are part of the expected texts; "A4"
    // and the image types have none.
    const Case cases[] = {
        {1, 1, 0, "Grey", "Letter ", "100 "},
        {2, 4, 10, "Colour", "Business Card ", "1200 "},
        {3, 5, 11, "Colour", "Business Card ", "1200 "},  // out of range: the old texts stay
        {0, 2, 9, "Line", "B5 ", "600 "},
        {-1, 3, -1, "Line", "A5 ", "600 "},
    };
    for (const Case& c : cases) {
        file_.WriteInteger("Nine", "ImageType", c.type);
        file_.WriteInteger("Nine", "ScanSize", c.size);
        file_.WriteInteger("Nine", "Resolution", c.resolution);
        destinations::DescribeScanSettings(file_, 9, types, summary);
        EXPECT_EQ(summary.imageType, c.typeText);
        EXPECT_EQ(summary.scanSize, c.sizeText);
        EXPECT_EQ(summary.resolution, c.resolutionText);
    }
}

}  // namespace
