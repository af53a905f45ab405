// SetScanParameter through the library: the exact SET WINDOW bytes for a
// few requests, the checks that refuse a request (with their codes), the
// lamp check, and the tone tables.
#include <gtest/gtest.h>

#include "lamp_state.h"
#include "scanner_identity.h"
#include "scan_test_support.h"

namespace {

using namespace rt552ctest;

// One request and the exact SET WINDOW data it must produce. The first 8 of the 70 bytes are a
// header ending in 3E, which is 62, the number of bytes that follow.
struct WindowCase {
    const char* name;
    SCAN_PARAMETER request;
    const char* window;  // the 70 bytes, hex
    DWORD sheets = 0;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

// Gives the optional fields values that are easy to find in the window: the expected bytes show 12
// 34, then FA 05 for highlight and shadow, and a closing 07. The 90, 95 and 98 must not show up;
// 00 64 stands in their three places.
SCAN_PARAMETER Panel(SCAN_PARAMETER p) {
    p.Flags = 0x9000;
    p.ChannelValues[0] = 90;
    p.ChannelValues[1] = 95;
    p.ChannelValues[2] = 98;
    p.Highlight = 0xFA;
    p.Shadow = 0x05;
    p.Descriptor34 = 0x1234;
    p.Descriptor61 = 7;
    return p;
}

class ScanWindowBytes : public ::testing::TestWithParam<WindowCase> {
protected:
    // Declared before the device so that it is built first and destroyed last; the session, a
    // local of the test, is gone before either.
    mfptest::TempRoot root;
    SimulatedDevice device;
};

TEST_P(ScanWindowBytes, SetWindowCarriesTheDescriptor) {
    // Must come before the request: a feeder scan with no sheet loaded is refused with 151, and no
    // window would be sent.
    LoadSheets(device, GetParam().sheets);
    ScanSession s(device);
    // A copy, because the test parameter is const and the call takes a pointer it could write
    // through.
    SCAN_PARAMETER p = GetParam().request;
    ASSERT_EQ(s.x.SetScanParameter(&p), 1) << s.driver.Status();
    EXPECT_EQ(Hex(Engine(device).windowData), GetParam().window);
}

// Positions and sizes go out in 1/1200 inch, high byte first. At 300 dpi, left 30 becomes 120 (00
// 78) and 2400 pixels become 9600 (25 80). The length is 16 units more than the requested lines in
// all three rows: 3000 lines give 12000 + 16 = 2E F0. Later come bytes per line and lines at the
// device's resolution: 600 colour pixels by 400 lines taken at 200 dpi are 400 * 3 = 04 B0 and 267
// = 01 0B.
INSTANTIATE_TEST_SUITE_P(
    Requests, ScanWindowBytes,
    ::testing::Values(
        // The panel's flags; this device's capability word lacks the bit
        // that would let the per-channel values through, so 100 goes out.
        WindowCase{"FlatbedGrey300", Panel(Request(2, 0, 300, 2400, 3000, 30, 45)),
                   "00 00 00 00 00 00 00 3E "
                   "00 00 01 2C 01 2C 00 00 00 78 00 00 00 B4 00 00 25 80 00 00 2E F0 "
                   "80 80 80 02 08 00 7F 03 00 00 00 00 12 34 00 00 00 00 FF 14 70 FA 05 "
                   "09 60 0B B8 00 00 00 64 00 64 00 64 00 00 00 00 07"},
        // The feeder takes 300 dpi at 200 dpi.
        WindowCase{"FeederColour300Substituted", Request(4, 1, 300, 600, 400),
                   "00 00 00 00 00 00 00 3E "
                   "00 00 00 C8 00 C8 00 00 00 00 00 00 00 00 00 00 09 60 00 00 06 50 "
                   "80 80 80 05 08 00 7F 03 00 00 00 00 00 00 00 00 00 00 FF 14 E0 00 00 "
                   "04 B0 01 0B 00 00 00 64 00 64 00 64 00 00 00 00 00",
                   1},
        // Line art goes out as 8-bit grey with 4 more lines, taken at 600 dpi.
        WindowCase{"FlatbedLineArt1200", Request(0, 0, 1200, 1600, 400),
                   "00 00 00 00 00 00 00 3E "
                   "00 00 02 58 02 58 00 00 00 00 00 00 00 00 00 00 06 40 00 00 01 A0 "
                   "80 80 80 02 08 00 7F 03 00 00 00 00 00 00 00 00 00 00 FF 14 70 00 00 "
                   "03 20 00 CA 00 00 00 64 00 64 00 64 00 00 00 00 00"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A request that must be refused, with an optional change to one INQUIRY byte. Rows are filled by
// position, so a row without a change still spells out -1, 0 to reach the status.
struct RefusalCase {
    const char* name;
    SCAN_PARAMETER request;
    int inquiryByte = -1;  // changed before the scanner reads its identity
    BYTE inquiryValue = 0;
    int status;            // GetScannerStatus after the refusal (255: none recorded)
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class ScanParameterRefusals : public ::testing::TestWithParam<RefusalCase> {
protected:
    mfptest::TempRoot root;
    SimulatedDevice device;
};

// Checks the return value, the recorded code and that no window reached the device, so a refusal
// that comes after SET WINDOW fails here too.
TEST_P(ScanParameterRefusals, RefusedWithoutAWindow) {
    const RefusalCase& c = GetParam();
    if (c.inquiryByte >= 0)
        device->WithState([&](mfpsim::DeviceState& s) {
            s.Part<mfpsim::scanner::ScannerIdentity>().inquiry[c.inquiryByte] = c.inquiryValue;
        });
    // Opened after the INQUIRY change; a session opened earlier could already hold the old
    // identity, and the capability rows would then test nothing.
    ScanSession s(device);
    SCAN_PARAMETER p = c.request;
    EXPECT_EQ(s.x.SetScanParameter(&p), 0);
    EXPECT_EQ(s.driver.Status(), c.status);
    EXPECT_FALSE(Engine(device).windowSet);
}

// Overrides the depth that Request chose, to build a type and depth that do not belong together.
SCAN_PARAMETER WithBits(SCAN_PARAMETER p, BYTE bits) {
    p.BitsPerPixel = bits;
    return p;
}

// The last three values of a row are INQUIRY byte, new value and expected status: 92, 3, 151 sets
// byte 92 to 3 and expects 151. The window test above accepts a 1200 dpi flatbed request with byte
// 92 unchanged, so the refusal comes from the changed byte.
INSTANTIATE_TEST_SUITE_P(
    Requests, ScanParameterRefusals,
    ::testing::Values(
        // Resolutions the table has no row for (no division by 0, no scaling up).
        RefusalCase{"ZeroDpi", Request(2, 0, 0, 100, 100), -1, 0, 151},
        RefusalCase{"Above1200Dpi", Request(2, 0, 1300, 100, 100), -1, 0, 151},
        RefusalCase{"FeederAbove1200Dpi", Request(2, 0, 2400, 100, 100), -1, 0, 151},
        RefusalCase{"Flatbed1200WithoutCapability", Request(2, 0, 1200, 100, 100), 92, 0, 151},
        RefusalCase{"Flatbed700WithoutCapability", Request(4, 0, 700, 100, 100), 92, 3, 151},
        // An alignment of 0 cannot be rounded to.
        RefusalCase{"ZeroTestAlignment", Request(2, 0, 300, 101, 100), 55, 0, 151},
        // The host scales whole bytes only: a 1-bit halftone cannot be rescaled.
        RefusalCase{"HalftoneRescaled", Request(1, 0, 250, 800, 100), -1, 0, 151},
        RefusalCase{"EmptyFeeder", Request(2, 1, 300, 100, 100), -1, 0, 151},
        RefusalCase{"NoTransparencyUnit", Request(2, 2, 300, 100, 100), -1, 0, 107},
        // Refused without a code of their own.
        RefusalCase{"ImageTypeAbove4", Request(5, 0, 300, 100, 100), -1, 0, 255},
        RefusalCase{"GreyWith12Bits", WithBits(Request(2, 0, 300, 100, 100), 12), -1, 0, 255},
        RefusalCase{"NoPixels", Request(2, 0, 300, 0, 100), -1, 0, 255}),
    [](const auto& info) { return std::string(info.param.name); });

class ScanParameterDevice : public ::testing::Test {
protected:
    mfptest::TempRoot root;
    SimulatedDevice device;
};

// The refused request has a side effect that a caller relies on: it turns the lamp on, so
// repeating the same request succeeds.
TEST_F(ScanParameterDevice, LampOffFailsWith164AndSwitchesItOn) {
    ScanSession s(device);
    device->WithState([](mfpsim::DeviceState& st) { st.Part<mfpsim::scanner::LampState>().on = false; });
    // 9 is none of the states expected here, so a call that stores nothing cannot pass.
    BYTE lamp = 9;
    EXPECT_EQ(s.x.GetLightStatus(&lamp), 1);
    EXPECT_EQ(lamp, 0);
    SCAN_PARAMETER p = Request(2, 0, 300, 100, 100);
    EXPECT_EQ(s.x.SetScanParameter(&p), 0);
    EXPECT_EQ(s.driver.Status(), 164);
    EXPECT_EQ(s.x.GetLightStatus(&lamp), 1);
    EXPECT_EQ(lamp, 1);
    // Filled again so that the retry starts from the same request, whatever the first call left in
    // p.
    p = Request(2, 0, 300, 100, 100);
    EXPECT_EQ(s.x.SetScanParameter(&p), 1);
}

TEST_F(ScanParameterDevice, LampWarmingUpFailsWith164) {
    ScanSession s(device);
    device->WithState([](mfpsim::DeviceState& st) {
        auto& lamp = st.Part<mfpsim::scanner::LampState>();
        // The warm-up time and the off state are set before the on command, so that the command
        // starts a warm-up, and one hour cannot run out during the test. The lamp then reads 2,
        // neither off (0) nor ready (1).
        lamp.warmUp = std::chrono::hours(1);
        lamp.on = false;
        lamp.Apply(mfpsim::scanner::kLampOn);
    });
    BYTE lamp = 9;
    EXPECT_EQ(s.x.GetLightStatus(&lamp), 1);
    EXPECT_EQ(lamp, 2);
    SCAN_PARAMETER p = Request(4, 0, 300, 100, 100);
    EXPECT_EQ(s.x.SetScanParameter(&p), 0);
    EXPECT_EQ(s.driver.Status(), 164);
}

TEST_F(ScanParameterDevice, ToneTablesGoOutWithTheChannelLessOne) {
    ScanSession s(device);
    std::vector<BYTE> table(512);
    // Values wrap at 256: entry 37 is 259, stored as 3.
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<BYTE>(i * 7);
    EXPECT_EQ(s.x.SetGammaTable(table.data(), 3, 256), 1);
    EXPECT_EQ(s.x.SetGamma16BitTable(table.data(), 1, 0), 1);
    auto tables = Engine(device).toneTables;
    // Checked first because tables[2] would insert an empty table if the key were absent. Channel
    // 3 is stored under 2, and comparing vectors also checks the length: 256 bytes here, 512 for
    // the 16-bit table.
    ASSERT_EQ(tables.count(2), 1u);
    EXPECT_EQ(tables[2], Bytes(table.begin(), table.begin() + 256));
    EXPECT_EQ(tables[0], table);
    // Channels outside 1..3 of a 16-bit table use qualifier 1.
    for (BYTE channel : {BYTE{0}, BYTE{7}}) {
        // Makes the second table differ from the first, so the one left by channel 0 cannot pass
        // for channel 7's.
        table[0] = channel;
        EXPECT_EQ(s.x.SetGamma16BitTable(table.data(), channel, 0), 1);
        EXPECT_EQ(Engine(device).toneTables[1], table) << int(channel);
    }
}

}  // namespace

namespace {

// The size depends on the last accepted request, so SetScanParameter has to come first. The width
// is the full 8.5 inches, not the 100 pixels asked for, and Descriptor61 gives the number of
// lines: 850 * 3 * 2 = 5100 bytes. A buffer of 5099 is refused with 151.
TEST_F(ScanParameterDevice, BackgroundStripNeedsRoomForAllItsLines) {
    ScanSession s(device);
    SCAN_PARAMETER p = Request(4, 0, 100, 100, 100);
    p.Descriptor61 = 2;
    ASSERT_EQ(s.x.SetScanParameter(&p), 1);
    // 2550/300 inch at 100 dpi, three samples, two lines.
    const DWORD strip = 850 * 3 * 2;
    std::vector<BYTE> buffer(strip, 0);
    EXPECT_EQ(s.x.GetBackgroundRaster(buffer.data(), strip - 1), 0);
    EXPECT_EQ(s.driver.Status(), 151);
    EXPECT_EQ(s.x.GetBackgroundRaster(buffer.data(), strip), 1);
    // The buffer started as zeros, so 200 in all 5100 bytes shows that the call filled the whole
    // strip.
    EXPECT_EQ(buffer, std::vector<BYTE>(strip, 200));
}

}  // namespace
