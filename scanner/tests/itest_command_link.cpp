// The command link driven directly against the simulated device: the READ
// and WRITE command blocks, image reads in chunks, and transfers that end
// short.
#include <gtest/gtest.h>

#include <functional>

#include "command_link.h"
#include "driver_harness.h"

namespace {

using namespace rt552ctest;
using rt552c::CommandLink;

constexpr std::uint16_t kVendor = 0x7A3E;
constexpr std::uint16_t kProduct = 0x6B15;

// Byte i is the low 8 bits of i * 7 + 3: 3, 10, 17 and so on, with 262 becoming 6 at i = 37. As 7
// is odd, the pattern repeats only after 256 bytes, so data shifted by any other distance compares
// unequal.
Bytes Pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return bytes;
}

// Data types the tests read and write: each READ answers its transfer length
// of the pattern; 0x71 answers only 10 bytes; 0x72 sends 10 bytes and then
// fails the command.
void InstallTestHandlers(mfpsim::Device& device) {
    device.Configure([](mfpsim::Handlers& h) {
        // Takes the length from the command block itself, so one handler serves every length the
        // tests ask for.
        auto pattern = [](mfpsim::Exchange& x) { x.Send(Pattern(x.Block().TransferLength())); };
        for (std::uint8_t type : {0x00, 0x6A, 0x6B, 0xB0}) h.OnRead(type, pattern);
        h.OnRead(0x71, [](mfpsim::Exchange& x) { x.Send(Pattern(10)); });
        // The data goes out before the check condition, so the link meets a short transfer and a
        // failed status in the same command.
        h.OnRead(0x72, [](mfpsim::Exchange& x) {
            x.Send(Pattern(10));
            x.CheckCondition({3, 0x80, 0x01});
        });
        for (std::uint8_t type : {0x86, 0xB0}) h.OnWrite(type, [](mfpsim::Exchange&) {});
    });
}

// Members are built in this order and destroyed in reverse: the device starts inside the temporary
// root, and the link goes away while the device still exists.
class ScannerLink : public ::testing::Test {
protected:
    void SetUp() override {
        InstallTestHandlers(*device);
        link = std::make_unique<CommandLink>(kVendor, kProduct);
        // Drops what building the link left in the log, so that entries such as commands[0] come
        // from the test's own calls.
        device->ClearLog();
    }
    Bytes LastBlock() const {
        std::vector<Bytes> blocks = device.CommandBlocks();
        // Without a command the result is empty and the comparison fails with readable text;
        // back() on an empty vector would be undefined.
        return blocks.empty() ? Bytes{} : blocks.back();
    }

    mfptest::TempRoot root;
    SimulatedDevice device;
    std::unique_ptr<CommandLink> link;
};

// One call and what it must produce. The expected block is written in the form Hex() returns:
// upper-case pairs with single spaces between them.
struct BlockCase {
    const char* name;
    std::function<int(CommandLink&)> call;
    int result;
    const char* block;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures instead
// of the raw bytes of the struct.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class ScannerCommandBlocks : public ScannerLink, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(ScannerCommandBlocks, GoOutAsTenBytes) {
    const BlockCase& c = GetParam();
    // Success is not the same number everywhere: the data calls return 1, ExecuteCommand() returns
    // 0, so each case carries its own result.
    EXPECT_EQ(c.call(*link), c.result);
    EXPECT_EQ(Hex(LastBlock()), c.block);
    EXPECT_EQ(link->Errors().GetErrorCode(), rt552c::kNoErrorCode);
}

// Shared by all cases and larger than the longest transfer through it, 100000 bytes. Writes send
// whatever an earlier read left here, which does no harm as the write handlers ignore the data.
Bytes g_buffer(200000);

int Read(CommandLink& link, BYTE type, DWORD length, BYTE qualifier) {
    return link.ReadData(type, &length, qualifier, g_buffer.data(), nullptr);
}

int Write(CommandLink& link, BYTE type, WORD qualifier, DWORD length) {
    return link.WriteData(type, qualifier, length, g_buffer.data());
}

// Lengths are sent high byte first. Most blocks hold 24 bits in bytes 6 to 8 and end in 0, so 40
// becomes 00 00 28 00; the image read uses bytes 6 to 9, so 100000 = 0x000186A0 becomes 00 01 86
// A0.
INSTANTIATE_TEST_SUITE_P(
    ReadAndWrite, ScannerCommandBlocks,
    ::testing::Values(
        BlockCase{"Read24BitLength", [](CommandLink& l) { return Read(l, 0x6A, 40, 0); }, 1,
                  "28 00 6A 00 0A 0D 00 00 28 00"},
        BlockCase{"ReadQualifierInByte3", [](CommandLink& l) { return Read(l, 0x6B, 0x012345, 1); }, 1,
                  "28 00 6B 01 0A 0D 01 23 45 00"},
        BlockCase{"ImageRead32BitLength", [](CommandLink& l) { return Read(l, 0x00, 100000, 0); }, 1,
                  "28 00 00 00 0A 0D 00 01 86 A0"},
        BlockCase{"WriteQualifierInBytes4And5", [](CommandLink& l) { return Write(l, 0x86, 1, 5); }, 1,
                  "2A 00 86 00 00 01 00 00 05 00"},
        BlockCase{"ReadAtWordLowByteFirst",
                  [](CommandLink& l) {
                      DWORD length = 1;
                      // ReadDataAt() puts the word's low byte first, so 0x3412 goes out as 12 34.
                      // WriteDataAt() in the next case puts the high byte first, so there 0x1234
                      // gives the same two bytes.
                      return l.ReadDataAt(0xB0, &length, g_buffer.data(), 0x3412);
                  },
                  1, "28 00 B0 00 12 34 00 00 01 00"},
        BlockCase{"WriteAtQualifierByteAndWord",
                  [](CommandLink& l) { return l.WriteDataAt(0xB0, 7, 0x1234, 3, g_buffer.data()); }, 1,
                  "2A 00 B0 07 12 34 00 00 03 00"},
        BlockCase{"SixByteCommandZeroTail",
                  [](CommandLink& l) {
                      const BYTE ready[6] = {};
                      return l.ExecuteCommand(ready, 6);
                  },
                  0, "00 00 00 00 00 00 00 00 00 00"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScannerLink, ImageDataIsReadInChunksOfAtMost0xF000Bytes) {
    Bytes image(100000, 0);
    DWORD length = 100000;
    ASSERT_EQ(link->ReadData(0x00, &length, 0, image.data(), nullptr), 1);
    EXPECT_EQ(image, Pattern(100000));
    std::vector<std::uint32_t> asked;
    for (const mfpsim::LogEntry& entry : device.Entries(mfpsim::LogKind::DataIn)) asked.push_back(entry.value);
    // The values are the byte counts asked for: one full chunk of 0xF000 = 61440, then the
    // remaining 100000 - 61440 = 38560.
    EXPECT_EQ(asked, (std::vector<std::uint32_t>{61440, 38560}));
}

TEST_F(ScannerLink, OtherReadsAskForAllTheirBytesAtOnce) {
    // 0x12345 is 74565 bytes, more than one image chunk of 61440, so a split would show up as a
    // second DataIn entry.
    Bytes data(0x12345, 0);
    DWORD length = 0x12345;
    ASSERT_EQ(link->ReadData(0x6B, &length, 2, data.data(), nullptr), 1);
    EXPECT_EQ(data, Pattern(0x12345));
    std::vector<mfpsim::LogEntry> dataIn = device.Entries(mfpsim::LogKind::DataIn);
    ASSERT_EQ(dataIn.size(), 1u);
    EXPECT_EQ(dataIn[0].value, 0x12345u);
}

struct ShortCase {
    const char* name;
    const char* fault;  // or null
    BYTE dataType;
    DWORD length;
    int result;
    bool statusRead;  // the status byte was still read
};

void PrintTo(const ShortCase& c, std::ostream* os) { *os << c.name; }

class ScannerShortTransfers : public ScannerLink, public ::testing::WithParamInterface<ShortCase> {};

TEST_P(ScannerShortTransfers, FailWithTheirCode) {
    const ShortCase& c = GetParam();
    if (c.fault) device->Inject(*mfpsim::Fault::Parse(c.fault));
    DWORD length = c.length;
    EXPECT_EQ(link->ReadData(c.dataType, &length, 0, g_buffer.data(), nullptr), c.result);
    // On failure the returned value and the recorded error code are the same number.
    EXPECT_EQ(link->Errors().GetErrorCode(), c.result);
    // Only the READ's own exchange: REQUEST SENSE may follow on its connection.
    std::vector<mfpsim::LogEntry> commands = device.Entries(mfpsim::LogKind::Command);
    // Stops the test here if nothing was logged, because commands[0] is read below.
    ASSERT_FALSE(commands.empty());
    bool statusRead = false;
    for (const mfpsim::LogEntry& entry : device.Entries(mfpsim::LogKind::Status))
        if (entry.connection == commands[0].connection) statusRead = true;
    EXPECT_EQ(statusRead, c.statusRead);
}

// In CheckConditionWins, 10 of 40 bytes alone would give 157, but the sense data sent with the
// failed status decodes to 103, and that is what the caller gets.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScannerShortTransfers,
    ::testing::Values(
        // The device never had the whole command: no data phase, no status.
        ShortCase{"CommandBlockShort", "short op=0x28 type=0x6A stage=block bytes=6", 0x6A, 40, 163, false},
        ShortCase{"CommandBlockFails", "fail op=0x28 type=0x6A stage=block", 0x6A, 40, 250, false},
        ShortCase{"DataReadFails", "fail op=0x28 type=0x6A", 0x6A, 40, 250, false},
        // The device ends the data phase early: the status is read, then 157.
        ShortCase{"DeviceSendsLess", nullptr, 0x71, 40, 157, true},
        ShortCase{"ImageEndsEarly", "short op=0x28 type=0x00 bytes=1000", 0x00, 100000, 157, true},
        // ...unless the status says why.
        ShortCase{"CheckConditionWins", nullptr, 0x72, 40, 103, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScannerLink, ShortDataWriteFailsWith163) {
    // The device takes 2 of the 5 data bytes, so the write call itself succeeds but comes up
    // short.
    device->Inject(*mfpsim::Fault::Parse("short op=0x2A type=0x86 bytes=2"));
    EXPECT_EQ(link->WriteData(0x86, 0, 5, g_buffer.data()), 163);
    EXPECT_EQ(link->Errors().GetErrorCode(), 163);
}

// Does without the fixture, since that starts a device; here the root holds none and discovery
// finds nothing.
TEST(ScannerLinkWithoutDevice, RecordsNotOpen) {
    mfptest::TempRoot root;
    CommandLink link(kVendor, kProduct);
    EXPECT_EQ(link.Errors().GetErrorCode(), 129);
    // Clears the 129 recorded during construction, so the one checked below must come from
    // ExecuteCommand() trying discovery again.
    link.Errors().Reset();
    const BYTE ready[6] = {};
    EXPECT_EQ(link.ExecuteCommand(ready, 6), 129);
    EXPECT_EQ(link.Errors().GetErrorCode(), 129);
    EXPECT_EQ(link.Errors().GetExtendedError(), rt552c::kNoExtendedError);
}

}  // namespace
