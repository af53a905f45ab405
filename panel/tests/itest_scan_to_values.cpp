// The scan-to job's values: resolution and tone tables, page estimates and
// the disk check, the busy check against a window of another process, and
// the names of page and PDF files under a set clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "child_process.h"
#include "destinations/settings_file.h"
#include "driver_binding/twain_key.h"
#include "scan_to_values.h"
#include "temp_root.h"
#include "win/registry.h"
#include "win/root.h"
#include "win/window.h"

namespace {

namespace fs = std::filesystem;
using namespace velto;

// Settings 0 to 10 pick their own row of the table; -1 and 11 lie outside it and come back as 150,
// the value that setting 1 also has.
TEST(ScanToValues, ResolutionAndToneTables) {
    const int dpi[] = {100, 150, 200, 250, 300, 350, 400, 450, 500, 600, 1200, 150};
    for (int i = 0; i <= 11; ++i) EXPECT_EQ(ResolutionDpi(i), dpi[i]) << i;
    EXPECT_EQ(ResolutionDpi(-1), 150);
    // A plain step of 12.6 does not reproduce these rows: cutting off the fraction gives 37 for a
    // setting of 3, and rounding gives 13 for 1. The negative settings take the sign along.
    const std::pair<int, int> tones[] = {{1, 12}, {5, 63}, {10, 126}, {-3, -38}, {-10, -126}, {0, 0}};
    for (auto [setting, value] : tones) EXPECT_EQ(ToneValue(setting), value) << setting;
}

TEST(ScanToValues, PageEstimatesAndTheDiskCheck) {
    struct Case {
        int size, type, dpi;
        long kb;
    };
    // Type 1 counts one byte a pixel, types 0 and 2 one bit. Both the bytes of a row and the final
    // kilobytes are cut off: 826 dots make 103 bytes, times 1168 rows is 120304 bytes, or 117 KB.
    const Case cases[] = {
        {0, 1, 600, (4961L * 7013) / 1024},  // 33976
        {0, 2, 300, (310L * 3506) / 1024},   // colour counted like line art: 1061
        {0, 0, 100, (103L * 1168) / 1024},   // 826 x 1168
        {1, 1, 200, (1700L * 2200) / 1024},
        {4, 0, 300, (150L * 750) / 1024},
    };
    for (const auto& c : cases) EXPECT_EQ(PageEstimateKb(c.size, c.type, c.dpi), c.kb) << c.size << " " << c.dpi;
    EXPECT_EQ(PageEstimateKb(0, 1, 600), 33976);
    // A size outside 0 to 4 gives an empty optional, not 0, so callers can tell an unknown page
    // from a tiny one.
    EXPECT_FALSE(PageEstimateKb(5, 0, 200).has_value());
    EXPECT_FALSE(PageEstimateKb(-1, 0, 200).has_value());

    mfptest::TempRoot root;
    // The setting holds bytes while FreeKb answers in kilobytes, hence the factor of 1024.
    ASSERT_TRUE(plat::SetRootSetting("disk.free", std::to_string(60000LL * 1024)));
    EXPECT_EQ(FreeKb("c:\\Velto"), 60000u);
    // The page needs 33976 KB. Two would need 67952, which 60000 lacks and the 70000 set next has.
    EXPECT_TRUE(DiskTooFullForPage("c:\\Velto", 0, 1, 600));  // room for one page
    ASSERT_TRUE(plat::SetRootSetting("disk.free", std::to_string(70000LL * 1024)));
    EXPECT_FALSE(DiskTooFullForPage("c:\\Velto", 0, 1, 600));
    ASSERT_TRUE(plat::SetRootSetting("disk.free", "0"));
    EXPECT_TRUE(DiskTooFullForPage("c:\\Velto", 0, 0, 200));
    // The setting still says 0 bytes free, so these two answers come from the missing figures:
    // without an estimate or a known free space the disk does not count as full.
    EXPECT_FALSE(DiskTooFullForPage("c:\\Velto", 7, 0, 200));       // no estimate: the save will tell
    EXPECT_FALSE(DiskTooFullForPage("\\\\server\\share", 0, 0, 200));  // no free space known
}

TEST(ScanToValues, EntrySettingsWithDefaultsAndTheDefaultFolder) {
    mfptest::TempRoot root;
    const destinations::SettingsFile ini("c:\\VELTO.INI");
    // Section "0" belongs to the index passed to ReadScanToEntry; the DName found there is in turn
    // the section that holds the entry's other settings.
    ini.WriteString("0", "DName", "To File");
    ini.WriteInteger("To File", "Resolution", 11);
    ini.WriteInteger("To File", "Brightness", 5);
    ini.WriteInteger("To File", "Contrast", -3);
    // The key is present but empty, and the entry still gets the default folder.
    ini.WriteString("To File", "FilePath", "");
    ScanToEntry e = ReadScanToEntry(ini, 0, "Velto");
    EXPECT_EQ(e.DName, "To File");
    EXPECT_EQ(e.ScanDpi, 150);
    EXPECT_EQ(e.ScanBrightness, 63);
    EXPECT_EQ(e.ScanContrast, -38);
    // Neither the image type nor the save format was written, so both show the default of 0.
    EXPECT_EQ(e.ScanImageType, 0);
    EXPECT_EQ(e.SaveFormat, 0);
    EXPECT_EQ(e.SaveFolder, "c:\\Velto");
    ini.WriteInteger("To File", "Resolution", 2);
    EXPECT_EQ(ReadScanToEntry(ini, 0, "Velto").ScanDpi, 200);
}

TEST(ScanToValues, NamesUnderASetClock) {
    mfptest::TempRoot root;
    // The PDF part below needs this folder: an ofstream creates no directories and fails quietly,
    // and FreePdfName would then find no name taken.
    fs::create_directories(root.c() / "scans");
    ASSERT_TRUE(plat::SetRootSetting("clock.local", "2006-01-02 10:04:07"));
    // One namer serves the whole batch because it carries the stamp in BatchStamp from call to
    // call; a new one for a later page would have no earlier stamp to reuse.
    PageFileNamer namer;
    for (int page = 1; page <= 3; ++page)
        EXPECT_EQ(namer.Name("c:\\scans", true, page, ".tif"),
                  "c:\\scans\\20060102-100407-" + std::to_string(page) + ".tif");
    EXPECT_EQ(namer.BatchStamp, "20060102-100407");
    EXPECT_EQ(namer.Name("c:\\scans", false, 1, ".bmp"), "c:\\scans\\20060102-100407.bmp");
    ASSERT_TRUE(plat::SetRootSetting("clock.local", "2006-01-02 10:05:00"));
    EXPECT_EQ(namer.Name("c:\\scans", true, 2, ".tif"), "c:\\scans\\20060102-100407-2.tif");  // the batch's stamp

    // The third field of SYSTEMTIME is the day of the week and does not enter the stamp: this is 2
    // January, 10:04:07, written without padding as 2006, 1, 2 and 10, 4, 7.
    SYSTEMTIME t{2006, 1, 1, 2, 10, 4, 7, 0};
    EXPECT_EQ(PdfStamp(t), "200612-1047");
    SYSTEMTIME march{2005, 3, 1, 7, 9, 5, 4, 0};
    EXPECT_EQ(PdfStamp(march), "200537-954");
    // Two times with one unpadded stamp: the second PDF takes the next free name.
    SYSTEMTIME a{2005, 1, 2, 11, 1, 23, 4, 0}, b{2005, 11, 2, 1, 12, 3, 4, 0};
    // 11 January 01:23:04 and 1 November 12:03:04 both run together as 2005111-1234.
    ASSERT_EQ(PdfStamp(a), PdfStamp(b));
    EXPECT_EQ(FreePdfName("c:\\scans", PdfStamp(a)), "c:\\scans\\2005111-1234.pdf");
    // The suffix follows the files already in the folder and starts at 2: with the plain name
    // taken comes -2, with that taken too -3.
    std::ofstream(root.c() / "scans" / "2005111-1234.pdf") << "older";
    EXPECT_EQ(FreePdfName("c:\\scans", PdfStamp(b)), "c:\\scans\\2005111-1234-2.pdf");
    std::ofstream(root.c() / "scans" / "2005111-1234-2.pdf") << "older";
    EXPECT_EQ(FreePdfName("c:\\scans", PdfStamp(b)), "c:\\scans\\2005111-1234-3.pdf");
}

// Lays the trail that ScannerWindowOpen follows: DSLOC in the registry leads to the INI, whose
// PRODUCTFAMILY is the window title to look for. A repeated call truncates the INI, so the last
// family stands alone.
void WriteDataSourceIni(const mfptest::TempRoot& root, const std::string& family) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kTwainKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char location[] = "c:\\windows\\twain_32\\ds.ini";
    // The size of the array includes the terminating NUL, which a REG_SZ value should carry.
    ASSERT_EQ(RegSetValueExA(key, "DSLOC", 0, REG_SZ, reinterpret_cast<const BYTE*>(location), sizeof location),
              ERROR_SUCCESS);
    RegCloseKey(key);
    fs::create_directories(root.c() / "windows" / "twain_32");
    std::ofstream(root.c() / "windows" / "twain_32" / "ds.ini") << "[DS]\r\nPRODUCTFAMILY=" << family << "\r\n";
}

TEST(ScanToValues, BusyCheckFindsTheScannersWindowInAnotherProcess) {
    mfptest::TempRoot root;
    EXPECT_FALSE(ScannerWindowOpen());  // no data-source INI
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    // The child's return value becomes its exit status, so 10, 11 or 12 tells which step failed.
    // It writes its byte only once the window exists, then blocks in read to keep the window open.
    mfptest::ForkedChild child([&] {
        plat::WindowHost host("TScanner", "RT552C Scanner", {});
        if (!host.Valid()) return 10;
        char c = 'R';
        if (write(toParent[1], &c, 1) != 1) return 11;
        return read(toChild[0], &c, 1) == 1 ? 0 : 12;
    });
    char c = 0;
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    WriteDataSourceIni(root, "RT552C Scanner");
    EXPECT_TRUE(ScannerWindowOpen());
    WriteDataSourceIni(root, "Another Scanner");
    EXPECT_FALSE(ScannerWindowOpen());
    WriteDataSourceIni(root, "");
    EXPECT_FALSE(ScannerWindowOpen());  // an empty title matches nothing
    // DSLOC stays in the registry and now points to a file that is gone, which also has to count
    // as not busy.
    fs::remove(root.c() / "windows" / "twain_32" / "ds.ini");
    EXPECT_FALSE(ScannerWindowOpen());
    // Only now may the child end. Its window was open during the checks above, so their false
    // answers come from the INI and not from a closed window.
    c = 'Q';
    ASSERT_EQ(write(toChild[1], &c, 1), 1);
    EXPECT_EQ(child.Wait(), 0);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
}

}  // namespace
