// Destination delivery against real processes: the recorder stands in for the
// desktop's opener, the mail composer and the entries' programs, and each
// test reads what was started (program, argument vector, working directory).
// The Office page is checked byte for byte; the mail hand-off goes through the
// installed mapi32 stand-in.
#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <iterator>
#include <sstream>

#include "destination_delivery.h"
#include "destinations/settings_file.h"
#include "imaging/image_files.h"
#include "mail_handoff.h"
#include "page_image.h"
#include "recorder_log.h"
#include "temp_root.h"
#include "win/codepage.h"
#include "win/mail.h"
#include "win/module.h"
#include "win/registry.h"
#include "win/root.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Stands in for the panel's dialog: the delivery reads and clears these lists instead of real
// controls, and no window handle exists. Hiding and mailing go into one event list, so a test can
// check their order as well as their content.
struct FakeDialog : velto::DeliveryView {
    std::vector<std::string> attachments;
    std::vector<std::string> memo;
    std::vector<std::string> events;  // "hide", "mail <list>" in order
    HWND DialogWindow() override { return nullptr; }
    std::vector<std::string> Attachments() override { return attachments; }
    void ClearAttachments() override { attachments.clear(); }
    void ClearMemo() override { memo.clear(); }
    void AddMemoLine(const std::string& line) override { memo.push_back(line); }
    std::vector<std::string> MemoLines() override { return memo; }
    void HidePanel() override { events.push_back("hide"); }
    void SendScansByMail(const std::string& list) override { events.push_back("mail " + list); }
};

// Registers a program the way Windows installers do, under the App Paths key named after its
// executable. The value is stored in its Windows spelling. A failed ASSERT leaves only this
// helper, so the calling test goes on.
void SetAppPath(const std::string& executable, const std::string& value) {
    HKEY key = nullptr;
    const std::string path = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + executable;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The null value name addresses the key's default value, which is where an App Paths entry
    // keeps the program's path. The byte count includes the terminating zero, as REG_SZ data
    // requires.
    ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// A white page saved as a 1-bit BMP.
void SavePage(const fs::path& linuxFile, const std::string& windowsName, int width, int height) {
    // Both names must denote the same file: the folder is made through the Linux path, while the
    // bitmap is written through the Windows one.
    fs::create_directories(linuxFile.parent_path());
    velto::PageImage image;
    // A row is rounded up to whole 32-bit words, as BMP rows are: a width of 100 gives 131 / 32 =
    // 4 words, so 16 bytes, and 1654 gives 52 words, so 208 bytes. Palette index 0 is white.
    ASSERT_TRUE(image.Create(width, height, 1, (width + 31) / 32 * 4, {{255, 255, 255}, {0, 0, 0}}));
    ASSERT_EQ(plat::imaging::SaveImage(image, windowsName, plat::imaging::FileFormat::Bmp), plat::imaging::kSaveOk);
}

// Binary mode keeps the carriage returns that the page comparison depends on. A file that cannot
// be opened reads as an empty string, so a missing page shows up as a failed comparison.
std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Gives each test its own root with a C: drive, the recorder in the opener's place, a fixed clock
// and one scanned page. root_ is declared before the paths because their initialisers are computed
// from it, and members are initialised in declaration order.
class Delivery : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(plat::SetRootSetting("shell.opener", opener_.string()));
        // Pages are named by the time of delivery, so the clock is pinned: 04:05:06 on this day
        // yields the stem 20261216-040506 that the Office tests look for.
        ASSERT_TRUE(plat::SetRootSetting("clock.local", "2026-12-16 04:05:06"));
        mfptest::InstallRecorderAs(opener_);
        fs::create_directories(root_.c() / "velto");
        SavePage(scans_ / "20261216-040000.bmp", kFirst, 100, 141);
    }

    // Started programs run as separate processes, so their records arrive later than the call that
    // started them. Callers assert the size before they index the result.
    std::vector<mfptest::RecordedStart> Starts(std::size_t count) {
        return mfptest::WaitForRecordedStarts(mfptest::RecorderFolder(root_.path()), count);
    }
    // Absence can only be shown by waiting: this asks for one start, gives it a limit of 300, and
    // passes if none was recorded by then.
    bool NothingStarted() { return mfptest::WaitForRecordedStarts(mfptest::RecorderFolder(root_.path()), 1, 300).empty(); }
    // Removes the whole record, so that the next wait counts from zero. It does no harm when
    // nothing has been recorded yet.
    void ForgetStarts() { fs::remove_all(mfptest::RecorderFolder(root_.path())); }
    // An entry of the settings file.
    void Entry(int index, const std::string& name, const std::string& path, int office = -1) {
        // The section is the entry's number as text. Writing the same number again replaces the
        // earlier entry's values, which the tables below use to change a destination between
        // cases.
        const std::string s = std::to_string(index);
        // FName carries the number after a bar while DName is the bare name: entry 2 called Paint
        // gets "Paint|2" and "Paint".
        settings_.WriteString(s, "FName", name + "|" + s);
        settings_.WriteString(s, "DName", name);
        settings_.WriteString(s, "Path", path);
        // Ordinary programs keep the default -1 and are found by their path; Office entries carry
        // a kind here and an empty path.
        settings_.WriteInteger(s, "Office", office);
    }
    // Splits at the backslashes and appends each part to the real C: folder, so blanks inside a
    // part survive. The spelling must match the disk, since the result is used as a Linux path.
    fs::path Program(const std::string& windowsTail) {  // "Apps\x.exe" under c:
        fs::path p = root_.c();
        std::stringstream in(windowsTail);
        for (std::string part; std::getline(in, part, '\\');) p /= part;
        return p;
    }

    // These are the Windows spellings handed to the delivery. scans_ and firstReal_ below are the
    // same folder and file as Linux paths, which is what the started programs must receive.
    static constexpr const char* kFolder = "c:\\My Scans";
    static constexpr const char* kFirst = "c:\\My Scans\\20261216-040000.bmp";
    mfptest::TempRoot root_;
    fs::path opener_ = root_.path() / "desktop" / "opener";
    fs::path scans_ = root_.c() / "My Scans";
    fs::path firstReal_ = scans_ / "20261216-040000.bmp";
    destinations::SettingsFile settings_{"c:\\velto\\VELTO.INI"};
    FakeDialog dialog_;
};

// The cases run in table order on one settings file and one registry, so each inherits what
// earlier ones left. The case for the document application at 2 itself arranges nothing and relies
// on the entry written just before it; reordering the table changes its meaning.
TEST_F(Delivery, EachDestinationStartsItsProgramWithTheFileAsOneArgument) {
    const fs::path paint = Program("Program Files\\Paint Box\\paint.exe");
    const fs::path appPathsPaint = Program("windows\\system32\\mspaint.exe");
    const fs::path papyrant = Program("Program Files\\Papy Rant\\Quillbox.exe");
    const fs::path viewer = Program("Program Files\\Image View\\view.exe");
    // The same recorder stands behind every program, so the first element of the recorded argument
    // vector tells which of them was chosen.
    for (const fs::path& p : {paint, appPathsPaint, papyrant, viewer}) mfptest::InstallRecorderAs(p);
    fs::create_directories(root_.c() / "Paint Folder");

    struct Case {
        const char* situation;
        std::function<void()> arrange;
        int entry;
        const char* firstFile;
        Args expected;  // empty: nothing starts
    };
    const std::string first = firstReal_.string();
    const Case cases[] = {
        {"folder", [] {}, 0, kFirst, {opener_.string(), scans_.string()}},
        {"paint with its program", [&] { Entry(2, "Paint", "c:\\Program Files\\Paint Box\\paint.exe"); }, 2, kFirst,
         {paint.string(), first}},
        {"paint with only App Paths",
         [&] {
             // This path does not exist, which leaves the registered mspaint.exe as the program to
             // start. The registered value is spelled in capitals while the folder on disk is
             // lower case, so the case also covers a lookup that ignores case.
             Entry(2, "Paint", "c:\\nowhere\\paint.exe");
             SetAppPath("mspaint.exe", "C:\\WINDOWS\\system32\\mspaint.exe");
         },
         2, kFirst, {appPathsPaint.string(), first}},
        {"paint with a folder as its path",
         [&] {
             Entry(2, "Paint", "c:\\Paint Folder");
             // Drops the key set by the preceding case, so no registered paint program remains and
             // the existing folder goes to the opener instead.
             RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\mspaint.exe");
         },
         2, kFirst, {opener_.string(), (root_.c() / "Paint Folder").string()}},
        {"paint with the first file missing", [&] { Entry(2, "Paint", "c:\\Program Files\\Paint Box\\paint.exe"); }, 2,
         "c:\\My Scans\\missing.bmp", {}},
        {"document application at 3",
         [&] {
             Entry(3, "Papyrant", "c:\\Program Files\\Papy Rant\\Quillbox.exe");
             // With Find at 0 the document application is started bare: the expected vector holds
             // the program and no page.
             settings_.WriteInteger("Papy", "Find", 0);
         },
         3, kFirst, {papyrant.string()}},
        {"document application at 2, another program at 3",
         [&] {
             // Find is still 0 from the case before, yet the viewer at 3 gets its page: the bare
             // start belongs to the document application and not to position 3.
             Entry(2, "Papyrant", "c:\\Program Files\\Papy Rant\\Quillbox.exe");
             Entry(3, "Viewer", "c:\\Program Files\\Image View\\view.exe");
         },
         3, kFirst, {viewer.string(), first}},
        {"document application at 2 itself", [] {}, 2, kFirst, {papyrant.string()}},
        {"document application with Find 1",
         [&] {
             Entry(3, "Papyrant", "c:\\Program Files\\Papy Rant\\Quillbox.exe");
             // The same entry as before with only this setting changed; now the page is passed as
             // the argument.
             settings_.WriteInteger("Papy", "Find", 1);
         },
         3, kFirst, {papyrant.string(), first}},
        {"a program whose folder has blanks", [&] { Entry(4, "Viewer", "c:\\Program Files\\Image View\\view.exe"); }, 4,
         kFirst, {viewer.string(), first}},
        {"a program with the first file missing",
         [&] { Entry(4, "Viewer", "c:\\Program Files\\Image View\\view.exe"); }, 4, "c:\\My Scans\\missing.bmp", {}},
        {"an unknown Office kind", [&] { Entry(5, "Odd", "", 7); }, 5, kFirst, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        // The record is emptied before the delivery, never after it, so a start found below
        // belongs to this case.
        ForgetStarts();
        c.arrange();
        velto::DestinationDelivery(dialog_, settings_).DeliverScans(c.entry, c.firstFile, kFolder, 0);
        if (c.expected.empty()) {
            EXPECT_TRUE(NothingStarted());
            continue;
        }
        auto starts = Starts(1);
        ASSERT_EQ(starts.size(), 1u);
        // Comparing the whole vector shows that a path with blanks, such as the one in My Scans,
        // arrives as one argument without quotes and that nothing extra is passed.
        EXPECT_EQ(starts[0].argv, c.expected);
    }
}

TEST_F(Delivery, MailJoinsTheAttachmentsHidesThePanelAndHandsThemOver) {
    // Neither file exists on disk. The names are still expected in the mail list, so this step
    // joins them without looking for the files.
    dialog_.attachments = {"c:\\My Scans\\a.bmp", "c:\\My Scans\\b.bmp"};
    velto::DestinationDelivery(dialog_, settings_).DeliverScans(1, "c:\\My Scans\\a.bmp", kFolder, 0);
    EXPECT_TRUE(dialog_.attachments.empty());
    // The exact list proves two orders: the panel is hidden before the mail is sent, and the
    // attachments are joined before they are cleared, since otherwise the text after "mail" would
    // be empty.
    EXPECT_EQ(dialog_.events, (Args{"hide", "mail c:\\My Scans\\a.bmp;c:\\My Scans\\b.bmp"}));
    EXPECT_TRUE(NothingStarted());
}

// The Office page of one 1654 x 2338 page (and a missing one, left out).
std::string OfficePage(const std::string& size) {
    // The title is written as raw bytes, independent of the source file's encoding. A hex escape
    // swallows any hex digits that follow it, which is why the last character is an escape too.
    // The blank before the size comes from this template, so callers pass the size without one.
    return "<html>\r\n<head>\r\n<title>\xB7\x73\xBA\xF4\xAD\xB6\x31</title>\r\n</head>\r\n"
           "<body><p>\r\n<img border=0 src='20261216-040100.bmp' " +
           size + "></p>\r\n</body>\r\n</html>\r\n";
}

TEST_F(Delivery, OfficePagesAreWrittenByteForByteAndOpened) {
    SavePage(scans_ / "20261216-040100.bmp", "c:\\My Scans\\20261216-040100.bmp", 1654, 2338);
    SavePage(scans_ / "20261216-040200.bmp", "c:\\My Scans\\20261216-040200.bmp", 1050, 600);
    struct Case {
        int kind;
        int sizeIndex;
        const char* locale;  // LC_ALL for the writing; null: as it is
        std::string image;
        std::string size;
        const char* extension;
    };
    // The clock stands still, so the Word cases write the same .doc name one after another, and
    // each must replace the page left by the one before.
    const Case cases[] = {
        {velto::kOfficeExcel, 0, nullptr, "20261216-040100.bmp", "width=1654 height=2338", ".xls"},
        {velto::kOfficePowerPoint, 0, nullptr, "20261216-040100.bmp", "width=1654 height=2338", ".ppt"},
        {velto::kOfficeWord, 0, nullptr, "20261216-040100.bmp", "width=800 height=1130.83429336548", ".doc"},
        {velto::kOfficeWord, 0, "de_DE.UTF-8", "20261216-040100.bmp", "width=800 height=1130.83429336548", ".doc"},
        {velto::kOfficeWord, velto::kBusinessCardSize, nullptr, "20261216-040200.bmp", "width=1050 height=600", ".doc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind * 10 + c.sizeIndex);
        ForgetStarts();
        // The second name has no file behind it. The expected page has a single image, so the
        // missing one must be dropped without failing the delivery.
        dialog_.attachments = {"c:\\My Scans\\" + c.image, "c:\\My Scans\\gone.bmp"};
        std::string before;
        // A comma locale, where the machine has one (the writer never asks the locale).
        if (c.locale != nullptr) {
            // Copied into a string because the pointer returned by setlocale may be overwritten by
            // the next call.
            before = std::setlocale(LC_ALL, nullptr);
            // In a German locale a printed fraction would read 1130,83 with a comma, which would
            // break the HTML size. Where that locale is not installed, the case falls back to "C"
            // and repeats the plain Word case.
            if (std::setlocale(LC_ALL, c.locale) == nullptr) std::setlocale(LC_ALL, "C");
        }
        const std::string target = velto::DestinationDelivery(dialog_, settings_).WriteOfficePage(c.kind, kFolder, c.sizeIndex);
        // Restored before the checks, so that a failed one cannot leave the locale changed for
        // later tests.
        if (c.locale != nullptr) std::setlocale(LC_ALL, before.c_str());
        // Named by the moment of delivery (the set clock) with the kind's extension.
        EXPECT_EQ(target, std::string("c:\\My Scans\\20261216-040506") + c.extension);
        const fs::path real = scans_ / (std::string("20261216-040506") + c.extension);
        std::string expected = OfficePage(c.size);
        // The template names the first image; 19 is the length of that name (8 + 1 + 6 + 4
        // characters).
        if (c.image != "20261216-040100.bmp") expected.replace(expected.find("20261216-040100.bmp"), 19, c.image);
        EXPECT_EQ(ReadBytes(real), expected);
        EXPECT_TRUE(dialog_.attachments.empty());
        // No temporary file is left, and every src names a file of the folder.
        for (const auto& entry : fs::directory_iterator(scans_)) {
            // Pages from earlier cases are still in the folder, so names with the clock's stem are
            // accepted with whatever extension follows; anything else besides the bitmaps counts
            // as a leftover.
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(entry.path().extension() == ".bmp" || name.starts_with("20261216-040506.")) << name;
        }
        // The page refers to its image by bare file name, so the bitmap has to stay in the same
        // folder after the attachments are cleared.
        EXPECT_TRUE(fs::exists(scans_ / c.image));
        auto starts = Starts(1);
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts[0].argv, (Args{opener_.string(), real.string()}));
    }
}

TEST_F(Delivery, AnOfficeEntryDeliversThePageOfItsKind) {
    Entry(3, "Excel", "", velto::kOfficeExcel);
    // The images of the page come from the dialog's attachments, so the list is filled as well as
    // the first file being passed.
    dialog_.attachments = {kFirst};
    velto::DestinationDelivery(dialog_, settings_).DeliverScans(3, kFirst, kFolder, 0);
    EXPECT_TRUE(fs::exists(scans_ / "20261216-040506.xls"));
    auto starts = Starts(1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].argv, (Args{opener_.string(), (scans_ / "20261216-040506.xls").string()}));
}

// Opening a destination passes no scan. For paint the table walks the search order: the system
// directory, then App Paths, then nothing. As above, the cases build on each other and must keep
// their order.
TEST_F(Delivery, OpenDestinationStartsTheEntriesWithoutAFile) {
    const fs::path systemPaint = Program("windows\\system32\\mspaint.exe");
    const fs::path otherPaint = Program("Program Files\\Paint Box\\paint.exe");
    const fs::path viewer = Program("Program Files\\Image View\\view.exe");
    const fs::path word = Program("Program Files\\Office\\WINWORD.EXE");
    // The system directory's paint program is left out here because its own case installs it
    // later, and the case after that removes it again.
    for (const fs::path& p : {otherPaint, viewer, word}) mfptest::InstallRecorderAs(p);
    Entry(3, "Viewer", "c:\\Program Files\\Image View\\view.exe");
    Entry(4, "Word", "", velto::kOfficeWord);
    Entry(5, "Excel", "", velto::kOfficeExcel);
    // Only Word gets a key. Excel's entry is otherwise alike, so its case shows that an Office
    // program without a registered path is not started.
    SetAppPath("Winword.exe", "c:\\Program Files\\Office\\WINWORD.EXE");
    const std::string documents = (root_.c() / "Documents and Settings").string();
    struct Case {
        const char* situation;
        std::function<void()> arrange;
        int entry;
        // For entry 0 this only says that something starts; its argument is checked separately
        // below. An empty list again means no start.
        Args expected;
        // Left empty where the working directory is not checked.
        std::string cwd;
    };
    const Case cases[] = {
        {"folder: the documents folder", [] {}, 0, {opener_.string()}, {}},
        {"paint in the system directory", [&] { mfptest::InstallRecorderAs(systemPaint); }, 2, {systemPaint.string()},
         (root_.c() / "windows" / "system32").string()},
        {"paint through App Paths",
         [&] {
             fs::remove(systemPaint);
             SetAppPath("mspaint.exe", "c:\\Program Files\\Paint Box\\paint.exe");
         },
         2, {otherPaint.string()}, {}},
        {"paint nowhere",
         [&] { RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\mspaint.exe"); },
         2, {}, {}},
        {"a program", [] {}, 3, {viewer.string()}, {}},
        {"Word with its App Paths key", [] {}, 4, {word.string()}, {}},
        {"Excel without its key", [] {}, 5, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        ForgetStarts();
        c.arrange();
        velto::DestinationDelivery(dialog_, settings_).OpenDestination(c.entry);
        if (c.expected.empty()) {
            EXPECT_TRUE(NothingStarted());
            continue;
        }
        auto starts = Starts(1);
        ASSERT_EQ(starts.size(), 1u);
        if (c.entry == 0) {
            ASSERT_EQ(starts[0].argv.size(), 2u);
            // Only the two ends of the documents path are checked; the folders between them are
            // left open.
            EXPECT_TRUE(starts[0].argv[1].starts_with(documents)) << starts[0].argv[1];
            EXPECT_TRUE(fs::path(starts[0].argv[1]).filename() == "My Documents") << starts[0].argv[1];
        } else {
            EXPECT_EQ(starts[0].argv, c.expected);
        }
        if (!c.cwd.empty()) {
            // canonical resolves symbolic links in the expected path, so a linked temporary folder
            // does not cause a false mismatch. It throws if the folder does not exist.
            EXPECT_EQ(fs::path(starts[0].cwd), fs::canonical(c.cwd));
        }
    }
    // Entry 1: an empty mail, the panel hidden first; nothing scanned or attached.
    dialog_.attachments = {kFirst};
    velto::DestinationDelivery(dialog_, settings_).OpenDestination(1);
    // The events are not cleared between the cases, so this exact comparison also shows that none
    // of the earlier openings hid the panel or sent mail.
    EXPECT_EQ(dialog_.events, (Args{"hide", "mail "}));
    EXPECT_EQ(dialog_.attachments, (Args{kFirst}));
}

// For Word the height follows the width's scaling: 2338 * 800 / 1654 = 1130.83429336548 to 15
// significant digits, and a whole result such as 800 has no decimals. Size index 4 keeps the
// pixels even for Word. The result begins with a blank, so it can directly follow the image's src
// attribute.
TEST(OfficeImageSize, WordScalesToEightHundredWideOthersKeepThePixels) {
    EXPECT_EQ(velto::OfficeImageSize(velto::kOfficeWord, 0, 1654, 2338), " width=800 height=1130.83429336548");
    EXPECT_EQ(velto::OfficeImageSize(velto::kOfficeWord, 0, 1000, 1000), " width=800 height=800");
    EXPECT_EQ(velto::OfficeImageSize(velto::kOfficeWord, 4, 1050, 600), " width=1050 height=600");
    EXPECT_EQ(velto::OfficeImageSize(velto::kOfficeExcel, 0, 1654, 2338), " width=1654 height=2338");
}

// Gives each test a root with two pages and the recorder as mail composer. The MAPI library is not
// installed here, because one test needs it to be absent; the others call InstallMapi first.
class MailHandOff : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(plat::SetRootSetting("mail.composer", composer_.string()));
        mfptest::InstallRecorderAs(composer_);
        SavePage(root_.c() / "My Scans" / "a.bmp", "c:\\My Scans\\a.bmp", 16, 16);
        SavePage(root_.c() / "My Scans" / "b.bmp", "c:\\My Scans\\b.bmp", 16, 16);
    }
    // The root's system directory, as the platform spells it.
    fs::path SystemFolder() {
        // Looks for the folder that is really there, because Linux names are case-sensitive and
        // the root may hold it in another spelling. The lower-case name is only the fallback.
        for (const auto& e : fs::directory_iterator(root_.c()))
            if (plat::EqualNoCaseUtf8(e.path().filename().string(), "windows")) return e.path() / "system32";
        return root_.c() / "windows" / "system32";
    }
    void InstallMapi() {
        // copy_file throws if the target already exists, so this can be called once per root.
        fs::copy_file(mfptest::BinDir() / "system" / "libmapi32.so", SystemFolder() / "libmapi32.so");
    }
    mfptest::TempRoot root_;
    fs::path composer_ = root_.path() / "desktop" / "composer";
    fs::path folder_ = root_.path() / "recorder";
};

TEST_F(MailHandOff, PagesReachTheComposerAsAttachmentsWithRealPaths) {
    InstallMapi();
    // The joined list is split at the semicolon, and each page becomes its own --attach pair with
    // its Linux path, in the order given.
    ASSERT_TRUE(velto::SendDocumentsThroughMapi("c:\\My Scans\\a.bmp;c:\\My Scans\\b.bmp"));
    auto starts = mfptest::ReadRecordedStarts(folder_);  // the hand-off waited for the composer
    ASSERT_EQ(starts.size(), 1u);
    const std::string scans = (root_.c() / "My Scans").string();
    EXPECT_EQ(starts[0].argv,
              (Args{composer_.string(), "--attach", scans + "/a.bmp", "--attach", scans + "/b.bmp"}));
    // An empty list: an empty message.
    fs::remove_all(folder_);
    // The record was removed just before, so the single start counted next is this one. It has no
    // --attach at all, not one with an empty path.
    ASSERT_TRUE(velto::SendDocumentsThroughMapi(""));
    starts = mfptest::ReadRecordedStarts(folder_);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].argv, (Args{composer_.string()}));
}

// Calls the library's exported function directly, to see the codes that SendDocumentsThroughMapi
// reduces to true or false.
TEST_F(MailHandOff, TheLibraryAnswersMapiCodes) {
    InstallMapi();
    HMODULE mapi = LoadLibraryA("MAPI32.DLL");
    ASSERT_NE(mapi, nullptr);
    auto send = reinterpret_cast<MapiSendDocumentsFunction>(GetProcAddress(mapi, "MAPISendDocuments"));
    ASSERT_NE(send, nullptr);
    // Writable arrays, because the MAPI function takes plain char pointers and string literals
    // cannot be passed to those.
    char delimiter[] = ";";
    char names[] = "";
    char good[] = "c:\\My Scans\\a.bmp";
    char missing[] = "c:\\My Scans\\a.bmp;c:\\My Scans\\none.bmp";
    EXPECT_EQ(send(0, delimiter, good, names, 0), SUCCESS_SUCCESS);
    // One missing file refuses the whole message, although the first file of the list exists.
    EXPECT_EQ(send(0, delimiter, missing, names, 0), MAPI_E_ATTACHMENT_NOT_FOUND);
    fs::create_directories(folder_);
    // The recorder takes its exit code from this file. The temporary stream is closed at the end
    // of the statement, so the 3 is on disk before the next send.
    std::ofstream(folder_ / "exit") << 3;  // the composer fails
    EXPECT_EQ(send(0, delimiter, good, names, 0), MAPI_E_FAILURE);
    ASSERT_TRUE(plat::SetRootSetting("mail.composer", (root_.path() / "none").string()));
    // A composer that cannot be started gives the same code as one that ran and failed.
    EXPECT_EQ(send(0, delimiter, good, names, 0), MAPI_E_FAILURE);
    // The two starts are the successful send and the one whose composer returned 3; the absent
    // composer could not record anything.
    EXPECT_EQ(mfptest::ReadRecordedStarts(folder_).size(), 2u);  // the missing file started nothing
    // Comes after the last call through send, since the pointer is no longer valid once the
    // library is unloaded.
    FreeLibrary(mapi);
}

TEST_F(MailHandOff, WithoutTheLibraryNothingIsSent) {
    // InstallMapi is not called, so the library cannot be loaded and the function must report
    // false, even though the page and the composer are both in place.
    EXPECT_FALSE(velto::SendDocumentsThroughMapi("c:\\My Scans\\a.bmp"));
    EXPECT_TRUE(mfptest::WaitForRecordedStarts(folder_, 1, 300).empty());
}

}  // namespace
