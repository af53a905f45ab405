// The display's application list: its checksum, its entries and their
// order, and the registry's device id texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app_list_build.h"
#include "app_list_crc.h"
#include "polling_device_id.h"
#include "temp_root.h"

namespace {

using velto::AppList;
using velto::BuildLcdAppList;
using velto::Crc16;

std::vector<BYTE> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

LCD_INFO Display(BYTE entries, BYTE entrySize) {
    LCD_INFO info{};
    info.MaxEntries = entries;
    info.EntrySize = entrySize;
    return info;
}

TEST(Crc16, ReflectedTablesWithTheirOneDifferingEntry) {
    const std::vector<BYTE> abc = Bytes("abc");
    const BYTE f0 = 0xF0;
    EXPECT_EQ(Crc16(abc.data(), 3), 0x9738);  // as CRC-16/ARC
    EXPECT_EQ(Crc16(&f0, 1), 0x4600);         // CRC-16/ARC gives 0x4400
    EXPECT_EQ(Crc16(nullptr, 4), 0xFFFF);
    EXPECT_EQ(Crc16(abc.data(), 0), 0xFFFF);
    EXPECT_EQ(Crc16(abc.data(), -1), 0xFFFF);
}

class AppListTest : public ::testing::Test {
protected:
    void Entry(int index, const std::string& fName) { ASSERT_TRUE(settings_.WriteString(std::to_string(index), "FName", fName)); }
    void Count(int n) { ASSERT_TRUE(settings_.WriteInteger("ApInfo", "ApNumber", n)); }
    static std::string Names(const AppList& list, std::size_t entrySize) {
        return std::string(list.bytes.begin() + 8, list.bytes.end()).substr(0, list.count * entrySize);
    }

    mfptest::TempRoot root_;
    destinations::SettingsFile settings_{"c:\\VELTO.INI"};
};

TEST_F(AppListTest, DocumentApplicationLeadsAndTheDisplayBoundsTheCount) {
    Count(5);
    Entry(0, "Scan|0");
    Entry(1, "Mail|1");
    Entry(2, "Draw|2");
    Entry(3, "Papyrant|3");
    Entry(4, "Fifth|4");
    const AppList list = BuildLcdAppList(settings_, Display(4, 8), 0x1234);
    ASSERT_EQ(list.bytes.size(), 40u);
    EXPECT_EQ(list.count, 4u);
    const std::vector<BYTE> header{0, 0, 0x12, 0x34, 0, 0, 0, 4};
    EXPECT_TRUE(std::equal(header.begin(), header.end(), list.bytes.begin()));
    EXPECT_EQ(Names(list, 8), "PapyrantScan    Mail    Draw    ");
    // The checksum covers the 36 bytes after its word.
    EXPECT_EQ(velto::AppListChecksum(list), Crc16(list.bytes.data() + 4, 36));

    AppList sent = list;
    velto::WriteAppListHeader(sent, 0xBEEF);
    const std::vector<BYTE> rewritten{0, 0, 0xBE, 0xEF, 0, 0, 0, 4};
    EXPECT_TRUE(std::equal(rewritten.begin(), rewritten.end(), sent.bytes.begin()));
}

TEST_F(AppListTest, OrderAndDefaultsWithoutTheDocumentApplication) {
    struct Case {
        const char* entry3;  // nullptr: no [3] FName
        int count;
        const char* names;
    } const cases[] = {
        // No file at all: three default entries in index order.
        {nullptr, 3, "Image   Email   Paint   "},
        // Entry 3 something else: index order, missing entries blank.
        {"Other|3", 5, "Image   Email   Paint   Other           "},
        // Only exactly the document application's text leads.
        {"papyrant|3", 4, "Image   Email   Paint   papyrant"},
        // Entry 3 leads even when ApNumber stops before it.
        {"Papyrant|3", 2, "PapyrantImage   "},
    };
    for (const Case& c : cases) {
        mfptest::TempRoot root;
        const destinations::SettingsFile settings("c:\\VELTO.INI");
        if (c.count != 3) {
            ASSERT_TRUE(settings.WriteInteger("ApInfo", "ApNumber", c.count));
        }
        if (c.entry3) {
            ASSERT_TRUE(settings.WriteString("3", "FName", c.entry3));
        }
        const AppList list = BuildLcdAppList(settings, Display(10, 8), 0);
        EXPECT_EQ(Names(list, 8), c.names) << (c.entry3 ? c.entry3 : "none");
        EXPECT_EQ(list.bytes.size(), 8 + list.count * 8u);
    }
}

TEST_F(AppListTest, EntriesArePaddedCutAndZeroFilled) {
    struct Case {
        std::string name;
        std::size_t entrySize;
        std::vector<BYTE> bytes;
    } const cases[] = {
        {"Abc", 8, Bytes("Abc     ")},
        {"Abc", 9, Bytes(std::string("Abc     \0", 9))},
        {"Abc", 4, Bytes("Abc ")},
        // Wider entries than a padded name and its zero: zeros, nothing read past it.
        {"Abc", 12, Bytes(std::string("Abc     \0\0\0\0", 12))},
        // Longer names are cut to the eight characters the display shows.
        {"Photoshop", 9, Bytes(std::string("Photosho\0", 9))},
        // A two-byte character that does not fit whole is left out.
        {"ABCDEFG\xA4\xA4", 9, Bytes(std::string("ABCDEFG \0", 9))},
        // Also where the entry is narrower than the eight characters: 弋
        // (A4 7C) in entries of 5, 6, 7 and 9 bytes.
        {"ABCDE\xA4\x7C", 5, Bytes("ABCDE")},
        {"ABCDE\xA4\x7C", 6, Bytes("ABCDE ")},
        {"ABCDE\xA4\x7C", 7, Bytes("ABCDE\xA4\x7C")},
        {"ABCDE\xA4\x7C", 9, Bytes(std::string("ABCDE\xA4\x7C \0", 9))},
        {"\xA4\x7C", 1, Bytes(" ")},
        {"", 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(velto::AppListEntry(c.name, c.entrySize), c.bytes) << c.name << " " << c.entrySize;
}

TEST_F(AppListTest, BigFiveNameInANarrowDisplay) {
    // 弋 is A4 7C: its trail byte is the "|" that ends a name.
    Entry(0, "ABCDE\xA4\x7C|0");
    const AppList list = BuildLcdAppList(settings_, Display(4, 6), 0);
    // Entry 0 is 41 42 43 44 45 20: the character that does not fit is left out whole.
    // The header (a count of 3), then the three names.
    const std::string names = "ABCDE Email Paint ";
    std::vector<BYTE> expected(8 + names.size(), 0);
    expected[7] = 3;
    std::copy(names.begin(), names.end(), expected.begin() + 8);
    EXPECT_EQ(list.bytes, expected);
    // Wide enough, the name is whole.
    EXPECT_EQ(Names(BuildLcdAppList(settings_, Display(1, 8), 0), 8), "ABCDE\xA4\x7C ");
}

TEST_F(AppListTest, NegativeOrZeroCountsGiveAnEmptyList) {
    Count(-2);
    AppList list = BuildLcdAppList(settings_, Display(10, 9), 0);
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.bytes.size(), 8u);
    Count(4);
    list = BuildLcdAppList(settings_, Display(0, 9), 0);
    EXPECT_EQ(list.bytes.size(), 8u);
}

// The file's count is the settings file's word, not the work done: the
// largest count gives the display's entries at once, in order.
TEST_F(AppListTest, AHugeCountInTheFileCostsOnlyTheDisplaysEntries) {
    Count(2147483647);
    Entry(0, "Scan|0");
    for (const char* third : {"Other|3", "Papyrant|3"}) {
        Entry(3, third);
        const AppList list = BuildLcdAppList(settings_, Display(2, 8), 0);
        EXPECT_EQ(list.count, 2u) << third;
        EXPECT_EQ(Names(list, 8), std::string(third)[0] == 'P' ? "PapyrantScan    " : "Scan    Email   ") << third;
    }
}

TEST(DeviceIdText, HexadecimalWithoutPrefix) {
    struct Case {
        const char* text;
        std::optional<DWORD> value;
    } const cases[] = {
        {"7A3E", 0x7A3E}, {"6b15", 0x6B15}, {"0", 0},          {"FFFFFFFF", 0xFFFFFFFFu},
        {"0x7A3E", {}},   {"7A3G", {}},     {" 7A3E", {}},     {"", {}},
        {"123456789", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(velto::ParseDeviceIdText(c.text), c.value) << c.text;
}

}  // namespace
