// The NVM exports against the simulated device: the record read, edge data,
// the initialise sequence, the cell test and the structure tables.
#include <cstring>

#include "service_harness.h"
#include "service_state.h"
#include "win/system.h"

namespace {

using namespace rt552ctest;
using mfpsim::scanner::NvmState;

using NvmServices = ServiceTest;

// Copies the range out while WithState holds the state, so the caller keeps a snapshot that later
// writes don't change. There is no bounds check: at + size must stay within the NVM, which these
// tests treat as 2048 bytes. It reads the simulator's state directly and so adds no exchange to
// the log a test may be checking.
Bytes Nvm(SimulatedDevice& device, std::size_t at, std::size_t size) {
    Bytes bytes;
    device->WithState([&](mfpsim::DeviceState& s) {
        const auto& nvm = s.Part<NvmState>().bytes;
        bytes.assign(nvm.begin() + static_cast<std::ptrdiff_t>(at), nvm.begin() + static_cast<std::ptrdiff_t>(at + size));
    });
    return bytes;
}

// The (address, data) pairs of the NVM writes the device saw.
std::vector<std::pair<int, Bytes>> NvmWrites(SimulatedDevice& device) {
    std::vector<std::pair<int, Bytes>> writes;
    // An address exchange holds until the next one, so data is paired with the last address seen;
    // -1 marks data that came before an address.
    int address = -1;
    for (const SeenExchange& x : Exchanges(device)) {
        // The address travels high byte first: 01 04 gives 0x104. at() throws if fewer than two
        // bytes were sent, instead of reading past the end.
        if (x.block[0] == 0x2A && x.block[2] == 0xD0) address = (x.out.at(0) << 8) | x.out.at(1);
        if (x.block[0] == 0x2A && x.block[2] == 0x85) writes.push_back({address, x.out});
    }
    return writes;
}

TEST_F(NvmServices, RecordReadTurnsTheFieldsToHostOrderAndLeavesBytes44And45) {
    WithState([](mfpsim::DeviceState& s) {
        auto& nvm = s.Part<NvmState>();
        // Each byte holds its own offset, so a value in the record tells which NVM byte it came
        // from.
        for (int i = 0; i < 128; ++i) nvm.bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
        nvm.address = 0;
    });
    BYTE record[70];
    // 0xEE lies outside the 0 to 127 used in the NVM, so a byte the call leaves alone can be told
    // from a copied one.
    std::memset(record, 0xEE, sizeof(record));
    ASSERT_EQ(api.ReadNVMData(record), 1);
    DWORD first = 0;
    std::memcpy(&first, record, 4);
    // NVM bytes 00 01 02 03 read as one big-endian number; a plain copy on a little-endian host
    // would give 0x03020100.
    EXPECT_EQ(first, 0x00010203u);
    WORD sixteenth = 0;
    std::memcpy(&sixteenth, record + 16, 2);
    EXPECT_EQ(sixteenth, 0x1011);
    EXPECT_EQ(record[44], 0xEE);
    EXPECT_EQ(record[45], 0xEE);
    // The two skipped bytes leave a gap and shift nothing: record byte 46 is still NVM byte 46.
    EXPECT_EQ(record[46], 46);
    EXPECT_EQ(record[69], 69);
    auto seen = Exchanges(device);
    ASSERT_EQ(seen.size(), 1u);
    // One 128-byte read serves the 70-byte record, and no address is sent first, which is why the
    // test sets the device's address to 0 itself.
    EXPECT_EQ(seen[0].block, ReadBlock(0x69, 0, 128));
}

TEST_F(NvmServices, EdgeDataGoesToTheKindsAddress) {
    // The six words all differ, so the expected text shows which two each kind picks: 0 and 1 for
    // kind 0, 2 and 4 for kind 1, 3 and 5 for kind 5.
    WORD values[6] = {0x0101, 0x0202, 0x0303, 0x0404, 0x0505, 0x0606};
    struct Case {
        BYTE kind;
        int address;
        const char* data;
    } cases[] = {{0, 0x10, "01 01 02 02"}, {1, 0x14, "03 03 05 05"}, {5, 0x18, "04 04 06 06"}};
    for (const Case& c : cases) {
        device->ClearLog();
        ASSERT_EQ(api.SendEdgeData(values, c.kind), 1);
        auto writes = NvmWrites(device);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].first, c.address);
        EXPECT_EQ(Hex(writes[0].second), c.data);
        EXPECT_EQ(Hex(Nvm(device, static_cast<std::size_t>(c.address), 4)), c.data);
    }
    device->ClearLog();
    // An unlisted kind is turned down before anything reaches the device.
    EXPECT_EQ(api.SendEdgeData(values, 2), 0);
    EXPECT_TRUE(Exchanges(device).empty());
}

TEST_F(NvmServices, InitialiseWritesTheImageThenDateIdentityAndRecordByte) {
    // A fill of 0x33 makes bytes the initialisation writes distinguishable from leftovers, such as
    // the 00 expected at 0x105.
    WithState([](mfpsim::DeviceState& s) { std::fill(s.Part<NvmState>().bytes.begin(), s.Part<NvmState>().bytes.end(), 0x33); });
    BYTE record[48] = {};
    DWORD version = 41;
    std::memcpy(record, &version, 4);
    std::memcpy(record + 4, "IDENTITY-TEXT-24-BYTES!!", 24);
    record[44] = 0x5C;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    ASSERT_EQ(api.InitializeNVM(record), 1);
    auto writes = NvmWrites(device);
    // 16 blocks of 128 bytes cover all 2048 bytes, then three small writes follow. The order
    // matters: the image covers those three places too and would wipe them if it came later.
    ASSERT_EQ(writes.size(), 19u);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(writes[static_cast<std::size_t>(i)].first, i * 0x80);
        EXPECT_EQ(writes[static_cast<std::size_t>(i)].second.size(), 128u);
    }
    EXPECT_EQ(writes[16].first, 0x1C);
    // Month, day and year are three big-endian words; the year 2026, 0x07EA, would go out as 07
    // EA.
    EXPECT_EQ(writes[16].second, (Bytes{0, BYTE(now.wMonth), 0, BYTE(now.wDay), BYTE(now.wYear >> 8), BYTE(now.wYear)}));
    EXPECT_EQ(writes[17].first, 0x2E);
    EXPECT_EQ(std::string(writes[17].second.begin(), writes[17].second.end()), "IDENTITY-TEXT-24-BYTES!!");
    EXPECT_EQ(writes[18].first, 0x104);
    EXPECT_EQ(Hex(writes[18].second), "5C");
    EXPECT_EQ(Hex(Nvm(device, 71, 1)), "0F");
    EXPECT_EQ(Hex(Nvm(device, 0x7FB, 5)), "FF DE AD BE EF");
    // The byte after the record byte keeps the image's value, so the last write touched 0x104
    // alone.
    EXPECT_EQ(Hex(Nvm(device, 0x105, 1)), "00");

    // Version 40 writes 0 as the record byte and sets it in the record.
    version = 40;
    std::memcpy(record, &version, 4);
    device->ClearLog();
    ASSERT_EQ(api.InitializeNVM(record), 1);
    EXPECT_EQ(Hex(NvmWrites(device).back().second), "00");
    // Byte 44 was set to 0x5C above and isn't cleared by the test, so this 0 comes from the call
    // writing into the caller's record.
    EXPECT_EQ(record[44], 0);
}

TEST_F(NvmServices, InitialiseWithAnotherVersionLeavesTheNvmAlone) {
    Bytes before = Nvm(device, 0, 2048);
    BYTE record[48] = {};
    DWORD version = 39;
    std::memcpy(record, &version, 4);
    EXPECT_EQ(api.InitializeNVM(record), 0);
    EXPECT_EQ(driver.StatusEx(), 2005u);
    EXPECT_TRUE(Exchanges(device).empty());
    EXPECT_EQ(Nvm(device, 0, 2048), before);
}

TEST_F(NvmServices, CellTestWritesReadsAndRestoresEachCell) {
    WithState([](mfpsim::DeviceState& s) {
        auto& b = s.Part<NvmState>().bytes;
        // Three cells of two bytes, at 0x10, 0x1C and 0x24, get contents that differ from each
        // other and from the test values.
        b[0x10] = 0xA1, b[0x11] = 0xA2, b[0x1C] = 0xB1, b[0x1D] = 0xB2, b[0x24] = 0xC1, b[0x25] = 0xC2;
    });
    ASSERT_EQ(api.TestNVM(), 1);
    auto writes = NvmWrites(device);
    // Each cell takes two writes, a test value and then its saved bytes, so even indexes hold test
    // values and odd ones restores.
    ASSERT_EQ(writes.size(), 6u);
    EXPECT_EQ(Hex(writes[0].second), "0A 00");
    EXPECT_EQ(Hex(writes[1].second), "A1 A2");
    EXPECT_EQ(Hex(writes[2].second), "14 00");
    EXPECT_EQ(Hex(writes[4].second), "1E 00");
    EXPECT_EQ(Hex(Nvm(device, 0x10, 2)), "A1 A2");
    EXPECT_EQ(Hex(Nvm(device, 0x24, 2)), "C1 C2");
}

TEST_F(NvmServices, CellTestRestoresACellEvenWhenItsTestStepFailed) {
    WithState([](mfpsim::DeviceState& s) {
        auto& b = s.Part<NvmState>().bytes;
        b[0x1C] = 0xB1, b[0x1D] = 0xB2;
    });
    // The read-back of the second cell fails: its test value is in the
    // cell, and the cell must still get its bytes back.
    device->Inject(*mfpsim::Fault::Parse("fail op=0x28 type=0x69 nth=4"));
    // Every cell is read twice, once to save it and once to check it, so the fourth read is the
    // second cell's check.
    EXPECT_EQ(api.TestNVM(), 0);
    EXPECT_EQ(Hex(Nvm(device, 0x1C, 2)), "B1 B2");

    // A stuck cell fails the test.
    WithState([](mfpsim::DeviceState& s) { s.Part<NvmState>().stuck = {0x24}; });
    // 0x24 is the first byte of the third cell, the one tested with 1E 00.
    EXPECT_EQ(api.TestNVM(), 0);
}

TEST_F(NvmServices, StructureTablesGoBigEndianFromACopyOfTheCallersStructure) {
    // Bit 5 clear selects 0x80. With bit 5 set, bits 3-4 choose the table at 0x40 plus 0x10 times
    // their value: 0x0230 has 2 there and gives 0x60.
    struct Case {
        DWORD header;
        int firstTable;
    } cases[] = {{0x0200, 0x80}, {0x0228, 0x50}, {0x0230, 0x60}, {0x0238, 0x70}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        BYTE structure[12];
        std::memcpy(structure, &c.header, 4);
        const WORD tables[4] = {0x1122, 0x3344, 0x5566, 0x7788};
        std::memcpy(structure + 4, tables, 8);
        Bytes before(structure, structure + 12);
        device->ClearLog();
        ASSERT_EQ(api.SetMemberOfStructure(0, 0, structure, 0, 0), 1);
        // The words go out byte-swapped, so swapping in place would show up here as a changed
        // caller's structure.
        EXPECT_EQ(Bytes(structure, structure + 12), before);
        auto writes = NvmWrites(device);
        // The first two words go to the chosen table, the last two to 0x90 whatever the header,
        // and 0x4E is written last.
        ASSERT_EQ(writes.size(), 3u);
        EXPECT_EQ(writes[0].first, c.firstTable);
        EXPECT_EQ(Hex(writes[0].second), "11 22 33 44");
        EXPECT_EQ(writes[1].first, 0x90);
        EXPECT_EQ(Hex(writes[1].second), "55 66 77 88");
        EXPECT_EQ(writes[2].first, 0x4E);
        EXPECT_EQ(Hex(writes[2].second), "02 01");
    }
    // Service mode on: the 8-byte header at 0x48.
    BYTE on[4] = {};
    device->ClearLog();
    // The header is 0 here, without the 0x0200 bit the other cases carry, and no table words
    // follow it.
    ASSERT_EQ(api.SetMemberOfStructure(0, 0, on, 0, 0), 1);
    auto writes = NvmWrites(device);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].first, 0x48);
    EXPECT_EQ(Hex(writes[0].second), "00 00 00 FF 00 01 00 01");
    // Bit 5 set with bits 3-4 clear names no table: nothing is written.
    BYTE bad[12] = {0x20, 0x02};
    device->ClearLog();
    // The bytes 20 02 form the header 0x0220.
    EXPECT_EQ(api.SetMemberOfStructure(0, 0, bad, 0, 0), 0);
    EXPECT_TRUE(Exchanges(device).empty());
}

}  // namespace
