// The list file xyzwm.ini: what a fresh system and an added entry write,
// byte for byte; a table of stored values and how they read back (fields by
// position, the clamps and cuts, counts out of range, overlay entries with
// one key, an 8-bit file); removal renumbering the sections; a long overlay
// path kept whole; a damaged or locked file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <cstring>
#include <vector>

#include "host/host_files.h"
#include "files/path_resolve.h"
#include "temp_root.h"
#include "settings_record.h"
#include "watermark_list.h"
#include "win/codepage.h"
#include "win/profile.h"
#include "win/testing/profile.h"

namespace {

using ui::OverlayList;
using ui::WATERMARK_ITEM;
using ui::WatermarkList;

// The list file on the host, its folder made as the root makes it.
std::filesystem::path HostFile(const mfptest::TempRoot&) {
    // The unused TempRoot parameter makes a caller hold a live root before the Windows path is
    // turned into a host path.
    return plat::ResolveWindowsPath(plat::WideToAnsi(ui::WatermarkListFile())).value();
}

// Binary mode keeps CR LF and zero bytes as stored, so results can be compared byte for byte. A
// file that cannot be opened gives an empty string.
std::string Bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text of a UTF-16 file with its byte-order mark.
std::u16string WideText(const std::filesystem::path& p) {
    const std::string b = Bytes(p);
    EXPECT_GE(b.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(b[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(b[1]), 0xFE);
    std::u16string t;
    // Starts past the two bytes of the mark and joins pairs low byte first, so 5B 00 becomes '['.
    // The casts to unsigned char stop a byte of 80 or more from being sign-extended into the high
    // half.
    for (size_t i = 2; i + 1 < b.size(); i += 2)
        t += static_cast<char16_t>(static_cast<unsigned char>(b[i]) | (static_cast<unsigned char>(b[i + 1]) << 8));
    return t;
}

// Reads through the profile call rather than the raw bytes. The default "<missing>" tells an
// absent key from one stored with an empty value, which comes back as "".
std::u16string Value(const std::u16string& file, const char16_t* section, const char16_t* key) {
    WCHAR buffer[600] = {};
    GetPrivateProfileStringW(section, key, u"<missing>", buffer, 600, file.c_str());
    return buffer;
}

// Starts from NoWatermark, so every field other than name and text keeps its default, which a
// written entry shows as density 25, Arial, 72, mode 3 and angle 45.
WATERMARK_ITEM Item(const char16_t* name, const char16_t* text) {
    WATERMARK_ITEM item = ui::NoWatermark();
    render::CopyWideString(item.Name, name, 32);
    render::CopyWideString(item.Text, text, 32);
    return item;
}

// Slot 0 is the fixed "(none)" entry and a full list gives -1, so only a slot above 0 will do. The
// new entry must end the chain itself before the old tail, the last slot of Order, is pointed at
// it; count includes entry 0. A failed assertion leaves only this helper, not the calling test.
void Append(WatermarkList& list, const WATERMARK_ITEM& item) {
    const int slot = list.FreeSlot();
    ASSERT_GT(slot, 0);
    list.items[slot] = item;
    list.items[slot].Link = -1;
    list.items[list.Order().back()].Link = slot;
    ++list.count;
}

TEST(WatermarkFile, FreshListsWriteEntryZeroAndTheEmptyOverlayList) {
    mfptest::TempRoot root;
    const std::u16string file = ui::WatermarkListFile();
    EXPECT_TRUE(plat::WideToAnsi(file).ends_with("\\xyzwm.ini"));
    WatermarkList list;
    // No list file exists in the new root yet, so both reads have to come up with the built-in
    // entries by themselves.
    ui::ReadWatermarkList(list, file);
    OverlayList overlays;
    ui::ReadOverlayList(overlays, file);
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.Order(), std::vector<int>{0});
    // The watermarks go first because the comparison below also fixes the order of the sections in
    // the file.
    ASSERT_TRUE(ui::WriteWatermarkList(list, file));
    ASSERT_TRUE(ui::WriteOverlayList(overlays, file));
    // Both counts include entry 0, hence 1 for an empty list. The watermark entry 0 gets a section
    // with an empty value, while the overlay entry 0 is counted but gets no section.
    EXPECT_EQ(WideText(HostFile(root)),
              u"[Watermarks]\r\nNumberOfItems=1\r\n[Item0]\r\nName=(none)\r\nWatermark=\r\n"
              u"[OverlayFiles]\r\nNumberOfItems=1\r\n");
}

TEST(WatermarkFile, AnAddedEntryWritesItsElevenFields) {
    mfptest::TempRoot root;
    const std::u16string file = ui::WatermarkListFile();
    WatermarkList list;
    Append(list, Item(u"Copy", u"COPY"));
    ASSERT_TRUE(ui::WriteWatermarkList(list, file));
    EXPECT_EQ(Value(file, u"Watermarks", u"NumberOfItems"), u"2");
    EXPECT_EQ(Value(file, u"Item1", u"Name"), u"Copy");
    // The value opens with a separator, followed by Reserved1, text, density, face, size, a 0 this
    // test leaves alone, Reserved3, Reserved4, style, mode and angle.
    EXPECT_EQ(Value(file, u"Item1", u"Watermark"), u"|0|COPY|25|Arial|72|0|0|0|0|3|45");
    // Signed reserved fields, unsigned 16-bit ones.
    list.items[1].Reserved3 = -7;
    list.items[1].Reserved4 = 9;
    list.items[1].Style = 3;
    ASSERT_TRUE(ui::WriteWatermarkList(list, file));
    EXPECT_EQ(Value(file, u"Item1", u"Watermark"), u"|0|COPY|25|Arial|72|0|-7|9|3|3|45");
    WatermarkList back;
    ui::ReadWatermarkList(back, file);
    EXPECT_EQ(back.count, 2);
    // Comparing the whole struct also covers Link, InUse and what lies behind the string
    // terminators, not just the fields named in the value.
    EXPECT_EQ(0, std::memcmp(&back.items[1], &list.items[1], sizeof(WATERMARK_ITEM)));
}

// The rows are filled by position, and reserved1 comes last here although it is the first field of
// the stored value.
struct ReadRow {
    const char* name;
    std::string value;
    std::u16string text, face;
    int density, size, reserved3, reserved4, style, mode, angle, reserved1;
};

TEST(WatermarkFile, StoredValuesReadBackByPositionWithTheClamps) {
    // A field that is not there reads as empty or 0 and then goes through the clamps: "|0|HI|40"
    // ends after the density, so the size reads 0 and is raised to 1. An oversized size is held at
    // 288, but an angle past 360 falls to 0 instead of 360.
    const ReadRow rows[] = {
        {"empty text keeps later fields", "|0||25|Arial|72|0|0|0|0|3|45", u"", u"Arial", 25, 72, 0, 0, 0, 3, 45, 0},
        {"missing trailing fields", "|0|HI|40", u"HI", u"", 40, 1, 0, 0, 0, 0, 0, 0},
        {"size 0", "|0|A|25|Arial|0|0|0|0|0|3|45", u"A", u"Arial", 25, 1, 0, 0, 0, 3, 45, 0},
        {"size 300", "|0|A|25|Arial|300|0|0|0|0|3|45", u"A", u"Arial", 25, 288, 0, 0, 0, 3, 45, 0},
        {"angle 400", "|0|A|25|Arial|72|0|0|0|0|3|400", u"A", u"Arial", 25, 72, 0, 0, 0, 3, 0, 0},
        {"reserved held to -10..10", "|0|A|25|Arial|72|0|-20|20|1|2|360", u"A", u"Arial", 25, 72, -10, 10, 1, 2, 360, 0},
        {"no leading separator loses the first field", "7|0|B|60|Arial|72|0|0|0|2|3|45", u"B", u"Arial", 60, 72, 0, 0,
         2, 3, 45, 0},
        {"text cut to 31", "|3|" + std::string(40, 'x') + "|25|Arial|72|0|0|0|0|3|45", std::u16string(31, u'x'),
         u"Arial", 25, 72, 0, 0, 0, 3, 45, 3},
        {"empty value", "", u"", u"", 0, 1, 0, 0, 0, 0, 0, 0},
    };
    for (const ReadRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A new root for each row, so no row reads what an earlier one left.
        mfptest::TempRoot root;
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the list is read.
        std::ofstream(HostFile(root), std::ios::binary)
            << "[Watermarks]\r\nNumberOfItems=2\r\n[Item1]\r\nName=N\r\nWatermark=" << row.value << "\r\n";
        WatermarkList list;
        ui::ReadWatermarkList(list, ui::WatermarkListFile());
        ASSERT_EQ(list.count, 2);
        const WATERMARK_ITEM& item = list.items[1];
        // The entry counts as in use in every row, even the one whose value is empty.
        EXPECT_EQ(item.InUse, 1);
        EXPECT_EQ(std::u16string(item.Name), u"N");
        EXPECT_EQ(std::u16string(item.Text), row.text);
        EXPECT_EQ(std::u16string(item.FaceName), row.face);
        EXPECT_EQ(item.Reserved1, row.reserved1);
        EXPECT_EQ(item.Density, row.density);
        EXPECT_EQ(item.PointSize, row.size);
        EXPECT_EQ(item.Reserved3, row.reserved3);
        EXPECT_EQ(item.Reserved4, row.reserved4);
        EXPECT_EQ(item.Style, row.style);
        EXPECT_EQ(item.Mode, row.mode);
        EXPECT_EQ(item.Angle, row.angle);
    }
}

TEST(WatermarkFile, CountsOutsideTheListReadAsWhatTheListHolds) {
    // A count below 1 still leaves entry 0, and one above 20 is held to 20. 4000000000 gives 1 and
    // not 20; as a signed 32-bit number it is -294967296, so it behaves like "-3".
    struct Row {
        const char* count;
        int expected;
    } rows[] = {{"0", 1}, {"", 1}, {"-3", 1}, {"1", 1}, {"5", 5}, {"20", 20}, {"25", 20}, {"4000000000", 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.count);
        mfptest::TempRoot root;
        std::ofstream out(HostFile(root), std::ios::binary);
        out << "[Watermarks]\r\nNumberOfItems=" << row.count << "\r\n";
        // Sections 1 to 24 are there in every case, so the count alone decides how many entries
        // are read.
        for (int n = 1; n < 25; ++n) out << "[Item" << n << "]\r\nName=W" << n << "\r\nWatermark=|0|T|25|Arial|72|0|0|0|0|3|45\r\n";
        out.close();
        WatermarkList list;
        ui::ReadWatermarkList(list, ui::WatermarkListFile());
        EXPECT_EQ(list.count, row.expected);
        EXPECT_EQ(static_cast<int>(list.Order().size()), row.expected);
        // Entries fill the slots from 0 without gaps, so the first free slot equals the count,
        // until all 20 are taken and the answer is -1.
        EXPECT_EQ(list.FreeSlot(), row.expected < 20 ? row.expected : -1);
    }
}

TEST(WatermarkFile, OverlayEntriesNeedBothKeysAndKeepTheirWholePath) {
    mfptest::TempRoot root;
    // 3 + 250 + 6 characters, the longest path a MAX_PATH buffer of 260 holds together with its
    // terminator.
    const std::string longPath = "c:\\" + std::string(250, 'p') + "\\a.bmp";  // 259 characters
    ASSERT_EQ(longPath.size(), 259u);
    std::ofstream(HostFile(root), std::ios::binary)
        << "[OverlayFiles]\r\nNumberOfItems=5\r\n"
        << "[OverlayItem1]\r\nName=logo.bmp\r\nFullPathName=c:\\logo.bmp\r\n"
        << "[OverlayItem2]\r\nName=onlyname.bmp\r\n"
        << "[OverlayItem3]\r\nFullPathName=c:\\onlypath.bmp\r\n"
        << "[OverlayItem4]\r\nName=a.bmp\r\nFullPathName=" << longPath << "\r\n";
    OverlayList list;
    ui::ReadOverlayList(list, ui::WatermarkListFile());
    // Entry 0 is built in: the file has no section for it, yet the stored count of 5 includes it.
    EXPECT_EQ(list.entries[0].InUse, 1);
    EXPECT_EQ(std::u16string(list.entries[0].Name), u"none");
    EXPECT_EQ(list.entries[1].InUse, 1);
    EXPECT_EQ(std::u16string(list.entries[1].FullPath), u"c:\\logo.bmp");
    // An entry with one key leaves its slot free but does not shift those behind it, so section 4
    // still lands in slot 4 and the first free slot is 2.
    EXPECT_EQ(list.entries[2].InUse, 0);
    EXPECT_EQ(list.entries[3].InUse, 0);
    EXPECT_EQ(list.entries[4].InUse, 1);
    EXPECT_EQ(plat::WideToAnsi(list.entries[4].FullPath), longPath);
    EXPECT_EQ(list.FreeSlot(), 2);

    // Written back in entry order, renumbered, the count one above.
    ASSERT_TRUE(ui::WriteOverlayList(list, ui::WatermarkListFile()));
    const std::u16string file = ui::WatermarkListFile();
    // Entry 0, logo.bmp and a.bmp make 3. The gaps at 2 and 3 close up on writing, which moves
    // a.bmp from slot 4 to OverlayItem2.
    EXPECT_EQ(Value(file, u"OverlayFiles", u"NumberOfItems"), u"3");
    EXPECT_EQ(Value(file, u"OverlayItem2", u"Name"), u"a.bmp");
    EXPECT_EQ(plat::WideToAnsi(Value(file, u"OverlayItem2", u"FullPathName")), longPath);
    OverlayList back;
    ui::ReadOverlayList(back, file);
    EXPECT_EQ(plat::WideToAnsi(back.entries[2].FullPath), longPath);
}

TEST(WatermarkFile, AnEightBitFileInTheSystemCodePageIsReadAndStaysEightBit) {
    mfptest::TempRoot root;
    const std::string name = plat::WideToAnsi(u"浮水印");
    // Three characters in six bytes show that the system code page is a double-byte one, which the
    // rest of the test relies on; UTF-8 would take nine.
    ASSERT_EQ(name.size(), 6u);
    std::ofstream(HostFile(root), std::ios::binary)
        << "[Watermarks]\r\nNumberOfItems=2\r\n[Item1]\r\nName=" << name
        << "\r\nWatermark=|0|" << plat::WideToAnsi(u"機密") << "|25|Arial|72|0|0|0|0|3|45\r\n";
    WatermarkList list;
    ui::ReadWatermarkList(list, ui::WatermarkListFile());
    EXPECT_EQ(std::u16string(list.items[1].Name), u"浮水印");
    EXPECT_EQ(std::u16string(list.items[1].Text), u"機密");
    ASSERT_TRUE(ui::WriteWatermarkList(list, ui::WatermarkListFile()));
    // The 8-bit pattern would not be found if the write had turned the file into UTF-16, where a
    // zero byte follows each ASCII letter.
    EXPECT_NE(Bytes(HostFile(root)).find("Name=" + name), std::string::npos);
}

TEST(WatermarkFile, RemovingAMiddleEntryRenumbersTheSections) {
    mfptest::TempRoot root;
    const std::u16string file = ui::WatermarkListFile();
    WatermarkList list;
    Append(list, Item(u"One", u"1"));
    Append(list, Item(u"Two", u"2"));
    Append(list, Item(u"Three", u"3"));
    ASSERT_TRUE(ui::WriteWatermarkList(list, file));
    // Unlink entry 2 as the page's remove does.
    list.items[1].Link = list.items[2].Link;
    // Clearing the slot marks it free and wipes its Link, so entry 1 must have taken over that
    // link first, or entry 3 would drop out of the chain.
    list.items[2] = WATERMARK_ITEM{};
    list.items[2].Link = -1;
    --list.count;
    // The free slot is taken again but linked at the end.
    Append(list, Item(u"Four", u"4"));
    // "Four" sits in slot 2 but comes last in the chain.
    EXPECT_EQ(list.Order(), (std::vector<int>{0, 1, 3, 2}));
    ASSERT_TRUE(ui::WriteWatermarkList(list, file));
    EXPECT_EQ(Value(file, u"Watermarks", u"NumberOfItems"), u"4");
    // Section numbers follow the chain and not the slots: slot 3 is written as Item2 and slot 2 as
    // Item3. Reading back then puts each entry in the slot of its section number.
    EXPECT_EQ(Value(file, u"Item1", u"Name"), u"One");
    EXPECT_EQ(Value(file, u"Item2", u"Name"), u"Three");
    EXPECT_EQ(Value(file, u"Item3", u"Name"), u"Four");
    WatermarkList back;
    ui::ReadWatermarkList(back, file);
    EXPECT_EQ(back.count, 4);
    EXPECT_EQ(std::u16string(back.items[3].Text), u"4");
}

TEST(WatermarkFile, ADamagedFileReadsAsTheDefaultsAndALockedOneIsNotLost) {
    mfptest::TempRoot root;
    // The length is passed because the text holds zero bytes, at the first of which a plain C
    // string would end.
    const std::string garbage("\x00\x01\xFF\xFE[\x00Item\x01]=\x7F|||\n\n=\r", 20);
    std::ofstream(HostFile(root), std::ios::binary) << garbage;
    WatermarkList list;
    ui::ReadWatermarkList(list, ui::WatermarkListFile());
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.Order(), std::vector<int>{0});
    OverlayList overlays;
    ui::ReadOverlayList(overlays, ui::WatermarkListFile());
    EXPECT_EQ(overlays.FreeSlot(), 1);

    // A good file held by another process's writer lock: the reader still
    // gets its entries, a write gives up and the file stays as it was.
    WatermarkList two;
    Append(two, Item(u"Kept", u"K"));
    ASSERT_TRUE(ui::WriteWatermarkList(two, ui::WatermarkListFile()));
    const std::string stored = Bytes(HostFile(root));
    {
        // The lock lives only in this block, so the write after the block can succeed.
        plat::FileLock other(HostFile(root));  // a writer elsewhere that does not let go
        ASSERT_TRUE(other.Held());
        // Both writes below are expected to wait for the lock and give up, so the wait is cut
        // short; the longer value is put back at the end of the block for whatever runs later.
        plat::test::SetProfileLockTimeout(50);
        WatermarkList read;
        ui::ReadWatermarkList(read, ui::WatermarkListFile());
        EXPECT_EQ(read.count, 2);
        // Three entries instead of two, so even a partial write would show in the comparison of
        // the bytes.
        WatermarkList changed;
        Append(changed, Item(u"Other", u"O"));
        Append(changed, Item(u"More", u"M"));
        EXPECT_FALSE(ui::WriteWatermarkList(changed, ui::WatermarkListFile()));
        EXPECT_FALSE(ui::WriteOverlayList(OverlayList{}, ui::WatermarkListFile()));
        EXPECT_EQ(Bytes(HostFile(root)), stored);
        plat::test::SetProfileLockTimeout(5000);
    }
    EXPECT_TRUE(ui::WriteWatermarkList(two, ui::WatermarkListFile()));
}

}  // namespace
