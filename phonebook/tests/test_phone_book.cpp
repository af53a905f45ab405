// The device form of the phone book: reset entries, the image built from the
// tables and the transfer record around it, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "phone_book.h"

namespace {

using namespace phonebook;

// The top byte is widened before the shift, since 0xFF << 24 does not fit a signed int.
DWORD Little(const std::vector<BYTE>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (DWORD{b[at + 3]} << 24);
}

// Takes the length explicitly, so NUL bytes inside a field are kept and can be compared.
std::string Bytes(const std::vector<BYTE>& b, std::size_t at, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(b.data() + at), n);
}

// A book as a load leaves it: blocks reset, every entry empty.
PhoneBook LoadedBook() {
    PhoneBook book;
    // Resets the raw entries and the groups; the texts and flags in the tables are separate and
    // need the loops below.
    for (DWORD a : {kOneTouchAddress, kSpeedDialAddress, kGroupAddress}) ResetPhoneBlock(book, a);
    for (auto& r : book.oneTouch) r = {"", "", kEmpty};
    for (auto& r : book.speedDial) r = {"", "", kEmpty};
    return book;
}

// The raw entries have to be filled first, because the record is built from them. The mapping
// returns the text as it is, so the image holds the same bytes as the tables.
std::vector<BYTE> Save(PhoneBook& book) {
    FillRawEntries(book, [](int, const std::string& t) { return t; });
    return BuildTransferRecord(book);
}

TEST(PhoneBookEntry, ResetPatternAndBlocks) {
    PHONE_ENTRY entry;
    // Filling with 'x' makes a byte that the reset leaves out show up.
    std::memset(&entry, 'x', sizeof entry);
    ResetPhoneEntry(&entry);
    EXPECT_EQ(std::string(entry.Name, 21), std::string(20, ' ') + '\0');
    EXPECT_EQ(std::string(entry.Number, 41), std::string(40, ' ') + '\0');
    EXPECT_EQ(entry.Flag, 255);
    ResetPhoneEntry(nullptr);

    PhoneBook book;
    book.oneTouch[0] = {"keep", "1", 100};
    // The result is 1 for known and unknown addresses alike, so the flags have to tell whether a
    // block was reset.
    EXPECT_EQ(ResetPhoneBlock(book, 0x12345678), 1);
    EXPECT_EQ(book.RawOneTouch(0).Flag, 0) << "an unknown address does nothing";
    EXPECT_EQ(ResetPhoneBlock(book, kOneTouchAddress), 1);
    EXPECT_EQ(book.RawOneTouch(11).Flag, 255);
    EXPECT_EQ(book.RawSpeedDial(0).Flag, 0);
    ResetPhoneBlock(book, kSpeedDialAddress);
    EXPECT_EQ(book.RawSpeedDial(99).Flag, 255);
    EXPECT_EQ(book.groups[0], 0);
    ResetPhoneBlock(book, kGroupAddress);
    for (BYTE b : book.groups) ASSERT_EQ(b, 255);
    EXPECT_EQ(book.oneTouch[0].name, "keep") << "the tables' texts and flags are not touched";
    EXPECT_EQ(book.oneTouch[0].flag, 100u);
}

// The offsets follow from the sizes: a 20-byte head and two items of 48 bytes (4 + 4 + 32 + 4 + 4)
// put the first data at 20 + 96 = 116. It takes 4 bytes, so the image starts at 120, and with its
// 0x8000 bytes the record is 0x8078 long.
TEST(PhoneBookRecord, HeaderOfThePhoneBook) {
    PhoneBook book = LoadedBook();
    const std::vector<BYTE> r = Save(book);
    ASSERT_EQ(r.size(), 0x8078u);
    EXPECT_EQ(Bytes(r, 0, 4), "FPEX");
    EXPECT_EQ(Little(r, 4), 0x8078u);
    EXPECT_EQ(Little(r, 8), 20u);
    EXPECT_EQ(Little(r, 12), 0u);
    EXPECT_EQ(Little(r, 16), 2u);
    // The two items: marker, type, name in 32 bytes, size, offset.
    struct Item {
        std::size_t at;
        DWORD type;
        std::string name;
        DWORD size, offset;
    };
    for (const Item& item : {Item{20, 0x00020105, "LDAD", 4, 116}, Item{68, 0x00020113, "TQPHBK", 0x8000, 120}}) {
        EXPECT_EQ(Little(r, item.at), 0xFFFFFFFFu);
        EXPECT_EQ(Little(r, item.at + 4), item.type);
        EXPECT_EQ(Bytes(r, item.at + 8, 32), item.name + std::string(32 - item.name.size(), '\0'));
        EXPECT_EQ(Little(r, item.at + 40), item.size);
        EXPECT_EQ(Little(r, item.at + 44), item.offset);
    }
    EXPECT_EQ(Little(r, 116), 0xFE3F0000u);
    EXPECT_EQ(std::memcmp(r.data() + 120, book.deviceImage.data(), 0x8000), 0);
}

TEST(PhoneBookRecord, MissingPartsGiveNoRecord) {
    const BYTE data[4] = {1, 2, 3, 4};
    EXPECT_TRUE(MakeTransferRecord(nullptr, 0, "B", data, 4).empty());
    EXPECT_TRUE(MakeTransferRecord("A", 0, nullptr, data, 4).empty());
    EXPECT_TRUE(MakeTransferRecord("A", 0, "B", nullptr, 4).empty());
    const std::vector<BYTE> r = MakeTransferRecord("A", 7, "B", data, 4);
    // The record grows with its data: 120 bytes in front and the 4 given bytes behind them.
    ASSERT_EQ(r.size(), 124u);
    EXPECT_EQ(Little(r, 4), 124u);
    EXPECT_EQ(Little(r, 68 + 40), 4u);
    EXPECT_EQ(Little(r, 120), 0x04030201u);
}

// An entry is 63 bytes: name 21, number 41, flag 1, so the number starts at 21 and the flag is at
// 62. Each block begins with a 4-byte tag.
TEST(PhoneBookImage, BlocksTagsAndEntries) {
    PhoneBook book = LoadedBook();
    book.oneTouch[0] = {"AB", "123", 100};
    book.oneTouch[1] = {std::string(20, 'N'), std::string(40, '9'), 101};
    book.oneTouch[2] = {std::string(21, 'L'), std::string(41, '8'), 102};  // as cut by a load
    book.speedDial[99] = {"Z", "7", 99};
    book.Slot(0, 0) = 99;
    book.Slot(5, 49) = 101;
    const std::vector<BYTE> r = Save(book);
    const std::vector<BYTE>& im = book.deviceImage;

    for (std::size_t tag : {0x0000u, 0x2000u, 0x4000u}) EXPECT_EQ(Bytes(im, tag, 4), "KBHP");
    // Two letters after a reset: the letters, a NUL, 17 spaces, the reset NUL.
    EXPECT_EQ(Bytes(im, 4, 21), std::string("AB") + '\0' + std::string(17, ' ') + '\0');
    EXPECT_EQ(Bytes(im, 4 + 21, 41), std::string("123") + '\0' + std::string(36, ' ') + '\0');
    EXPECT_EQ(im[4 + 62], 100);
    // 20 and 40 bytes end with the NUL at offsets 20 and 61 of the entry.
    const std::size_t e1 = 4 + 63;
    EXPECT_EQ(Bytes(im, e1, 21), std::string(20, 'N') + '\0');
    EXPECT_EQ(Bytes(im, e1 + 21, 41), std::string(40, '9') + '\0');
    // A full field keeps no NUL and does not run into the next field.
    const std::size_t e2 = 4 + 2 * 63;
    EXPECT_EQ(Bytes(im, e2, 21), std::string(21, 'L'));
    EXPECT_EQ(Bytes(im, e2 + 21, 41), std::string(41, '8'));
    EXPECT_EQ(im[e2 + 62], 102);
    EXPECT_EQ(im[4 + 11 * 63 + 62], 255);
    const std::size_t d99 = 0x2004 + 99 * 63;
    EXPECT_EQ(Bytes(im, d99, 2), std::string("Z") + '\0');
    EXPECT_EQ(im[d99 + 62], 99);
    EXPECT_EQ(im[0x4004], 99);
    EXPECT_EQ(im[0x4004 + 5 * 51 + 49], 101);
    // The byte after the 50 slots keeps its reset value; Slot(5, 49) above is the last real slot.
    for (int g = 0; g < 6; ++g) EXPECT_EQ(im[0x4004 + g * 51 + 50], 255) << "byte 50 of group " << g;
    // Gaps between the blocks are zero.
    for (std::size_t i = 0x2F8; i < 0x2000; ++i) ASSERT_EQ(im[i], 0) << i;
    for (std::size_t i = 0x38A0; i < 0x4000; ++i) ASSERT_EQ(im[i], 0) << i;
    for (std::size_t i = 0x4136; i < 0x8000; ++i) ASSERT_EQ(im[i], 0) << i;
    EXPECT_EQ(r.size(), 0x8078u);
}

// Keys count from 1 without padding, dials from 0 with two digits. A member code below 100 is a
// dial, and from 100 on a key: 111 - 100 = 11 gives *12.
TEST(PhoneBookCaptions, EntriesAndMembers) {
    EXPECT_EQ(OneTouchCaption(0), "*1");
    EXPECT_EQ(OneTouchCaption(11), "*12");
    EXPECT_EQ(SpeedDialCaption(0), "#00");
    EXPECT_EQ(SpeedDialCaption(9), "#09");
    EXPECT_EQ(SpeedDialCaption(10), "#10");
    EXPECT_EQ(MemberCaption(5), "#05");
    EXPECT_EQ(MemberCaption(99), "#99");
    EXPECT_EQ(MemberCaption(100), "*1");
    EXPECT_EQ(MemberCaption(111), "*12");
}

}  // namespace
