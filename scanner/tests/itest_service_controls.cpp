// Lamp, light, feeder and accessories, power-save time, paper feed, colour
// matrix, convolution, shading move and ASIC registers against the
// simulated device.
#include <cstring>

#include "feeder_state.h"
#include "lamp_state.h"
#include "rt552c/bind_export.h"
#include "scanner_identity.h"
#include "service_harness.h"
#include "service_state.h"

namespace {

using namespace rt552ctest;
using mfpsim::scanner::ControlState;
using mfpsim::scanner::FeederState;
using mfpsim::scanner::LampState;
using mfpsim::scanner::ScannerIdentity;

using ControlServices = ServiceTest;

// A device that reports its accessories and allows direct register writes.
class AccessoryServices : public ServiceTest {
protected:
    // Sets the capability bits before the library starts, since it decides from the identity it
    // read. OR keeps the other bits of byte 93 as the device reports them.
    void BeforeInitialize() override {
        WithState([](mfpsim::DeviceState& s) { s.Part<ScannerIdentity>().inquiry[93] |= 0x80 | 0x08; });
    }
};

// LampOn makes two exchanges, the write of 01 and then TEST UNIT READY, and its result depends on
// both. LampOff writes 00 and asks nothing afterwards.
TEST_F(ControlServices, LampOnIsFollowedByTestUnitReadyAndFailsWhenThatFails) {
    ASSERT_EQ(api.LampOn(), 1);
    auto seen = Exchanges(device);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].block, WriteBlock(0xA0, 0, 1));
    EXPECT_EQ(Hex(seen[0].out), "01");
    EXPECT_EQ(seen[1].block[0], 0x00);
    WithState([](mfpsim::DeviceState& s) { EXPECT_TRUE(s.Part<LampState>().on); });

    // Only opcode 0x00 is made to fail, with sense key 2 (not ready), so the lamp write itself is
    // not what fails.
    device->Inject(*mfpsim::Fault::Parse("check op=0x00 sense=2,4,1"));
    EXPECT_EQ(api.LampOn(), 0);
    device->ClearLog();
    ASSERT_EQ(api.LampOff(), 1);
    seen = Exchanges(device);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(Hex(seen[0].out), "00");
    WithState([](mfpsim::DeviceState& s) { EXPECT_FALSE(s.Part<LampState>().on); });
}

// The argument is translated, not passed on: 0 sends 04, 2 sends 03, and 1 is refused.
TEST_F(AccessoryServices, LightSwitchNeedsTheTransparencyUnit) {
    EXPECT_EQ(api.FlatbedTransLightSwitch(0), 0);
    WithState([](mfpsim::DeviceState& s) { s.Part<FeederState>().transparencyUnit = true; });
    struct Case {
        BYTE light;
        int result;
        const char* sent;
    } cases[] = {{0, 1, "04"}, {2, 1, "03"}, {1, 0, nullptr}};
    for (const Case& c : cases) {
        device->ClearLog();
        EXPECT_EQ(api.FlatbedTransLightSwitch(c.light), c.result);
        auto seen = Exchanges(device);
        // The 8-byte read precedes the decision even for the refused value, so a refusal shows one
        // exchange and an accepted switch two.
        ASSERT_EQ(seen.size(), c.sent ? 2u : 1u);
        EXPECT_EQ(seen[0].block, ReadBlock(0x64, 0, 8));
        if (c.sent) {
            EXPECT_EQ(Hex(seen[1].out), c.sent);
        }
    }
    // Still the 03 sent for light 2; the refused call after it changed nothing.
    WithState([](mfpsim::DeviceState& s) { EXPECT_EQ(s.Part<LampState>().light, 3); });
}

// Three bytes are asked for and the fourth keeps its EE. The bytes are cleared before bit 0 is
// set, otherwise EE would become EF instead of 01.
TEST_F(AccessoryServices, AccessoriesSetBitZeroOfTheirBytes) {
    WithState([](mfpsim::DeviceState& s) { s.Part<FeederState>().transparencyUnit = true; });
    BYTE buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    ASSERT_EQ(api.DetectOtherAccessories(buffer, 3), 1);
    EXPECT_EQ(Hex(Bytes(buffer, buffer + 4)), "01 01 00 EE");
}

// The zeros are written, not left over, because the buffer starts as EE. The empty log shows that
// the answer comes from the capability alone.
TEST_F(ControlServices, WithoutTheCapabilityAccessoriesAreZeroWithoutAsking) {
    BYTE buffer[2] = {0xEE, 0xEE};
    ASSERT_EQ(api.DetectOtherAccessories(buffer, 2), 1);
    EXPECT_EQ(Hex(Bytes(buffer, buffer + 2)), "00 00");
    EXPECT_TRUE(Exchanges(device).empty());
}

// A detached feeder and an empty one both succeed with 0, even if the detached one has 3 sheets
// set. The caller must look at the result before the status byte, because a failure leaves that
// byte as it was.
TEST_F(AccessoryServices, FeederStatusComesFromMediaCheckAndAFailedCheckFails) {
    struct Case {
        bool attached;
        std::uint32_t sheets;
        const char* fault;
        int result;
        // The status byte expected after the call; 0xEE is the fill value and means that nothing
        // was stored.
        BYTE stored;
    } cases[] = {
        {false, 3, nullptr, 1, 0},
        {true, 0, nullptr, 1, 0},
        {true, 2, nullptr, 1, 1},
        {true, 2, "fail op=0x08", 0, 0xEE},
    };
    for (const Case& c : cases) {
        WithState([&](mfpsim::DeviceState& s) {
            s.Part<FeederState>().feederAttached = c.attached;
            s.Part<FeederState>().sheets = c.sheets;
        });
        if (c.fault) device->Inject(*mfpsim::Fault::Parse(c.fault));
        BYTE status = 0xEE;
        EXPECT_EQ(api.GetADFStatus(&status), c.result);
        EXPECT_EQ(status, c.stored);
    }
}

// Runs without the accessory capability: the status still comes from a single command to the
// device. A check condition must give result 0 and leave the byte alone, or a caller would take
// the error for an empty feeder.
TEST_F(ControlServices, FailedMediaCheckIsAFailureNotAnEmptyFeeder) {
    WithState([](mfpsim::DeviceState& s) { s.Part<FeederState>().sheets = 1; });
    BYTE status = 0xEE;
    ASSERT_EQ(api.GetADFStatus(&status), 1);
    EXPECT_EQ(status, 1);
    auto seen = Exchanges(device);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(Hex(seen[0].block), "08 00 00 00 01 00 00 00 00 00");
    device->Inject(*mfpsim::Fault::Parse("check op=0x08 sense=2,4,0"));
    status = 0xEE;
    EXPECT_EQ(api.GetADFStatus(&status), 0);
    EXPECT_EQ(status, 0xEE);
}

// One sheet is loaded, so the first feed uses it up and the second must fail. The power-save time
// is sent high byte first: 0x012C goes out as 01 2C.
TEST_F(ControlServices, PaperFeedAndPowerSaveTime) {
    WithState([](mfpsim::DeviceState& s) { s.Part<FeederState>().sheets = 1; });
    ASSERT_EQ(api.DoPaperFeed(), 1);
    EXPECT_EQ(Hex(Exchanges(device).at(0).block), "31 02 00 00 00 00 00 00 00 00");
    EXPECT_EQ(api.DoPaperFeed(), 0);  // the feeder is empty now
    device->ClearLog();
    ASSERT_EQ(api.SetPowerSaveTime(0x012C), 1);
    auto seen = Exchanges(device);
    EXPECT_EQ(seen.at(0).block, WriteBlock(0xA2, 0, 2));
    EXPECT_EQ(Hex(seen.at(0).out), "01 2C");
}

// An element is in 1/10000 and goes out as a magnitude in 1/1024 with 0x1000 as the sign: -15000
// gives 1536 = 0x600, sent as 16 00. Fractions are cut off, so 39999 gives 4095 (0F FF), and -1
// gives 0 without a sign bit.
TEST_F(ControlServices, ColourMatrixElementsAreFixedPointWithASignBit) {
    BYTE matrix[48] = {};
    WORD three = 3;
    std::memcpy(matrix, &three, 2);
    const LONG values[9] = {-15000, 2500, 10000, 0, -1, 39999, 5000, -9999, 1};
    // The nine values start at offset 2, right after the 16-bit count, where a LONG is not
    // aligned; hence memcpy instead of a cast.
    std::memcpy(matrix + 2, values, sizeof(values));
    ASSERT_EQ(api.SetColorMatrix(matrix), 1);
    auto seen = Exchanges(device);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].block, WriteBlock(0x83, 0, 18));
    EXPECT_EQ(Hex(seen[0].out), "16 00 01 00 04 00 00 00 10 00 0F FF 02 00 13 FF 00 00");

    BYTE back[48];
    std::memset(back, 0xEE, sizeof(back));
    ASSERT_EQ(api.GetColorMatrix(back), 1);
    WORD count = 0;
    std::memcpy(&count, back, 2);
    EXPECT_EQ(count, 3);
    LONG decoded[9];
    std::memcpy(decoded, back + 2, sizeof(decoded));
    // Reading back cuts off again, so small losses are expected: 4095 * 10000 / 1024 is 39990, and
    // 1023 gives 9990.
    const LONG expected[9] = {-15000, 2500, 10000, 0, 0, 39990, 5000, -9990, 0};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(decoded[i], expected[i]) << i;
    // The buffer was filled with EE, so this shows the record is written to its last byte, past
    // the 38 that hold the count and values.
    EXPECT_EQ(back[47], 0);

    // A count other than 3 is refused with 151 before anything is sent.
    WORD two = 2;
    std::memcpy(matrix, &two, 2);
    device->ClearLog();
    EXPECT_EQ(api.SetColorMatrix(matrix), 0);
    EXPECT_EQ(driver.Status(), 151);
    EXPECT_TRUE(Exchanges(device).empty());
}

// The first five arguments go out last to first and the sixth stays at the end unchanged. Only the
// low byte counts: 0x1FE is FE, or -2, sent as 82, and 0xFF is -1, sent as 81. 0x80 is -128, whose
// magnitude does not fit in 7 bits, and goes out as 80.
TEST_F(ControlServices, ConvolutionGoesInReverseOrderAsSignAndMagnitude) {
    ASSERT_EQ(api.SetConvolution(0x7F, 0xFF, 0x80, 0x01, 0x1FE, 0x99), 1);
    auto seen = Exchanges(device);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].block, WriteBlock(0x89, 0, 6));
    EXPECT_EQ(Hex(seen[0].out), "82 01 80 81 7F 99");
    // A refused write is a failure.
    device->Inject(*mfpsim::Fault::Parse("fail op=0x2A type=0x89"));
    EXPECT_EQ(api.SetConvolution(0, 0, 0, 0, 0, 0), 0);
}

// SendRawDataControl only stores the record; ShadingCalibration sends it with its own argument at
// byte 9, then the move. The distance is the new position less the last one, starting from 0:
// first 1000 = 03 E8, then 700 - 1000 = -300, sent as 01 2C with 80 in the byte before it.
TEST_F(ControlServices, ShadingMoveCarriesTheSignedDistanceFromTheLastPosition) {
    BYTE control[33] = {};
    control[0] = 0x34, control[1] = 0x12;  // 0x1234 in host order
    DWORD position = 1000;
    std::memcpy(control + 8, &position, 4);
    control[16] = 4;
    ASSERT_EQ(api.SendRawDataControl(control), 1);
    ASSERT_EQ(api.ShadingCalibration(0x55), 1);
    position = 700;
    std::memcpy(control + 8, &position, 4);
    ASSERT_EQ(api.SendRawDataControl(control), 1);
    ASSERT_EQ(api.ShadingCalibration(0x66), 1);
    auto seen = Exchanges(device);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].block, WriteBlock(0x93, 0, 16));
    EXPECT_EQ(Hex(seen[0].out), "12 34 00 00 00 00 00 00 04 55 00 00 00 00 00 00");
    EXPECT_EQ(seen[1].block, WriteBlock(0x88, 0, 10));
    EXPECT_EQ(Hex(seen[1].out), "00 00 00 00 00 03 E8 00 00 00");
    EXPECT_EQ(Hex(seen[3].out), "00 00 00 00 80 01 2C 00 00 00");
}

// Without the capability SendAsicRegister fails with 163 and sends nothing, while
// WriteAsicRegister goes out regardless. A write carries the address in its data (12 34, then 56);
// a read carries it in bytes 4 and 5 of the command block.
TEST_F(ControlServices, RegisterWriteNeedsTheCapabilityAndTheUncheckedWriteDoesNot) {
    EXPECT_EQ(api.SendAsicRegister(0x1234, 0x56), 0);
    EXPECT_EQ(driver.Status(), 163);
    EXPECT_TRUE(Exchanges(device).empty());
    ASSERT_EQ(api.WriteAsicRegister(0x1234, 0x56), 1);
    auto seen = Exchanges(device);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].block, WriteBlock(0xB0, 0, 3));
    EXPECT_EQ(Hex(seen[0].out), "12 34 56");
    BYTE value = 0;
    device->ClearLog();
    ASSERT_EQ(api.ReadAsicRegister(0x1234, &value), 1);
    EXPECT_EQ(value, 0x56);
    EXPECT_EQ(Hex(Exchanges(device).at(0).block), "28 00 B0 00 12 34 00 00 01 00");
}

// Looks at the simulated register itself, so the write must have arrived at the right address, not
// just have returned 1.
TEST_F(AccessoryServices, RegisterWriteWithTheCapabilityIsSent) {
    ASSERT_EQ(api.SendAsicRegister(0x0010, 0x01), 1);
    WithState([](mfpsim::DeviceState& s) { EXPECT_EQ(s.Part<ControlState>().registers[0x10], 1); });
}

// The button state is 131 without any exchange, so it does not reflect the device at the time of
// the call.
TEST_F(ControlServices, ButtonRecordsHoldTheirFixedValues) {
    WORD state = 0;
    ASSERT_EQ(api.CheckPushButton(&state), 1);
    EXPECT_EQ(state, 131);
    EXPECT_TRUE(Exchanges(device).empty());

    // Looked up in the loaded module by name, with its type taken from the declaration; a missing
    // export stops the test here instead of calling through null.
    auto initialButton = rt552c::BindExport<decltype(&::InitialButton)>(driver.Module(), "InitialButton");
    ASSERT_NE(initialButton, nullptr);
    BYTE record[8];
    std::memset(record, 0xEE, sizeof(record));
    ASSERT_EQ(initialButton(record), 1);
    // The record is 6 bytes long; the two EE after it show that nothing is written past its end.
    EXPECT_EQ(Hex(Bytes(record, record + 8)), "03 00 00 00 01 00 EE EE");  // INQUIRY byte 92 is 1
}

}  // namespace
