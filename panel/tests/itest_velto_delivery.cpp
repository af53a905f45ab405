// VELTO, mfpsim and the recorder as real processes: the device's application
// key for each kind of destination (folder, e-mail, paint, a program, an
// Office page) runs a scan-to job that writes its file into the entry's
// folder and hands it to the recorder standing behind the desktop's opener,
// the mail composer and the programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "recorder_log.h"
#include "velto_process_fixture.h"
#include "win/profile.h"
#include "win/root.h"
#include "win/window.h"

namespace {

namespace fs = std::filesystem;

using paneltest::RunMfpsim;
using paneltest::WaitFor;

// The one file of a folder with this extension.
std::optional<fs::path> OnlyFile(const fs::path& folder, const std::string& extension) {
    // Stays empty when nothing matches or the folder cannot be read: the error code ends the loop
    // instead of throwing. The extension is compared with its dot, as in ".bmp".
    std::optional<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != extension) continue;
        // A second match gives the same answer as none, so a job that leaves two pages fails its
        // test instead of having one picked by directory order.
        if (found) return std::nullopt;
        found = it->path();
    }
    return found;
}

class VeltoDeliveryTest : public paneltest::VeltoProcessTest {
protected:
    void SetUp() override {
        paneltest::VeltoProcessTest::SetUp();
        // A fatal assertion in the base set-up returns only from that function, so it is checked
        // here before the root is used.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(plat::SetRootSetting("shell.opener", opener_.string()));
        ASSERT_TRUE(plat::SetRootSetting("mail.composer", composer_.string()));
        mfptest::InstallRecorderAs(opener_);
        mfptest::InstallRecorderAs(composer_);
        fs::remove(root_.c() / "windows" / "system32" / "mspaint.exe");
        mfptest::InstallRecorderAs(root_.c() / "windows" / "system32" / "mspaint.exe");
        mfptest::InstallRecorderAs(viewer_);
        // The settings must be in place before the test calls StartPanel.
        WriteSettings();
    }

    // The last job's panel back in the tray.
    void BeforePanelQuits() override {
        const HWND panel = FindWindowA("TLogoForm", "Velto");
        // The wait's result is dropped: if the panel is still visible at the limit, quitting goes
        // ahead anyway.
        WaitFor([&] { return !IsWindowVisible(panel); }, 10000);
    }

    // Five entries, each saving BMP pages (TIFF for the program) into its own folder.
    void WriteSettings() {
        const std::string file = "c:\\Program Files\\Velto\\VELTO.INI";
        auto write = [&](const std::string& section, const char* key, const std::string& value) {
            WritePrivateProfileStringA(section.c_str(), key, value.c_str(), file.c_str());
        };
        struct Entry {
            const char* name;
            const char* path;
            const char* office;
            const char* folder;
            const char* format;
        };
        // An entry's index is its section number and also the number Deliver sends with the key,
        // so the order matters. The first two have the same empty Path and Office "-1"; only
        // place, name and folder set them apart. Excel has no program path either and is marked by
        // its Office value.
        const Entry entries[] = {
            {"To File", "", "-1", "c:\\Scans\\Folder", "1"},
            {"Email", "", "-1", "c:\\Scans\\Mail", "1"},
            {"Paint", "C:\\WINDOWS\\system32\\mspaint.exe", "-1", "c:\\Scans\\Paint", "1"},
            {"Viewer", "c:\\Program Files\\Image View\\view.exe", "-1", "c:\\My Scans", "2"},
            {"Excel", "", "1", "c:\\Scans\\Excel", "1"},
        };
        write("ApInfo", "ApNumber", "5");
        write("ApInfo", "DefaultNumber", "3");
        write("Papy", "Find", "1");
        // Each entry is spread over two sections. Entry 3 gives [3] FName=Viewer|3 with its Path
        // and Office, and [Viewer] FilePath=c:\My Scans with File=2. The bound must match the
        // table and ApNumber.
        for (int i = 0; i < 5; ++i) {
            const std::string s = std::to_string(i);
            write(s, "FName", std::string(entries[i].name) + "|" + s);
            write(s, "DName", entries[i].name);
            write(s, "Name", entries[i].name);
            write(s, "Path", entries[i].path);
            write(s, "Office", entries[i].office);
            write(entries[i].name, "FilePath", entries[i].folder);
            write(entries[i].name, "File", entries[i].format);
            write(entries[i].name, "Resolution", "0");  // 100 dpi: quick pages
        }
    }

    // Presses the application key of the entry and returns the hand-off it led to.
    std::optional<mfptest::RecordedStart> Deliver(int entry) {
        // Records pile up over the test's five jobs, so they are counted before the key is
        // pressed; counted afterwards, a quick job's record could already be included and the wait
        // would look for one too many.
        const std::size_t before = mfptest::ReadRecordedStarts(records_).size();
        if (RunMfpsim({"ctl", "key", "0", "0", "2", std::to_string(entry)}) != 0) return std::nullopt;
        auto starts = mfptest::WaitForRecordedStarts(records_, before + 1, 90000);
        // Exactly one new record is accepted: a timeout and a job that starts two programs both
        // come back empty.
        if (starts.size() != before + 1) return std::nullopt;
        return starts.back();
    }

    // These initialisers may use root_ because it belongs to the base class, which is constructed
    // first.
    fs::path opener_ = root_.path() / "desktop" / "xdg-open";
    fs::path composer_ = root_.path() / "desktop" / "xdg-email";
    fs::path viewer_ = root_.c() / "Program Files" / "Image View" / "view.exe";
    fs::path records_ = mfptest::RecorderFolder(root_.path());
};

TEST_F(VeltoDeliveryTest, EachKindOfDestinationGetsItsScan) {
    StartPanel();
    // The panel prints its user buttons at the end of its first show, from which its button thread
    // runs, so no key is pressed before this line appears.
    ASSERT_TRUE(WaitFor([&] { return Output().find("button 6:") != std::string::npos; })) << Output();
    const fs::path scans = root_.c() / "Scans";
    using Args = std::vector<std::string>;

    auto folder = Deliver(0);
    ASSERT_TRUE(folder) << Output();
    // Here the opener receives the folder itself, not the page, so the page is checked separately.
    EXPECT_EQ(folder->argv, (Args{opener_.string(), (scans / "Folder").string()}));
    EXPECT_TRUE(OnlyFile(scans / "Folder", ".bmp"));

    auto mail = Deliver(1);
    ASSERT_TRUE(mail) << Output();
    auto page = OnlyFile(scans / "Mail", ".bmp");
    ASSERT_TRUE(page);
    EXPECT_EQ(mail->argv, (Args{composer_.string(), "--attach", page->string()}));

    auto paint = Deliver(2);
    ASSERT_TRUE(paint) << Output();
    page = OnlyFile(scans / "Paint", ".bmp");
    ASSERT_TRUE(page);
    EXPECT_EQ(paint->argv, (Args{(root_.c() / "windows" / "system32" / "mspaint.exe").string(), page->string()}));

    auto viewer = Deliver(3);
    ASSERT_TRUE(viewer) << Output();
    page = OnlyFile(root_.c() / "My Scans", ".tif");
    ASSERT_TRUE(page);
    EXPECT_EQ(viewer->argv, (Args{viewer_.string(), page->string()}));  // the folder's blank stays inside

    auto excel = Deliver(4);
    ASSERT_TRUE(excel) << Output();
    page = OnlyFile(scans / "Excel", ".bmp");
    // The Office job leaves two files, the scanned page and a sheet that shows it, and only the
    // sheet is handed over.
    auto sheet = OnlyFile(scans / "Excel", ".xls");
    ASSERT_TRUE(page && sheet);
    EXPECT_EQ(excel->argv, (Args{opener_.string(), sheet->string()}));
    std::ifstream in(*sheet, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    // The sheet is searched as text and must name the image by bare file name, without a folder,
    // which resolves because both lie side by side.
    EXPECT_NE(content.str().find("src='" + page->filename().string() + "' width="), std::string::npos) << content.str();
}

}  // namespace
