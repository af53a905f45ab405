// The flash exports against the simulated device: the information record,
// reads and writes in pieces by kind, the phone-book round trip and the
// raw PRNU read with a size the device reports.
#include <cstring>
#include <numeric>

#include "service_harness.h"
#include "service_state.h"

namespace {

using namespace rt552ctest;
using mfpsim::scanner::FlashState;
using mfpsim::scanner::InfoBlock;
using mfpsim::scanner::PrnuState;

using FlashServices = ServiceTest;

TEST_F(FlashServices, InformationRecordIsInHostOrderWithTheDriverBitAndTheFormatsRawSize) {
    WithState([](mfpsim::DeviceState& s) {
        auto& info = s.Part<InfoBlock>();
        // The values below must be reported as they are set, not recomputed from the simulated
        // flash content.
        info.followContent = false;
        info.values = {0x8000, 0x8078, 999, 0x21, 5, 6, 7, 8};
        info.tail = {1, 2, 3, 4, 5, 6};
        s.Part<PrnuState>().pixels = 100;
        s.Part<PrnuState>().bytesPerSample = 2;
    });
    FLASH_INFO info{};
    ASSERT_EQ(api.ReadFlashRAMInfo(&info), 1);
    // The driver adds its own bit to the device's byte: 0x1B | 0x04 = 0x1F, which is 31.
    EXPECT_EQ(info.Features, 31);  // 0x1B from the device, 0x04 from the driver
    EXPECT_EQ(DWORD{info.ReadSize}, 0x8000u);
    EXPECT_EQ(DWORD{info.WriteSize}, 0x8078u);
    EXPECT_EQ(DWORD{info.RawPrnuSize}, 600u);  // 100 x 3 x 2, not the device's 999
    EXPECT_EQ(DWORD{info.DebugSize}, 0x21u);
    EXPECT_EQ(DWORD{info.Further[3]}, 8u);
    EXPECT_EQ(info.Tail[5], 6);
    auto seen = Exchanges(device);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].block, ReadBlock(0x6A, 0, 40));
    // The second read fetches the scan format, from which the driver works out the raw size in
    // place of the device's own figure.
    EXPECT_EQ(seen[1].block, ReadBlock(0x70, 0, 32));
}

TEST_F(FlashServices, PhoneBookReadsAsAValidEmptyPhoneBook) {
    Bytes image(0x8000, 0);
    ASSERT_EQ(api.ReadFlashRAMData(image.data(), 0x8000, 1), 1);
    EXPECT_EQ(std::memcmp(image.data(), "KBHP", 4), 0);
    // The image has three parts, at 0, 0x2000 and 0x4000, and each must carry its own signature to
    // be valid.
    EXPECT_EQ(std::memcmp(image.data() + 0x2000, "KBHP", 4), 0);
    EXPECT_EQ(std::memcmp(image.data() + 0x4000, "KBHP", 4), 0);
    // Entries start after the four signature bytes, so this is byte 62 of the first entry.
    EXPECT_EQ(image[4 + 62], 255);  // first one-touch entry: reset flag
    EXPECT_EQ(image[4 + 20], 0);
    EXPECT_EQ(image[0x4004], 255);
    auto seen = Exchanges(device);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].block, ReadBlock(0x6B, 1, 0x8000));
}

TEST_F(FlashServices, PhoneBookRequestLongerThanOnePieceReadsThePieceAndFails) {
    Bytes image(0x9000, 0xEE);
    EXPECT_EQ(api.ReadFlashRAMData(image.data(), 0x9000, 1), 0);
    EXPECT_EQ(driver.Status(), 157);
    // A failed call can still have changed the buffer: the first 0x8000 bytes are filled in
    // although the result is 0.
    EXPECT_EQ(std::memcmp(image.data(), "KBHP", 4), 0);
    // The first byte after the piece keeps its fill, so the shortfall is reported and not padded.
    EXPECT_EQ(image[0x8000], 0xEE);
    auto seen = Exchanges(device);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].block, ReadBlock(0x6B, 1, 0x8000));
}

TEST_F(FlashServices, OtherKindsMoveInPiecesOfAtMost0x8000Bytes) {
    Bytes data(0x18000);
    std::iota(data.begin(), data.end(), 0);
    ASSERT_EQ(api.WriteFlashRAMData(data.data(), static_cast<DWORD>(data.size()), 5), 1);
    auto seen = Exchanges(device);
    ASSERT_EQ(seen.size(), 3u);
    // The command blocks are identical and carry no offset, so the order of the writes alone tells
    // where a piece belongs.
    for (auto& s : seen) EXPECT_EQ(s.block, WriteBlock(0x86, 5, 0x8000));
    EXPECT_EQ(seen[2].out, Bytes(data.begin() + 0x10000, data.end()));

    WithState([](mfpsim::DeviceState& s) { s.Part<FlashState>().other[6] = Bytes(0x9000, 0x42); });
    device->ClearLog();
    Bytes back(0x9000, 0);
    ASSERT_EQ(api.ReadFlashRAMData(back.data(), 0x9000, 6), 1);
    seen = Exchanges(device);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].block, ReadBlock(0x6B, 6, 0x8000));
    // The last piece is the remainder, 0x9000 - 0x8000 = 0x1000 bytes.
    EXPECT_EQ(seen[1].block, ReadBlock(0x6B, 6, 0x1000));

    device->ClearLog();
    // A length of zero succeeds without a command being sent, in both directions.
    EXPECT_EQ(api.WriteFlashRAMData(data.data(), 0, 2), 1);
    EXPECT_EQ(api.ReadFlashRAMData(back.data(), 0, 6), 1);
    EXPECT_TRUE(Exchanges(device).empty());
}

TEST_F(FlashServices, UploadedTransferRecordBecomesThePhoneBookWhenItsSumMatches) {
    // The record is a header of 0x78 = 120 bytes followed by the 0x8000-byte phone book, which is
    // why its signature is placed at 120.
    Bytes record(0x8078, 0);
    std::memcpy(record.data(), "FPEX", 4);
    std::memcpy(record.data() + 120, "KBHP", 4);
    std::memcpy(record.data() + 124, "NAME", 4);
    std::uint32_t sum = std::accumulate(record.begin(), record.end(), std::uint32_t{0});
    // The sum covers the whole record, header included, and goes high byte first. Here the three
    // texts add up to 889 = 0x379, so the bytes are 00 00 03 79.
    BYTE sumBytes[4] = {BYTE(sum >> 24), BYTE(sum >> 16), BYTE(sum >> 8), BYTE(sum)};
    ASSERT_EQ(api.WriteFlashRAMData(record.data(), 0x8078, 2), 1);
    // The sum must follow its record as a second write of the same kind; its arrival makes the
    // device check and take over the record.
    ASSERT_EQ(api.WriteFlashRAMData(sumBytes, 4, 2), 1);
    Bytes image(0x8000, 0);
    ASSERT_EQ(api.ReadFlashRAMData(image.data(), 0x8000, 1), 1);
    // Byte 124 of the record turns up at byte 4 of the phone book, because the 120 header bytes
    // are not kept.
    EXPECT_EQ(std::memcmp(image.data() + 4, "NAME", 4), 0);

    sumBytes[3] ^= 1;
    ASSERT_EQ(api.WriteFlashRAMData(record.data(), 0x8078, 2), 1);
    // The record write before it succeeded, so callers learn of a mismatch from the result of the
    // sum write.
    EXPECT_EQ(api.WriteFlashRAMData(sumBytes, 4, 2), 0);
    WithState([](mfpsim::DeviceState& s) { EXPECT_EQ(s.Part<FlashState>().uploadsRefused, 1u); });
}

// The phone book sends the sum whatever its record writes gave: a sum that
// arrives with no record held is refused, and is not taken as the start of
// the next record, whose upload then goes through at once.
TEST_F(FlashServices, ASumWithoutItsRecordIsRefusedAndTheNextUploadTakes) {
    Bytes record(0x8078, 0);
    std::memcpy(record.data(), "FPEX", 4);
    std::memcpy(record.data() + 120, "KBHP", 4);
    std::memcpy(record.data() + 124, "SOLO", 4);
    std::uint32_t sum = std::accumulate(record.begin(), record.end(), std::uint32_t{0});
    BYTE sumBytes[4] = {BYTE(sum >> 24), BYTE(sum >> 16), BYTE(sum >> 8), BYTE(sum)};
    Bytes before(0x8000, 0);
    ASSERT_EQ(api.ReadFlashRAMData(before.data(), 0x8000, 1), 1);
    EXPECT_EQ(api.WriteFlashRAMData(sumBytes, 4, 2), 0);
    Bytes image(0x8000, 0);
    ASSERT_EQ(api.ReadFlashRAMData(image.data(), 0x8000, 1), 1);
    // The phone book as it was before the stray sum is the reference, so a partial change would
    // show too.
    EXPECT_EQ(image, before);
    ASSERT_EQ(api.WriteFlashRAMData(record.data(), 0x8078, 2), 1);
    EXPECT_EQ(api.WriteFlashRAMData(sumBytes, 4, 2), 1);
    ASSERT_EQ(api.ReadFlashRAMData(image.data(), 0x8000, 1), 1);
    EXPECT_EQ(std::memcmp(image.data() + 4, "SOLO", 4), 0);
    WithState([](mfpsim::DeviceState& s) {
        EXPECT_EQ(s.Part<FlashState>().uploadsRefused, 1u);
        EXPECT_EQ(s.Part<FlashState>().uploadsAccepted, 1u);
    });
}

class RawPrnuRead : public FlashServices {
protected:
    void SetUp() override {
        FlashServices::SetUp();
        WithState([](mfpsim::DeviceState& s) {
            auto& info = s.Part<InfoBlock>();
            info.followContent = false;
            info.values[2] = 6;
            s.Part<PrnuState>().raw = {10, 20, 30, 40, 50, 60, 70, 80};
        });
        FLASH_INFO info{};
        // The raw read sends no information request of its own, so this call has to come first to
        // give the driver the size of 6 set in slot 2.
        ASSERT_EQ(api.ReadFlashRAMInfo(&info), 1);
        // Clearing the log leaves the tests with their own exchanges to count.
        device->ClearLog();
    }
};

TEST_F(RawPrnuRead, TakesTheDevicesSizeAndTriplesSamplesUnlessTheModeIsThreeColour) {
    BYTE out[8];
    std::memset(out, 0xEE, sizeof(out));
    ASSERT_EQ(api.ReadFlashRAMData(out, 6, 3), 1);
    // In this mode a sample is repeated for the three colours, so the 6 bytes of output hold just
    // the first two samples, 10 and 20. The last two bytes stay untouched.
    EXPECT_EQ(Hex(Bytes(out, out + 8)), "0A 0A 0A 14 14 14 EE EE");
    auto seen = Exchanges(device);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].block, ReadBlock(0x71, 0, 6));

    BYTE control[33] = {};
    // Mode 4 is the three-colour one: the samples then go to the caller as they come, 10 to 60.
    control[16] = 4;
    ASSERT_EQ(api.SendRawDataControl(control), 1);
    // The length is a limit, not the amount to read: 100 is above the device's 6, so 6 bytes are
    // written and the 8-byte buffer is enough.
    ASSERT_EQ(api.ReadFlashRAMData(out, 100, 3), 1);
    EXPECT_EQ(Hex(Bytes(out, out + 8)), "0A 14 1E 28 32 3C EE EE");
}

TEST_F(RawPrnuRead, DeviceSizeBeyondTheCallersBufferFailsWithoutWriting) {
    BYTE out[8];
    std::memset(out, 0xEE, sizeof(out));
    // A limit of 5 is one byte below the known size of 6, so the call fails before a command goes
    // out.
    EXPECT_EQ(api.ReadFlashRAMData(out, 5, 3), 0);
    EXPECT_EQ(driver.Status(), 151);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_TRUE(Exchanges(device).empty());
}

}  // namespace
