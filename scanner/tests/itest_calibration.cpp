// DoCalibration against the simulated device's calibration data: the
// tables it writes for grey and colour formats, the format that needs no
// calibration, and the mended cases (a saturated dark offset, dark offsets
// with white-only gains, large targets).
#include <gtest/gtest.h>

#include "scan_test_support.h"

namespace {

using namespace rt552ctest;
using mfpsim::scanner::CalibrationData;

// P pixels, B bytes per sample, L lines, state, flags, white targets, dark limits.
CalibrationData Format(WORD pixels, BYTE sampleBytes, BYTE lines, BYTE flags, WORD target, WORD darkLimit,
                       BYTE state = 0) {
    CalibrationData c;
    c.format[0] = static_cast<BYTE>(pixels >> 8);
    c.format[1] = static_cast<BYTE>(pixels);
    c.format[2] = sampleBytes;
    c.format[3] = lines;
    c.format[4] = state;
    c.format[5] = flags;
    for (int ch = 0; ch < 3; ++ch) {
        c.format[9 + 2 * ch] = static_cast<BYTE>(target >> 8);
        c.format[10 + 2 * ch] = static_cast<BYTE>(target);
        c.format[15 + 2 * ch] = static_cast<BYTE>(darkLimit >> 8);
        c.format[16 + 2 * ch] = static_cast<BYTE>(darkLimit);
    }
    return c;
}

// A table of entries, all of one value, as the device keeps it.
Bytes Table(std::size_t entries, WORD value) {
    Bytes t;
    for (std::size_t i = 0; i < entries; ++i) t.insert(t.end(), {BYTE(value), BYTE(value >> 8)});
    return t;
}

class Calibration : public ::testing::Test {
protected:
    void Use(const CalibrationData& c, BYTE imageType = 2) {
        device->WithState([&](mfpsim::DeviceState& s) { s.Part<mfpsim::scanner::ScanEngine>().calibration = c; });
        SCAN_PARAMETER p = Request(imageType, 0, 300, 100, 100);
        ASSERT_EQ(session.x.SetScanParameter(&p), 1);
    }
    std::map<std::uint16_t, Bytes> Tables() { return Engine(device).shadingTables; }

    mfptest::TempRoot root;
    SimulatedDevice device;
    ScanSession session{device};
};

TEST_F(Calibration, NoCalibrationNeededWritesNothing) {
    Use(Format(100, 1, 6, 0x04, 0xF0, 0, 3));
    EXPECT_EQ(session.x.DoCalibration(0, 0, 0), 1);
    EXPECT_TRUE(Tables().empty());
}

TEST_F(Calibration, GreyGainsFromTheTrimmedWhiteLevel) {
    // White 0x7800 = 30720 against the target 0x00F0 x 256 = 61440: gain 32768.
    // The dark level lies below its limit: offsets 0. Line 0's outlier drops out.
    Use(Format(100, 2, 6, 0x04, 0x00F0, 0x0D));
    EXPECT_EQ(session.x.DoCalibration(0, 0, 0), 1);
    auto tables = Tables();
    EXPECT_EQ(tables[5], Table(100, 0));
    EXPECT_EQ(tables[2], Table(100, 32768));
}

TEST_F(Calibration, DarkOffsetSaturatesInsteadOfWrapping) {
    // 0x0C00 - 0x0400 = 2048: the low 8 bits would be 0; the offset is 255.
    Use(Format(64, 1, 9, 0x04, 0x00F0, 0x04));
    EXPECT_EQ(session.x.DoCalibration(0, 0, 0), 1);
    EXPECT_EQ(Tables()[5], Table(64, 255));
}

TEST_F(Calibration, ColourPlanesGoOutAsSixTables) {
    Use(Format(50, 2, 9, 0x05, 0x00F0, 0x0D), 4);
    EXPECT_EQ(session.x.DoCalibration(0, 0, 0), 1);
    auto tables = Tables();
    ASSERT_EQ(tables.size(), 6u);
    for (std::uint16_t q = 0; q < 6; ++q) EXPECT_EQ(tables[q].size(), 100u) << q;
    EXPECT_EQ(tables[0], Table(50, 32768));
    EXPECT_EQ(tables[3], Table(50, 0));
}

TEST_F(Calibration, WhiteOnlyGainsWithDarkCorrectionHaveTheirOwnTable) {
    // Flags 0x14: dark offsets and white-only gains, one table of N entries.
    Use(Format(40, 2, 6, 0x14, 0x00F0, 0x0D));
    EXPECT_EQ(session.x.DoCalibration(0, 0, 0), 1);
    auto tables = Tables();
    EXPECT_EQ(tables[5], Table(40, 0));
    EXPECT_EQ(tables[17], Table(40, 32768));
}

TEST_F(Calibration, FailedReferenceReadFails) {
    Use(Format(40, 2, 6, 0x04, 0x00F0, 0x0D));
    Inject(device, "fail op=0x28 type=0x61");
    EXPECT_EQ(session.x.DoCalibration(0, 0, 0), 0);
    EXPECT_EQ(Tables().count(2), 0u);
}

}  // namespace
