/*
 * Runs the removal code against a simulated machine and reads the outcome back through the
 * spooler, registry and file calls. Files written below root.c() are what the code under test sees
 * as drive C, so a TempRoot has to exist before a test touches them. Removal() builds a new
 * DriverRemoval for each call, so what one run passes to the next is the state of the machine, not
 * of the object. The Windows version given to it selects between NT and Windows 9x behaviour.
 * Items that could not be removed come back as Leftovers, which Lines turns into text for
 * comparison.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "driver_removal.h"
#include "removal_fixture.h"
#include "win/spooler.h"
#include "win/testing/spooler.h"
#include "win/system.h"

namespace {

using namespace kestrunetest;
using kestrune::DriverRemoval;

OSVERSIONINFOA Version(DWORD major, DWORD minor, DWORD platform) {
    OSVERSIONINFOA v{};
    v.dwOSVersionInfoSize = sizeof v;
    v.dwMajorVersion = major;
    v.dwMinorVersion = minor;
    v.dwPlatformId = platform;
    return v;
}
const OSVERSIONINFOA kXp = Version(5, 1, VER_PLATFORM_WIN32_NT);
// Major version 4 is shared with NT 4.0, so the platform id is what marks this as Windows 9x.
const OSVERSIONINFOA k98 = Version(4, 10, VER_PLATFORM_WIN32_WINDOWS);

// What a removal left in place, as the silent modes report it.
std::vector<std::string> Lines(const kestrune::Leftovers& left) {
    std::vector<std::string> lines;
    for (const auto& item : left) lines.push_back(kestrune::Describe(item));
    return lines;
}

// The ini path is the one WriteInstallIni fills, seen as a Windows path. Tests of the NT family
// leave the version out.
DriverRemoval Removal(const OSVERSIONINFOA& version = kXp) {
    return DriverRemoval(version, "C:\\WINDOWS\\install.ini");
}

TEST(KestruneCommandLine, OnlyTheFirstCharacterCounts) {
    using kestrune::Mode;
    // "12" starts with '1' and so means Remove, while "x1" starts with 'x' and falls back to the
    // dialog. An empty line has no first character and gives the dialog as well.
    struct Case {
        const char* line;
        Mode mode;
    } cases[] = {{"", Mode::Dialog}, {"1", Mode::Remove},     {"12", Mode::Remove}, {"1 x", Mode::Remove},
                 {"2", Mode::InstallInf}, {"21", Mode::InstallInf}, {"0", Mode::Dialog}, {"x1", Mode::Dialog},
                 {"3", Mode::Dialog}};
    // The quotes in the message keep a failing empty line visible.
    for (const auto& c : cases) EXPECT_EQ(kestrune::ModeOf(c.line), c.mode) << '"' << c.line << '"';
}

TEST(KestruneVersion, Windows9xIsMajorFourOnTheWindowsPlatform) {
    EXPECT_TRUE(Removal(k98).IsWindows9x());
    EXPECT_TRUE(Removal(Version(4, 90, VER_PLATFORM_WIN32_WINDOWS)).IsWindows9x());
    // Same major number as the two cases above, but on the NT platform: the number alone must not
    // decide.
    EXPECT_FALSE(Removal(Version(4, 0, VER_PLATFORM_WIN32_NT)).IsWindows9x());
    EXPECT_FALSE(Removal(kXp).IsWindows9x());
    EXPECT_EQ(kestrune::InstallIniPath(), "C:\\WINDOWS\\install.ini");
}

// Of the four queues, those on USB001 and usb003 go. The second is written in lower case, so
// neither its name nor its port may be matched by exact case.
TEST(KestruneRemoveDriver, RemovesTheDeviceUsbQueuesAndTheirDriverOnly) {
    mfptest::TempRoot root;
    InstallDevice(root);
    EXPECT_TRUE(Removal().RemoveDriver().empty());  // nothing of the device left
    // The network queue of the device and the other USB printer stay, with their drivers.
    EXPECT_EQ(Printers(), (std::vector<std::string>{"Office Laser", "Tessaro ZR640 on the LAN"}));
    // "Tessaro ZR640 Net" starts with the name of the deleted driver, so matching drivers by
    // prefix would break this line.
    EXPECT_EQ(Drivers(), (std::vector<std::string>{"Tessaro ZR640 Net", "Office Laser"}));
    // Only the oem files that list the rendering library, in any letter case.
    const fs::path inf = root.c() / "windows" / "inf";
    EXPECT_FALSE(fs::exists(inf / "oem0.inf"));
    EXPECT_FALSE(fs::exists(inf / "OEM7.INF"));
    EXPECT_TRUE(fs::exists(inf / "oem1.inf"));
    EXPECT_TRUE(fs::exists(inf / "ntprint.inf"));
    // Nothing left to do the second time.
    Removal().RemoveDriver();
    EXPECT_EQ(Printers().size(), 2u);
}

TEST(KestruneRemoveDriver, FailuresLeaveTheirItemAndTheRestGoesOn) {
    mfptest::TempRoot root;
    InstallDevice(root);
    // Without write permission the file counts as read-only, and its deletion fails with error 5.
    fs::permissions(root.c() / "windows" / "inf" / "oem0.inf", fs::perms::owner_write, fs::perm_options::remove);
    plat::test::RefusePrinterOpen("Tessaro ZR640");  // the first queue cannot be opened
    // The whole list is compared, so order matters: queue, driver, then file. The driver entry
    // follows from the first one, because the queue that stays still uses the driver. The second
    // USB queue and OEM7.INF are not listed since they were removed.
    EXPECT_EQ(Lines(Removal().RemoveDriver()),
              (std::vector<std::string>{
                  "printer queue \"Tessaro ZR640\" left in place: cannot be opened: access denied (error 5)",
                  "printer driver \"Tessaro ZR640\" left in place: cannot be deleted: still used by a printer "
                  "(error 3001)",
                  "driver information file C:\\WINDOWS\\INF\\oem0.inf left in place: cannot be deleted: access "
                  "denied (error 5)"}));
    // The next run needs the queue to open, so that its deletion is the step that fails.
    plat::test::RefusePrinterOpen("");
    EXPECT_EQ(Printers(), (std::vector<std::string>{"Tessaro ZR640", "Office Laser", "Tessaro ZR640 on the LAN"}));
    EXPECT_EQ(Drivers().front(), "Tessaro ZR640");  // still used by the first queue
    EXPECT_TRUE(fs::exists(root.c() / "windows" / "inf" / "oem0.inf"));  // read-only: kept
    EXPECT_FALSE(fs::exists(root.c() / "windows" / "inf" / "OEM7.INF"));

    // A refused DeletePrinter keeps that queue and its driver; the next queue still goes.
    AddPrinter("Tessaro ZR640 #2", "USB004", "Tessaro ZR640");
    // One deletion is refused. It hits "Tessaro ZR640", which comes first, and "Tessaro ZR640 #2"
    // is then deleted normally.
    plat::test::FailDeletePrinter(1);
    // With write permission back, oem0.inf can go this time, so the list below has no file entry.
    fs::permissions(root.c() / "windows" / "inf" / "oem0.inf", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(Lines(Removal().RemoveDriver()),
              (std::vector<std::string>{
                  "printer queue \"Tessaro ZR640\" left in place: cannot be deleted: access denied (error 5)",
                  "printer driver \"Tessaro ZR640\" left in place: cannot be deleted: still used by a printer "
                  "(error 3001)"}));
    EXPECT_EQ(Printers(), (std::vector<std::string>{"Tessaro ZR640", "Office Laser", "Tessaro ZR640 on the LAN"}));
    EXPECT_EQ(Drivers().front(), "Tessaro ZR640");
}

// VendorPrinter.inf has no oem name and is still deleted: in this folder the content decides, not
// the file name. The library is spelled in different letter case in the file and in the argument.
TEST(KestruneOldInfFiles, Windows9xExaminesEveryInfFileOfTheOtherFolder) {
    mfptest::TempRoot root;
    const fs::path inf = root.c() / "windows" / "inf";
    WriteFile(inf / "other" / "VendorPrinter.inf", Inf("Dv47K2dr.DLL=1"));
    WriteFile(inf / "other" / "VendorScanner.inf", Inf("RT552C.DLL=1"));
    WriteFile(inf / "oem0.inf", Inf("DV47k2dr.dll=1"));
    Removal(k98).DeleteOldInfFiles("DV47k2dr.dll");
    EXPECT_FALSE(fs::exists(inf / "other" / "VendorPrinter.inf"));
    EXPECT_TRUE(fs::exists(inf / "other" / "VendorScanner.inf"));
    EXPECT_TRUE(fs::exists(inf / "oem0.inf"));  // not looked at on Windows 9x
}

// Both paths are relative to HKEY_LOCAL_MACHINE, where CreateKey and KeyExists open them.
constexpr const char* kUsb = "Enum\\USBPRINT";
constexpr const char* kClass = "System\\CurrentControlSet\\Services\\Class\\Printer";

// Lays out matching and non-matching keys under both roots. Below USBPRINT the device shows in the
// key name; below the printer class it shows in the MatchingDeviceId value, since the keys there
// are just numbered.
void AddRegistryLeftovers() {
    const std::string usb = kUsb;
    CreateKey(usb + "\\MIREBANKTESSARO_ZR640\\Vid_1f3c&Pid_2a57&Rev_0100\\Details", "x", "y");  // with a subkey
    CreateKey(usb + "\\MIREBANKTESSARO_ZR640\\VID_1F3C&PID_2A57&REV_0200");
    // Same parent as the device but another id, and the next key is the reverse. Together they
    // show that the id counts, not the parent's name.
    CreateKey(usb + "\\MIREBANKTESSARO_ZR640\\VID_9999&PID_0001");
    CreateKey(usb + "\\OTHERPRINTER\\VID_1F3C&PID_2A57&MI_01");
    const std::string cls = kClass;
    CreateKey(cls + "\\0000", "MatchingDeviceId", "usbprint\\vid_1f3c&pid_2a57");
    CreateKey(cls + "\\0001", "MatchingDeviceId", "USBPRINT\\VID_1F3C&PID_2A57&REV_0200");
    // Gives a matching class key a subkey, so deleting it has to deal with its contents as well.
    CreateKey(cls + "\\0001\\DEFAULTS");
    CreateKey(cls + "\\0002", "MatchingDeviceId", "LPTENUM\\OFFICELASER");
    // A key with no MatchingDeviceId at all must be kept.
    CreateKey(cls + "\\0003");
}

TEST(KestruneRegistryCleanup, Windows9xDeletesEveryKeyOfTheDeviceAndNothingElse) {
    mfptest::TempRoot root;
    AddRegistryLeftovers();
    // This run has to come first, because the Windows 9x run below deletes the keys it checks.
    Removal(kXp).RemoveDriver();  // the NT family leaves the registry alone
    EXPECT_TRUE(KeyExists(std::string(kClass) + "\\0000"));
    EXPECT_TRUE(KeyExists(std::string(kUsb) + "\\OTHERPRINTER\\VID_1F3C&PID_2A57&MI_01"));

    Removal(k98).RemoveDriver();
    const std::string usb = kUsb, cls = kClass;
    // Created as "Vid_1f3c&Pid_2a57&Rev_0100"; registry lookups ignore letter case, so the
    // upper-case path names the same key.
    EXPECT_FALSE(KeyExists(usb + "\\MIREBANKTESSARO_ZR640\\VID_1F3C&PID_2A57&REV_0100"));
    EXPECT_FALSE(KeyExists(usb + "\\MIREBANKTESSARO_ZR640\\VID_1F3C&PID_2A57&REV_0200"));
    EXPECT_TRUE(KeyExists(usb + "\\MIREBANKTESSARO_ZR640\\VID_9999&PID_0001"));
    EXPECT_FALSE(KeyExists(usb + "\\OTHERPRINTER\\VID_1F3C&PID_2A57&MI_01"));
    // The parent stays although its only subkey has gone.
    EXPECT_TRUE(KeyExists(usb + "\\OTHERPRINTER"));
    // Deleting a key shifts those after it: once 0000 is gone, 0001 takes index 0. A walk by index
    // that moved on to 1 would skip it.
    EXPECT_FALSE(KeyExists(cls + "\\0000"));  // two matching keys in a row
    EXPECT_FALSE(KeyExists(cls + "\\0001"));
    EXPECT_TRUE(KeyExists(cls + "\\0002"));
    EXPECT_TRUE(KeyExists(cls + "\\0003"));
}

TEST(KestruneRegistryCleanup, KeysThatCannotBeDeletedArePassedOverAndMissingRootsAreQuiet) {
    mfptest::TempRoot root;
    // These calls must run before AddRegistryLeftovers, while the roots are still absent.
    Removal(k98).CleanUsbPrintKeys();  // neither root key exists
    Removal(k98).CleanPrinterClassKeys();
    AddRegistryLeftovers();
    const std::string usb = kUsb, cls = kClass;
    // ASSERT stops the test here if the protection cannot be set, since the checks below depend on
    // it.
    ASSERT_TRUE(plat::SetRegistryKeyReadOnly(HKEY_LOCAL_MACHINE, usb + "\\MIREBANKTESSARO_ZR640\\VID_1F3C&PID_2A57&REV_0100", true));
    ASSERT_TRUE(plat::SetRegistryKeyReadOnly(HKEY_LOCAL_MACHINE, cls + "\\0000", true));
    // The report gives the key name as stored, in mixed case, not as spelled above. A single entry
    // also means that the other two matching keys raised no complaint.
    EXPECT_EQ(Lines(Removal(k98).CleanUsbPrintKeys()),
              (std::vector<std::string>{"registry key HKEY_LOCAL_MACHINE\\Enum\\USBPRINT\\MIREBANKTESSARO_ZR640\\"
                                        "Vid_1f3c&Pid_2a57&Rev_0100 left in place: cannot be deleted: access denied "
                                        "(error 5)"}));
    // A key that stays keeps its index, so a walk by index has to step past 0000 to reach 0001,
    // unlike after a successful deletion.
    EXPECT_EQ(Lines(Removal(k98).CleanPrinterClassKeys()),
              (std::vector<std::string>{"registry key HKEY_LOCAL_MACHINE\\" + cls +
                                        "\\0000 left in place: cannot be deleted: access denied (error 5)"}));
    EXPECT_TRUE(KeyExists(usb + "\\MIREBANKTESSARO_ZR640\\VID_1F3C&PID_2A57&REV_0100"));
    EXPECT_FALSE(KeyExists(usb + "\\MIREBANKTESSARO_ZR640\\VID_1F3C&PID_2A57&REV_0200"));
    EXPECT_TRUE(KeyExists(cls + "\\0000"));
    EXPECT_FALSE(KeyExists(cls + "\\0001"));
}

// An empty argument still writes the entry, with nothing after "=". The folder is created if
// needed, and an earlier install.ini is replaced.
void WriteInstallIni(const mfptest::TempRoot& root, const std::string& scanner, const std::string& printer) {
    WriteFile(root.c() / "windows" / "install.ini",
              "[INSTALL]\r\nSCANNERINF=" + scanner + "\r\nPRINTERINF=" + printer + "\r\n");
}

TEST(KestruneInstallInfFiles, InstallsBothFilesAndReplacesTheOldPrinterFiles) {
    mfptest::TempRoot root;
    InstallDevice(root);
    WriteFile(root.c() / "cdrom" / "scanner.inf", Inf("RT552C.DLL=1", "new scanner"));
    // Lists the same library as the old files, so its installed copy would match the search for
    // old files too. That copy must survive.
    WriteFile(root.c() / "cdrom" / "printer.inf", Inf("DV47k2dr.dll=1", "new printer"));
    WriteInstallIni(root, "c:\\cdrom\\scanner.inf", "c:\\cdrom\\printer.inf");
    EXPECT_TRUE(Removal().InstallInfFiles());
    const fs::path inf = root.c() / "windows" / "inf";
    // oem0 and oem1 are taken, so the scanner file gets the first free number, 2, and the printer
    // file gets 3.
    EXPECT_EQ(ReadFile(inf / "oem2.inf"), ReadFile(root.c() / "cdrom" / "scanner.inf"));
    EXPECT_EQ(ReadFile(inf / "oem3.inf"), ReadFile(root.c() / "cdrom" / "printer.inf"));
    EXPECT_FALSE(fs::exists(inf / "oem0.inf"));
    EXPECT_FALSE(fs::exists(inf / "OEM7.INF"));
    EXPECT_TRUE(fs::exists(inf / "oem1.inf"));
    // Again: the copies already there stay, once each.
    EXPECT_TRUE(Removal().InstallInfFiles());
    EXPECT_TRUE(fs::exists(inf / "oem3.inf"));
    // Four files at the start, two added and two deleted: oem1, oem2, oem3 and ntprint remain. A
    // second copy under the freed oem0.inf would make five.
    EXPECT_EQ(std::distance(fs::directory_iterator(inf), fs::directory_iterator()), 4);
}

TEST(KestruneInstallInfFiles, WithoutAPrinterFileOnlyTheScannerFileIsInstalled) {
    mfptest::TempRoot root;
    InstallDevice(root);
    const fs::path inf = root.c() / "windows" / "inf";
    EXPECT_FALSE(Removal().InstallInfFiles());  // no install.ini at all
    WriteFile(root.c() / "cdrom" / "scanner.inf", Inf("RT552C.DLL=1", "new scanner"));
    WriteInstallIni(root, "c:\\cdrom\\scanner.inf", "");
    // False even though the scanner file is installed, as the next line shows.
    EXPECT_FALSE(Removal().InstallInfFiles());
    EXPECT_TRUE(fs::exists(inf / "oem2.inf"));
    EXPECT_TRUE(fs::exists(inf / "oem0.inf"));  // no driver information file deleted
    EXPECT_TRUE(fs::exists(inf / "OEM7.INF"));
}

// Old files may be deleted only once the new printer file is in place; otherwise a failed
// installation would leave the machine with neither.
TEST(KestruneInstallInfFiles, APrinterFileThatCannotBeInstalledLeavesTheOldOnes) {
    mfptest::TempRoot root;
    InstallDevice(root);
    const fs::path inf = root.c() / "windows" / "inf";
    WriteFile(root.c() / "cdrom" / "readme.txt", "not a driver information file\r\n");
    // The first path does not exist; the second exists but does not hold a driver information
    // file. Both must fail in the same way.
    for (const char* printer : {"c:\\cdrom\\missing.inf", "c:\\cdrom\\readme.txt"}) {
        WriteInstallIni(root, "", printer);
        EXPECT_FALSE(Removal().InstallInfFiles()) << printer;
        EXPECT_TRUE(fs::exists(inf / "oem0.inf")) << printer;
        EXPECT_TRUE(fs::exists(inf / "OEM7.INF")) << printer;
    }
}

}  // namespace
