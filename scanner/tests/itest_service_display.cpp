// The display and application-list exports against the simulated device:
// command blocks and payloads byte for byte, results and recorded codes.
#include <cstring>
#include <string>

#include "service_harness.h"
#include "service_state.h"

namespace {

using namespace rt552ctest;
using mfpsim::scanner::DisplayState;
using mfpsim::scanner::InfoBlock;
using mfpsim::scanner::ListCrc;

using DisplayServices = ServiceTest;

// An application list as the panel builds it: checksum word, count, names
// blank-padded to the entry size; the checksum covers all after its word.
Bytes AppList(std::size_t count, std::size_t entrySize) {
    // Eight header bytes come before the names, so 8 entries of 32 bytes give 8 + 256 = 264. The
    // blank fill pads the names, and the header is zeroed afterwards.
    Bytes list(8 + count * entrySize, ' ');
    std::memset(list.data(), 0, 8);
    // The count goes into the last byte of its word, so this helper can describe at most 255
    // entries.
    list[7] = static_cast<std::uint8_t>(count);
    for (std::size_t i = 0; i < count; ++i) list[8 + i * entrySize] = static_cast<std::uint8_t>('A' + i % 26);
    // This must run after the count and names are in place, because the sum starts at byte 4 and
    // takes them in. The checksum word itself stays outside it.
    std::uint16_t crc = ListCrc(list.data() + 4, list.size() - 4);
    // The 16-bit checksum sits high byte first in bytes 2 and 3. Bytes 0 and 1 stay zero.
    list[2] = static_cast<std::uint8_t>(crc >> 8);
    list[3] = static_cast<std::uint8_t>(crc);
    return list;
}

TEST(DeviceListCrc, IsTheReflectedCrcWithTheOneChangedTableEntry) {
    const std::uint8_t abc[] = {'a', 'b', 'c'};
    // These bytes look up table entries 0x61, 0xA3 and 0xCB, so the changed entry is not touched
    // and the result equals the ordinary CRC-16 with polynomial 0xA001 and start value 0.
    EXPECT_EQ(ListCrc(abc, 3), 0x9738);
    const std::uint8_t f0[] = {0xF0};
    // With a start value of 0, one byte returns its own table entry unchanged. The ordinary table
    // holds 0x4400 at 0xF0, so this pins the entry that differs.
    EXPECT_EQ(ListCrc(f0, 1), 0x4600);
}

TEST_F(DisplayServices, ReadLcdInformationFillsTheRecordFromTheDisplayInformation) {
    WithState([](mfpsim::DeviceState& s) {
        auto& d = s.Part<DisplayState>();
        // The two halves of 0x0102 differ so that a byte swap would show: in the record the low
        // byte comes first, as 02 01.
        d.info0 = 7, d.info1 = 8, d.lines = 0x0102, d.maxEntries = 12, d.entrySize = 9;
    });
    LCD_INFO info{};
    ASSERT_EQ(api.ReadLcdInformation(&info), 1);
    // The raw memory is compared instead of the fields, which also pins the packed layout that
    // callers rely on.
    EXPECT_EQ(Hex(Bytes(reinterpret_cast<BYTE*>(&info), reinterpret_cast<BYTE*>(&info) + 8)), "07 08 02 01 02 01 0C 09");
    auto seen = Exchanges(device);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].block, ReadBlock(0xC1, 1, 32));

    device->Inject(*mfpsim::Fault::Parse("fail op=0x28 type=0xC1"));
    LCD_INFO untouched{};
    // The pattern tells a record left alone from one that was zeroed or partly filled by the
    // failed read.
    std::memset(&untouched, 0x5A, sizeof(untouched));
    EXPECT_EQ(api.ReadLcdInformation(&untouched), 0);
    EXPECT_EQ(untouched.MaxEntries, 0x5A);
}

TEST_F(DisplayServices, ChecksumGoesOutMostSignificantByteFirstAndComesBackAsTheDevicesValue) {
    ASSERT_EQ(api.SendAppList(0xABCD1234), 1);
    auto seen = Exchanges(device);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].block, WriteBlock(0xC1, 0, 4));
    // The low 16 bits of the argument travel, high byte first, in the first two bytes. The upper
    // half 0xABCD is dropped, so the value read back is 0x1234.
    EXPECT_EQ(Hex(seen[0].out), "12 34 00 00");
    DWORD crc = 0;
    ASSERT_EQ(api.ReadAppList(&crc), 1);
    EXPECT_EQ(crc, 0x1234u);

    device->Inject(*mfpsim::Fault::Parse("check op=0x28 type=0xC1 sense=4,0x44,0"));
    crc = 77;
    EXPECT_EQ(api.ReadAppList(&crc), 0);
    EXPECT_EQ(crc, 77u);
}

TEST_F(DisplayServices, WholeListGoesOutWhateverItsLength) {
    // 264 bytes: cut to 8 bits it would be 8 bytes, and still reported sent.
    WithState([](mfpsim::DeviceState& s) { s.Part<DisplayState>().entrySize = 32; });
    Bytes list = AppList(8, 32);
    ASSERT_EQ(list.size(), 264u);
    ASSERT_EQ(api.SendApplistAndCheckSum(static_cast<WORD>(list.size()), list.data()), 1);
    auto seen = Exchanges(device);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].block, WriteBlock(0xC1, 1, 264));
    EXPECT_EQ(seen[0].out, list);
    DWORD crc = 0;
    ASSERT_EQ(api.ReadAppList(&crc), 1);
    // Accepting a list also updates the checksum the device reports, here rebuilt from bytes 2 and
    // 3 of the list.
    EXPECT_EQ(crc, (DWORD{list[2]} << 8) | list[3]);
    WithState([&](mfpsim::DeviceState& s) { EXPECT_EQ(s.Part<DisplayState>().appList, list); });
}

TEST_F(DisplayServices, ListWithAWrongChecksumIsRefused) {
    Bytes list = AppList(3, 9);
    // Flipping one bit of the stored checksum leaves count and names intact, so the mismatch is
    // the sole reason for refusal.
    list[3] ^= 1;
    EXPECT_EQ(api.SendApplistAndCheckSum(static_cast<WORD>(list.size()), list.data()), 0);
    EXPECT_NE(driver.Status(), 255);
}

TEST_F(DisplayServices, TokenComesFromTheSettingWithTheDevicesDefault) {
    ASSERT_EQ(api.SendApplistKey(), 1);
    auto seen = Exchanges(device);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].block, WriteBlock(0xC1, 2, 4));
    EXPECT_EQ(std::string(seen[0].out.begin(), seen[0].out.end()), "VSR5");

    SetTwainText("AppListToken", "QX42");
    // The device compares the token with its own, so both sides must change together or the call
    // would return 0, as it does further down.
    WithState([](mfpsim::DeviceState& s) { s.Part<DisplayState>().token = {'Q', 'X', '4', '2'}; });
    device->ClearLog();
    ASSERT_EQ(api.SendApplistKey(), 1);
    seen = Exchanges(device);
    EXPECT_EQ(std::string(seen.at(0).out.begin(), seen.at(0).out.end()), "QX42");

    // A setting that is not four printable characters is not used.
    SetTwainText("AppListToken", "TOO LONG");
    device->ClearLog();
    EXPECT_EQ(api.SendApplistKey(), 0);  // the device now wants QX42
    seen = Exchanges(device);
    // The refused token is still in the log, which shows that the driver fell back to its default
    // and did not cut the long setting to four characters.
    EXPECT_EQ(std::string(seen.at(0).out.begin(), seen.at(0).out.end()), "VSR5");
}

TEST_F(DisplayServices, DisplayTextIsFramedAndLimitedToEightyCharacters) {
    std::string text(80, 'x');
    text[0] = 'H';
    ASSERT_EQ(api.SetLCD_String(reinterpret_cast<BYTE*>(text.data()), 80), 1);
    auto seen = Exchanges(device);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].block, WriteBlock(0x86, 0, 84));
    // Four bytes precede the text, making 84 in all: three fixed ones, then the length 0x50, which
    // is 80. The fifth byte is the H of the text.
    EXPECT_EQ(Hex(Bytes(seen[0].out.begin(), seen[0].out.begin() + 5)), "00 FF FF 50 48");
    WithState([&](mfpsim::DeviceState& s) { EXPECT_EQ(s.Part<DisplayState>().text, text); });

    std::string longer(81, 'y');
    device->ClearLog();
    EXPECT_EQ(api.SetLCD_String(reinterpret_cast<BYTE*>(longer.data()), 81), 0);
    EXPECT_EQ(driver.Status(), 151);
    // The length is checked before anything is sent, so the display keeps its earlier text.
    EXPECT_TRUE(Exchanges(device).empty());
}

TEST_F(DisplayServices, DisplayTextIsReadAtTheOffsetTheInformationBlockGives) {
    WithState([](mfpsim::DeviceState& s) {
        // Slot 0 gives the offset of the display data and slot 1 its length.
        s.Part<InfoBlock>().values[0] = 16;
        s.Part<InfoBlock>().values[1] = 5;
        s.Part<DisplayState>().text = "HELLO";
    });
    BYTE buffer[8];
    std::memset(buffer, 0xEE, sizeof(buffer));
    // The size works both ways: it goes in as the room in the buffer and comes back as the number
    // of characters copied.
    BYTE size = sizeof(buffer);
    ASSERT_EQ(api.GetLCD_String(buffer, &size), 1);
    EXPECT_EQ(size, 5);
    // The bytes after the text keep their fill, so no terminator is added and callers must use the
    // returned size.
    EXPECT_EQ(Hex(Bytes(buffer, buffer + 8)), "48 45 4C 4C 4F EE EE EE");
    auto seen = Exchanges(device);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].block, ReadBlock(0x6A, 0, 40));
    // The read starts at the beginning of the area, so it asks for offset plus length, 16 + 5 = 21
    // bytes, and the driver keeps the last five.
    EXPECT_EQ(seen[1].block, ReadBlock(0x6B, 2, 21));
}

// Offsets and lengths come from the device: none may write past the
// caller's buffer or ask for more than one transfer.
TEST_F(DisplayServices, HostileDisplaySizesFailWithACodeAndWriteNothing) {
    struct Case {
        DWORD offset, length;
        int code;
    } cases[] = {
        {0, 9, 151},                    // longer than the caller's 8 bytes
        {0xFFFFFFF0u, 8, 123},          // offset + length wraps
        {0xFFFFF9, 8, 123},             // beyond one transfer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        WithState([&](mfpsim::DeviceState& s) {
            // The last row asks for 0xFFFFF9 + 8 = 0x1000001 bytes, while the three length bytes
            // of a READ(10) command reach no further than 0xFFFFFF.
            s.Part<InfoBlock>().values[0] = c.offset;
            s.Part<InfoBlock>().values[1] = c.length;
        });
        BYTE buffer[12];
        std::memset(buffer, 0xEE, sizeof(buffer));
        BYTE size = 8;
        device->ClearLog();
        EXPECT_EQ(api.GetLCD_String(buffer, &size), 0);
        EXPECT_EQ(driver.Status(), c.code);
        EXPECT_EQ(size, 8);
        EXPECT_EQ(buffer[4], 0xEE);
        // The buffer is four bytes longer than the size passed in, so a write just past the stated
        // end would show here.
        EXPECT_EQ(buffer[8], 0xEE);
        EXPECT_EQ(Exchanges(device).size(), 1u);  // only the information block
        BYTE value = 0x77;
        // The row with code 151 is left out because it depends on the caller's text buffer, and
        // this export takes no buffer size.
        if (c.code == 123) {
            EXPECT_EQ(api.GetControlPanelParm(0, &value), 0);
            EXPECT_EQ(driver.Status(), 123);
            EXPECT_EQ(value, 0x77);
        }
    }
}

TEST_F(DisplayServices, PanelParametersSitInTheFirstThreeBytesInReverseOrder) {
    WithState([](mfpsim::DeviceState& s) {
        s.Part<InfoBlock>().values[0] = 4;
        s.Part<InfoBlock>().values[1] = 4;
    });
    struct Case {
        BYTE parameter;
        const char* sent;
    } cases[] = {{0, "FF FF 21"}, {1, "FF 22 FF"}, {2, "23 FF FF"}, {3, "FF FF FF"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.parameter});
        device->ClearLog();
        // A different value for each parameter keeps a mix-up of positions from passing.
        BYTE value = static_cast<BYTE>(0x21 + c.parameter);
        ASSERT_EQ(api.SetControlPanelParm(c.parameter, value), 1);
        auto seen = Exchanges(device);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].block, WriteBlock(0x86, 0, 3));
        // Parameter p lands in byte 2 - p, and the other bytes go out as FF. Parameter 3 has no
        // position, so three FF bytes are sent and the call still succeeds.
        EXPECT_EQ(Hex(seen[0].out), c.sent);
        BYTE back = 0x99;
        ASSERT_EQ(api.GetControlPanelParm(c.parameter, &back), 1);
        // Reading parameter 3 also reports success but leaves the caller's byte as it was, so the
        // result alone does not prove that a value came back.
        EXPECT_EQ(back, c.parameter <= 2 ? value : 0x99);
    }
    auto seen = Exchanges(device);
    // Offset 4 plus length 4 makes the read 8 bytes long.
    EXPECT_EQ(seen.back().block, ReadBlock(0x6B, 2, 8));
}

}  // namespace
