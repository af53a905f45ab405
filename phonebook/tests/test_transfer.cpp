// The character map, and downloads, uploads, imports and exports of the
// phone book against a device double and files in a fresh root.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "fake_flash.h"
#include "temp_root.h"
#include "transfer.h"
#include "win/root.h"

namespace {

using namespace phonebook;
using Bytes = std::vector<BYTE>;
using phonebooktest::FakeDevice;

// The defaulted comparison covers the columns flag too, so a row with the right texts but the
// wrong flag fails.
struct Row {
    std::string caption, name, number;
    bool columns;
    bool operator==(const Row&) const = default;
};

// Stands in for the window and records what a transfer asks of it. The counters add up over a
// view's life, while transferOn holds the latest state, so it can show that the commands were
// switched off again.
struct RecordingView : TransferView {
    std::map<ListId, std::vector<Row>> rows;
    int enabledLists = 0, firstGroup = 0, transferEnabled = 0;
    bool transferOn = false;  // upload and export enabled now
    // 610950, for example, is text 61095 with style 0, and 610931 is text 61093 with style 1.
    std::vector<int> messages;  // text id * 10 + style
    void EnableAndClearLists() override {
        ++enabledLists;
        rows.clear();
    }
    void AddRow(ListId list, const std::string& c, const std::string& n, const std::string& num, bool with) override {
        rows[list].push_back({c, n, num, with});
    }
    void ShowFirstGroup() override { ++firstGroup; }
    void EnableTransferCommands() override {
        ++transferEnabled;
        transferOn = true;
    }
    void DisableTransferCommands() override { transferOn = false; }
    void ShowMessage(int textId, int style) override { messages.push_back(textId * 10 + style); }
};

class PhoneBookTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(root_.c());
        // Two-digit keys are device codes in hex and give the PC character; four-digit keys are PC
        // characters in hex and give the device code in decimal. 11=1 and 0031=17 are the two
        // directions of '1', as 0x11 is 17.
        std::ofstream((root_.c() / "table.ini").string())
            << "[Table]\n01=A\n02=B\n11=1\n12=2\n0041=1\n0042=2\n0031=17\n0032=18\n0020=32\n";
        device_.flash = phonebooktest::SampleImage();
    }
    CharMap Map() const { return CharMap("c:\\table.ini"); }
    // Works on the fixture's own book, device and view, so a test can change them between two
    // calls on the same transfer.
    PhoneBookTransfer Transfer() { return PhoneBookTransfer(book_, device_, view_, Map()); }

    mfptest::TempRoot root_;
    PhoneBook book_;
    FakeDevice device_;
    RecordingView view_;
};

TEST_F(PhoneBookTransferTest, CharacterMapBothWays) {
    // Has neither a "0020" nor a "20" entry, which brings out how codes and characters without a
    // mapping are treated.
    std::ofstream((root_.c() / "sparse.ini").string()) << "[Table]\n01=A\n0041=1\n";
    const CharMap sparse("c:\\sparse.ini");
    struct Case {
        Bytes field;
        std::string text;
    };
    for (const Case& c : {Case{{0x01, 0x7E, 0x01}, "AA"},        // a code without an entry vanishes
                          Case{{0x20, 0x01, 0x20}, " A "},        // 0x20 is a space without a key
                          Case{{0x01, 0x01, 0x01, 0, 0x01}, "AAA"},  // the text ends at the NUL
                          Case{Bytes(20, 0x01), std::string(20, 'A')}}) {
        Bytes field = c.field;
        field.resize(21, 0);
        EXPECT_EQ(sparse.Decode(field.data(), 21), c.text);
    }
    // Names take 21 bytes and numbers 41, with the first argument choosing between them, and
    // unused bytes are zero.
    Bytes expected(21, 0);
    expected[0] = 1;
    expected[1] = '?';  // no "0020": a space uploads as a question mark
    expected[2] = '?';  // no mapping for 'z'
    EXPECT_EQ(sparse.ToDeviceChars(0, "A z"), expected);
    EXPECT_EQ(Map().ToDeviceChars(0, "A B")[1], 32) << "with \"0020\" a space stays a space";
    // 45 digits are cut to 40, so the last code is at 39 and the field still ends in a NUL.
    const Bytes number = Map().ToDeviceChars(1, std::string(45, '1'));
    ASSERT_EQ(number.size(), 41u);
    EXPECT_EQ(number[39], 17);
    EXPECT_EQ(number[40], 0) << "at most 40 codes";
}

TEST_F(PhoneBookTransferTest, DownloadFillsTablesAndLists) {
    PhoneBookTransfer t = Transfer();
    t.DownPHBKBtnClick();
    EXPECT_EQ(t.FileMode, 0);
    EXPECT_EQ(t.FlashWriteSize, 0x8078u);
    EXPECT_EQ(book_.oneTouch[0].name, "AB");
    EXPECT_EQ(book_.oneTouch[0].number, "12");
    // 0x75 is 112 + 5, though this key has index 1: the flag is kept as loaded, and the list still
    // names the group by the key's position.
    EXPECT_EQ(book_.oneTouch[1].flag, 0x75u);
    EXPECT_EQ(book_.oneTouch[1].name, "A") << "a group key keeps its own texts";
    EXPECT_EQ(book_.speedDial[5].name, "AB");
    EXPECT_EQ(book_.speedDial[6].name, "");
    EXPECT_EQ(book_.speedDial[6].flag, 255u);
    EXPECT_EQ(book_.Slot(0, 0), 5);
    EXPECT_EQ(book_.Slot(1, 0), 100);
    const auto& one = view_.rows[ListId::OneTouch];
    // Empty entries get a row as well, with columns false, so a row's index is the entry's index.
    ASSERT_EQ(one.size(), 12u);
    EXPECT_EQ(one[0], (Row{"*1", "AB", "12", true}));
    EXPECT_EQ(one[1], (Row{"*2", "Group2", "", true})) << "the label follows the position";
    EXPECT_EQ(one[11], (Row{"*12", "", "", false}));
    const auto& speed = view_.rows[ListId::SpeedDial];
    ASSERT_EQ(speed.size(), 100u);
    EXPECT_EQ(speed[5], (Row{"#05", "AB", "1", true}));
    EXPECT_EQ(speed[6], (Row{"#06", "", "", false}));
    EXPECT_EQ(speed[99].caption, "#99");
    EXPECT_EQ(view_.firstGroup, 1);
    EXPECT_EQ(view_.transferEnabled, 1);
    EXPECT_TRUE(view_.messages.empty());
}

TEST_F(PhoneBookTransferTest, LoadsThatFindNoBook) {
    // Not connected: nothing changes, also for an import.
    device_.connected = false;
    book_.speedDial[3] = {"keep", "1", 3};
    PhoneBookTransfer t = Transfer();
    t.DownPHBKBtnClick();
    // With no device an import ends early too: this file does not exist, yet the check for no
    // messages at the end of the test holds.
    t.Import("c:\\any.epf");
    EXPECT_EQ(view_.enabledLists, 0);
    EXPECT_EQ(book_.speedDial[3].name, "keep");

    // No phone book on the device: lists enabled and empty, nothing else.
    device_.connected = true;
    device_.info.Features = 30;
    t.DownPHBKBtnClick();
    EXPECT_EQ(view_.enabledLists, 1);
    EXPECT_EQ(book_.speedDial[3].flag, 255u);
    EXPECT_EQ(view_.firstGroup, 0);
    EXPECT_EQ(view_.transferEnabled, 0);

    // An image without the tag: group view shown, no entries, no upload.
    device_.info.Features = 31;
    // Breaks the KBHP tag at the start of the image; the device still answers the read.
    device_.flash[0] = 'X';
    t.DownPHBKBtnClick();
    EXPECT_TRUE(view_.rows.empty());
    EXPECT_EQ(view_.firstGroup, 1);
    EXPECT_EQ(view_.transferEnabled, 0);
    EXPECT_EQ(book_.Slot(0, 0), 255);
    EXPECT_TRUE(view_.messages.empty());
}

TEST_F(PhoneBookTransferTest, FailedReadAfterAGoodLoadLeavesNothingToUpload) {
    PhoneBookTransfer t = Transfer();
    t.DownPHBKBtnClick();
    ASSERT_TRUE(view_.transferOn);
    device_.readResult = 0;  // the image may be partly there: it does not count
    // The first load filled the book, so the failed one has to empty it and switch the transfer
    // commands off. The count of enables would stay at 1 and could not show this.
    t.DownPHBKBtnClick();
    EXPECT_EQ(view_.messages, std::vector<int>{610950});
    EXPECT_FALSE(view_.transferOn);
    EXPECT_TRUE(view_.rows.empty());
    EXPECT_EQ(book_.oneTouch[0].flag, 255u);
    EXPECT_EQ(book_.speedDial[5].flag, 255u);
    EXPECT_EQ(book_.Slot(0, 0), 255);
}

TEST_F(PhoneBookTransferTest, HostileReadSizeFailsTheDownload) {
    PhoneBookTransfer t = Transfer();
    // The last group ends at 0x4004 + 6 * 51 = 0x4136, the smallest size that holds all the
    // blocks. 0x4135 is one byte short, and 0xFFFFFFFF is far beyond the 0x8000-byte image.
    for (DWORD size : {DWORD{0}, DWORD{0x4135}, DWORD{0xFFFFFFFF}}) {
        view_ = RecordingView();
        device_.info.ReadSize = size;
        t.DownPHBKBtnClick();
        EXPECT_EQ(view_.messages, std::vector<int>{610950}) << size;
        EXPECT_EQ(view_.transferEnabled, 0);
    }
    device_.info.ReadSize = 0x4136;
    view_ = RecordingView();
    t.DownPHBKBtnClick();
    EXPECT_TRUE(view_.messages.empty());
    EXPECT_EQ(view_.transferEnabled, 1);
}

TEST_F(PhoneBookTransferTest, UploadSendsRecordAndSum) {
    PhoneBookTransfer t = Transfer();
    t.DownPHBKBtnClick();
    book_.speedDial[7] = {"BA", "21", 7};
    // The second size is larger than the 0x8078-byte record: the data write is then padded to the
    // device's size, while the sum stays that of the record.
    for (DWORD writeSize : {DWORD{0x8078}, DWORD{0x9000}}) {
        device_.writes.clear();
        view_.messages.clear();
        device_.info.WriteSize = writeSize;
        // Loads again to take up the new write size. This overwrites the tables, so the edit is
        // repeated.
        t.DownPHBKBtnClick();
        book_.speedDial[7] = {"BA", "21", 7};
        t.UploadBtnClick();
        ASSERT_EQ(device_.writes.size(), 2u);
        const Bytes& data = device_.writes[0];
        ASSERT_EQ(data.size(), writeSize);
        EXPECT_EQ(std::memcmp(data.data(), "FPEX", 4), 0);
        const DWORD sum = std::accumulate(data.begin(), data.begin() + 0x8078, DWORD{0});
        EXPECT_EQ(device_.writes[1], (Bytes{BYTE(sum >> 24), BYTE(sum >> 16), BYTE(sum >> 8), BYTE(sum)}))
            << "zero bytes beyond the record add nothing";
        // The edited dial in device codes, the loaded ones as they came.
        const BYTE* dial = data.data() + 120 + 0x2004 + 7 * 63;
        // "BA" becomes 2, 1 and a NUL. The number starts at offset 21 with '2' as 18, and the flag
        // at 62 is the dial's index.
        EXPECT_EQ(dial[0], 2);
        EXPECT_EQ(dial[1], 1);
        EXPECT_EQ(dial[2], 0);
        EXPECT_EQ(dial[21], 18);
        EXPECT_EQ(dial[62], 7);
        EXPECT_EQ(data[120 + 4], 1);
        EXPECT_EQ(data[120 + 4 + 63 + 62], 0x75);
        EXPECT_EQ(view_.messages, std::vector<int>{610931});
    }
    // A verdict of 0 gives the failure text 61094 in place of 61093.
    device_.verdict = 0;
    view_.messages.clear();
    t.UploadBtnClick();
    EXPECT_EQ(view_.messages, std::vector<int>{610940});
    EXPECT_EQ(t.MessageGuard, 0);

    // A refused data write sends no sum, which would commit it.
    device_.verdict = 1;
    device_.dataResult = 0;
    device_.writes.clear();
    view_.messages.clear();
    t.UploadBtnClick();
    EXPECT_EQ(device_.writes.size(), 1u);
    EXPECT_EQ(view_.messages, std::vector<int>{610940});
}


// Each load and save looks each code up once; a table changed between two
// of them is what the next one uses.
TEST_F(PhoneBookTransferTest, TableChangedBetweenTransfersIsReadAgain) {
    PhoneBookTransfer t = Transfer();
    t.DownPHBKBtnClick();
    EXPECT_EQ(book_.oneTouch[0].name, "AB");
    book_.speedDial[7] = {"BA", "21", 7};
    t.UploadBtnClick();
    ASSERT_EQ(device_.writes.size(), 2u);
    EXPECT_EQ(device_.writes[0][120 + 0x2004 + 7 * 63], 2);

    std::ofstream((root_.c() / "table.ini").string(), std::ios::trunc)
        << "[Table]\n01=X\n02=Y\n11=1\n12=2\n0041=5\n0042=6\n0031=17\n0032=18\n";
    // The flash still has codes 1 and 2 for the first key, which the new table reads as X and Y.
    t.DownPHBKBtnClick();
    EXPECT_EQ(book_.oneTouch[0].name, "XY");
    device_.writes.clear();
    book_.speedDial[7] = {"BA", "21", 7};
    t.UploadBtnClick();
    ASSERT_EQ(device_.writes.size(), 2u);
    const BYTE* dial = device_.writes[0].data() + 120 + 0x2004 + 7 * 63;
    EXPECT_EQ(dial[0], 6);
    EXPECT_EQ(dial[1], 5);
}
TEST_F(PhoneBookTransferTest, UploadRefusedWithoutRoomOrConnection) {
    PhoneBookTransfer t = Transfer();
    device_.info.WriteSize = 0x8077;  // cannot hold the record
    t.DownPHBKBtnClick();
    // The device is one byte too small: nothing is sent, not even part of the record, and a
    // message says so. Without a connection, below, the upload ends without a message.
    t.UploadBtnClick();
    EXPECT_TRUE(device_.writes.empty());
    EXPECT_EQ(view_.messages, std::vector<int>{610940});

    device_.connected = false;
    view_.messages.clear();
    t.UploadBtnClick();
    EXPECT_TRUE(view_.messages.empty());
}

TEST_F(PhoneBookTransferTest, ExportAndImportKeepPcText) {
    PhoneBookTransfer t = Transfer();
    t.DownPHBKBtnClick();
    book_.speedDial[9] = {"Zed ", "5#*-", 9};  // no mapping needed in a file
    // The name is cut at its first dot and gets .epf, so the file is book.epf.
    t.Export("c:\\book.old.epf");
    EXPECT_EQ(t.FileMode, 1);
    std::ifstream in((root_.c() / "book.epf").string(), std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(file.size(), 0x8078u);
    EXPECT_EQ(file[4] | (file[5] << 8), 0x8078);
    // Reads up to the first NUL, so the blank after Zed is part of what was stored, in plain
    // characters.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()) + 120 + 0x2004 + 9 * 63), "Zed ");

    PhoneBook other;
    RecordingView otherView;
    PhoneBookTransfer u(other, device_, otherView, Map());
    u.Import("c:\\book.epf");
    EXPECT_EQ(other.speedDial[9].name, "Zed ");
    EXPECT_EQ(other.speedDial[9].number, "5#*-");
    // Taken as device codes, 'A' and 'B' (0x41 and 0x42) have no table entry and would vanish,
    // leaving an empty name.
    EXPECT_EQ(other.oneTouch[0].name, "AB") << "texts taken as they are in the file";
    EXPECT_EQ(other.Slot(1, 0), 100);
    EXPECT_EQ(otherView.transferEnabled, 1);
}

TEST_F(PhoneBookTransferTest, BrokenImportFileFailsTheLoad) {
    // The header and all but the last byte of the groups, one less than the 0x4136 image bytes a
    // load needs.
    std::ofstream((root_.c() / "short.epf").string(), std::ios::binary) << std::string(120 + 0x4135, 'K');
    PhoneBookTransfer t = Transfer();
    for (const char* name : {"c:\\short.epf", "c:\\missing.epf"}) {
        view_ = RecordingView();
        t.Import(name);
        EXPECT_EQ(view_.messages, std::vector<int>{610950}) << name;
        EXPECT_EQ(view_.transferEnabled, 0);
    }
    view_ = RecordingView();
    t.Import("");  // the dialog was cancelled
    EXPECT_EQ(view_.enabledLists, 0);
}

TEST_F(PhoneBookTransferTest, ExportThatCannotCompleteKeepsTheOldFile) {
    namespace fs = std::filesystem;
    PhoneBookTransfer t = Transfer();
    t.DownPHBKBtnClick();
    const fs::path keep = root_.c() / "keep.epf";
    auto contents = [&] {
        std::ifstream in(keep.string(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    struct Case {
        const char* what;
        bool diskFull;
        bool readOnly;
        bool replaced;
    };
    for (const Case& c : {Case{"the disk is full", true, false, false},
                          Case{"the old file may not be replaced", false, true, false},
                          Case{"it can", false, false, true}}) {
        // Removed and written anew, so each case begins with the 3 bytes "old".
        fs::remove(keep);
        std::ofstream(keep.string()) << "old";
        if (c.readOnly) fs::permissions(keep, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        ASSERT_TRUE(plat::SetRootSetting("disk.full", c.diskFull ? "1" : "0"));
        t.Export("c:\\keep.epf");
        // Switched off before the checks, so that it affects the export alone.
        ASSERT_TRUE(plat::SetRootSetting("disk.full", "0"));
        EXPECT_EQ(contents().size(), c.replaced ? 0x8078u : 3u) << c.what;
        if (!c.replaced) {
            EXPECT_EQ(contents(), "old") << c.what;
        }
        // rfind with position 0 is a test for a prefix: 0 means the name begins with keep.epf.tmp,
        // a temporary file left behind.
        for (const auto& e : fs::directory_iterator(root_.c()))
            EXPECT_NE(e.path().filename().string().rfind("keep.epf.tmp", 0), 0u) << c.what << " left " << e.path();
        fs::permissions(keep, fs::perms::owner_write, fs::perm_options::add);
    }
    EXPECT_TRUE(view_.messages.empty());
    t.Export("c:\\nofolder\\x.epf");
    EXPECT_FALSE(fs::exists(root_.c() / "nofolder"));
}

TEST(PhoneBookExportName, CutBeforeTheFirstDotOfTheFileName) {
    struct Case {
        const char* chosen;
        const char* base;
    };
    // Dots in folder names do not count: c:\my.docs\book stays whole, so the search has to begin
    // after the last backslash. a.b.epf loses everything from its first dot.
    for (const Case& c : {Case{"c:\\out\\book.epf", "c:\\out\\book"}, Case{"c:\\out\\book", "c:\\out\\book"},
                          Case{"c:\\my.docs\\book.epf", "c:\\my.docs\\book"},
                          Case{"c:\\my.docs\\book", "c:\\my.docs\\book"}, Case{"c:\\out\\a.b.epf", "c:\\out\\a"}})
        EXPECT_EQ(ExportBaseName(c.chosen), c.base) << c.chosen;
}

}  // namespace

namespace {

// The table.ini the panel is installed with maps printable ASCII both ways.
TEST(PhoneBookInstalledTable, PrintableAsciiRoundTrip) {
    mfptest::TempRoot root;
    std::filesystem::create_directories(root.c());
    std::filesystem::copy_file(mfptest::BinDir() / "table.ini", root.c() / "table.ini");
    const phonebook::CharMap map("c:\\table.ini");
    std::string all;
    for (int c = 0x20; c < 0x7F; ++c) all += static_cast<char>(c);
    // A number field takes 40 codes at most, so the 95 characters go through in pieces of 40, 40
    // and 15.
    for (std::size_t at = 0; at < all.size(); at += 40) {
        const std::string text = all.substr(at, 40);
        const std::vector<BYTE> codes = map.ToDeviceChars(1, text);
        // The codes are compared with the text itself, so this table has to map each character to
        // its own ASCII code.
        EXPECT_EQ(std::string(codes.begin(), codes.begin() + static_cast<long>(text.size())), text);
        EXPECT_EQ(map.Decode(codes.data(), codes.size()), text);
    }
}

}  // namespace
