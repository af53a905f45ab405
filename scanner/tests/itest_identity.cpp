// Identifying the device (TEST UNIT READY, INQUIRY) and the two ability
// records built from its INQUIRY data, byte for byte.
#include <gtest/gtest.h>

#include <cstring>

#include "driver_harness.h"
#include "scanner_identity.h"

namespace {

using namespace rt552ctest;
using mfpsim::scanner::InquiryData;
using mfpsim::scanner::ScannerIdentity;

// Replaces the whole INQUIRY block inside the simulated device. Call it before the first
// successful InitializeScanner: the driver asks for INQUIRY data once and keeps it, so a later
// change would not reach the ability records.
void SetInquiry(SimulatedDevice& device, const InquiryData& data) {
    device->WithState([&](mfpsim::DeviceState& s) { s.Part<ScannerIdentity>().inquiry = data; });
}

// Overwrites bytes from the given offset and leaves the rest alone. The offset plus the number of
// bytes must stay inside the array.
void Put(InquiryData& d, std::size_t offset, std::initializer_list<std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), d.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Copies the characters without the ending zero, so the byte after the text keeps its value.
// Fixed-width fields must therefore be padded with blanks by the caller.
void PutText(InquiryData& d, std::size_t offset, const char* text) {
    std::memcpy(d.data() + offset, text, std::strlen(text));
}

// A device whose INQUIRY data sets bits in every byte the records read.
InquiryData ChosenInquiry() {
    InquiryData d{};
    PutText(d, 8, "VEND    ");
    PutText(d, 16, "PRODUCT NAME  Z!");
    PutText(d, 32, "2.17");
    // The flag 0x20 in byte 39 is on, so the resolutions come from bytes 40-47 as big-endian
    // words: 0x012C = 300, then 600, 1200 and 2400. All four differ, so a swapped pair would show.
    Put(d, 36, {0x51, 3, 6, 0x60, 0x01, 0x2C, 0x02, 0x58, 0x04, 0xB0, 0x09, 0x60});  // bytes 36-47
    Put(d, 50, {0x95, 0xC9, 0x9A});
    // Bytes 63 and 64 hold 5 and 7. The extended record keeps them apart, while the basic one
    // holds their sum, 12 (0x0C).
    Put(d, 54, {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 3, 4, 0x12, 5, 7});              // bytes 54-64
    Put(d, 65, {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8});
    // Bytes 81-84 give a width of 0x09F7 = 2551 and a length of 0x1068 = 4200, enough for the area
    // checks of both ability calls.
    Put(d, 75, {0x12, 0x34, 0x01, 0x02, 0x03, 0x04, 0x09, 0xF7, 0x10, 0x68, 0x0A, 0x0B, 0xFF, 0xFF, 0x04, 0xB0});
    Put(d, 92, {0x01, 0x98, 0x21, 0x24});
    return d;
}

// Copies the record's raw memory, so the comparison covers field offsets, padding and total size
// as well as values.
Bytes AsBytes(const void* record, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(record);
    return Bytes(p, p + size);
}

// Loads the driver against a simulated device and makes the driver object, but leaves
// InitializeScanner to each test. That gap is where a test can change the INQUIRY data or inject a
// fault.
class ScannerInquiry : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(driver.InitializeDriver(), 1); }

    // Members are built in this order and destroyed in reverse: the driver goes first, then the
    // device, and the root outlasts both.
    mfptest::TempRoot root;
    SimulatedDevice device;
    Driver driver;
};

TEST_F(ScannerInquiry, InitializeScannerSendsTestUnitReadyEveryTimeAndInquiryOnce) {
    device->ClearLog();
    EXPECT_EQ(driver.InitializeScanner(), 1);
    EXPECT_EQ(driver.InitializeScanner(), 1);
    std::vector<Bytes> blocks = device.CommandBlocks();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(Hex(blocks[0]), "00 00 00 00 00 00 00 00 00 00");
    // Byte 4 is the length asked for: 0x60 = 96, the same count the data phase is checked for
    // below.
    EXPECT_EQ(Hex(blocks[1]), "12 00 00 00 60 00 00 00 00 00");
    EXPECT_EQ(Hex(blocks[2]), "00 00 00 00 00 00 00 00 00 00");
    std::vector<mfpsim::LogEntry> dataIn = device.Entries(mfpsim::LogKind::DataIn);
    ASSERT_FALSE(dataIn.empty());
    EXPECT_EQ(dataIn[0].length, 96u);
}

// A failed INQUIRY must not count as done. The injected fault hits one command only, so the second
// InitializeScanner sends both commands again and succeeds.
TEST_F(ScannerInquiry, FailedInquiryIsSentAgainByTheNextInitialize) {
    device->Inject(*mfpsim::Fault::Parse("check op=0x12 sense=5,0x24,0"));
    EXPECT_EQ(driver.InitializeScanner(), 0);
    EXPECT_EQ(driver.Status(), 117);
    device->ClearLog();
    EXPECT_EQ(driver.InitializeScanner(), 1);
    std::vector<Bytes> blocks = device.CommandBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1][0], 0x12);
}

TEST_F(ScannerInquiry, BasicRecordByteForByte) {
    SetInquiry(device, ChosenInquiry());
    ASSERT_EQ(driver.InitializeScanner(), 1);
    SCANNER_ABILITY ability;
    // The fill makes a byte the driver leaves unwritten show up as CC in the comparison, so
    // reserved bytes must really be set to zero.
    std::memset(&ability, 0xCC, sizeof(ability));
    ASSERT_EQ(driver.GetScannerAbility(&ability), 1);
    // Words turn from big-endian in the INQUIRY data to little-endian in the record: bytes 44-45
    // are 04 B0 (1200) and appear as B0 04.
    EXPECT_EQ(Hex(AsBytes(&ability, sizeof(ability))),
              "50 52 4F 44 55 43 54 00 "  // product, first 8 characters, blanks cut
              "32 2E 31 37 "              // revision
              "B0 04 B0 04 60 09 "        // optical resolution; bytes 44-47 as 16-bit resolutions
              "89 01 A0 12 "              // 137, extended record available, 160, sources
              "F6 09 68 10 F6 09 FF FF "  // 2550, maximum length, 2550, feeder length
              "00 0C 01 01 "              // halftone counts added; option bytes
              "02 01 04 03 "              // bytes 77-80
              "00 00 00 00 00 00");
    EXPECT_EQ(driver.Status(), 255);
}

TEST_F(ScannerInquiry, ExtendedRecordByteForByte) {
    SetInquiry(device, ChosenInquiry());
    ASSERT_EQ(driver.InitializeScanner(), 1);
    SCANNER_ABILITY_EX ability;
    std::memset(&ability, 0xCC, sizeof(ability));
    ASSERT_EQ(driver.GetScannerAbilityEx(&ability), 1);
    // Unlike the basic record, this one carries the reported width, F7 09 = 2551, and the product
    // name with its inner blanks. The sources value 0x12 becomes 0x16 once bit 0x04 is added.
    EXPECT_EQ(Hex(AsBytes(&ability, sizeof(ability))),
              "56 45 4E 44 00 00 00 00 00 00 00 00 "                          // vendor
              "50 52 4F 44 55 43 54 20 4E 41 4D 45 20 20 5A 00 00 00 00 00 "  // product, last character dropped
              "32 2E 31 37 "                                                  // revision
              "2D 32 33 00 "                                                  // model suffix
              "55 53 42 00 00 00 00 00 00 00 00 00 "                          // interface
              "4E 6F 6E 00 00 00 00 00 "
              "A1 A2 A3 A4 A5 A6 A7 A8 "
              "0F F6 7D 15 "  // capability word A, bit 4 cleared by the model
              "DF 2B 71 83 "  // capability word B
              "00 00 00 00 "
              "F7 09 68 10 0B 0A FF FF B0 04 "  // width, length, bytes 85-90
              "2C 01 58 02 B0 04 60 09 "        // four resolutions
              "A0 00 16 00 00 00 "              // image kinds, sources with bit 0x04
              "03 04 05 07 "                    // counts
              "08 01 01 08 08 02 "              // the model's pixel alignments
              "00 00 06 00 "                    // word C
              "F9 80 00 00 "                    // word D
              "02 01 04 03 34 12 01 "
              "00 00 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(driver.Status(), 255);
}

// One area setting: bytes written over the default INQUIRY data at an offset, and what each
// ability call then returns. The status is compared only for a call expected to fail; a successful
// one must give 255.
struct AreaCase {
    const char* name;
    std::size_t offset;
    std::vector<std::uint8_t> bytes;
    int basicResult;
    int extendedResult;
    int status;
};

// GoogleTest finds this by argument type and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const AreaCase& c, std::ostream* os) { *os << c.name; }

// The parameter interface is mixed in separately so that the SetUp and members of ScannerInquiry
// are kept.
class ScannerAbilityArea : public ScannerInquiry, public ::testing::WithParamInterface<AreaCase> {};

TEST_P(ScannerAbilityArea, TooSmallAnAreaFailsWith154AfterFillingTheRecord) {
    const AreaCase& c = GetParam();
    InquiryData d = mfpsim::scanner::DefaultInquiry();
    std::copy(c.bytes.begin(), c.bytes.end(), d.begin() + static_cast<std::ptrdiff_t>(c.offset));
    SetInquiry(device, d);
    ASSERT_EQ(driver.InitializeScanner(), 1);

    SCANNER_ABILITY basic{};
    EXPECT_EQ(driver.GetScannerAbility(&basic), c.basicResult);
    EXPECT_EQ(driver.Status(), c.basicResult ? 255 : c.status);
    // Checked in the failing cases too: a return of 0 still leaves a filled record behind.
    EXPECT_EQ(basic.ModelCode, 137);

    SCANNER_ABILITY_EX ex{};
    EXPECT_EQ(driver.GetScannerAbilityEx(&ex), c.extendedResult);
    EXPECT_EQ(driver.Status(), c.extendedResult ? 255 : c.status);
    EXPECT_EQ(ex.MaxWidth, (d[81] << 8) | d[82]);
    // The model's additions come only with a passed check.
    EXPECT_EQ(ex.ModelSuffix[0], c.extendedResult ? '-' : '0');
}

// The limits are tested from both sides. A length of 0x09F6 = 2550 fails both calls and 2551
// passes. A width of 0x076C = 1900 fails only the extended call, and 1901 passes both.
INSTANTIATE_TEST_SUITE_P(Cases, ScannerAbilityArea,
                         ::testing::Values(AreaCase{"LengthJustTooShort", 83, {0x09, 0xF6}, 0, 0, 154},
                                           AreaCase{"LengthJustLongEnough", 83, {0x09, 0xF7}, 1, 1, 0},
                                           AreaCase{"WidthJustTooNarrow", 81, {0x07, 0x6C}, 1, 0, 154},
                                           AreaCase{"WidthJustWideEnough", 81, {0x07, 0x6D}, 1, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// With the flag 0x20 off, byte 38 counts in hundreds: 6 gives 600 for every resolution field.
// Bytes 40-47 are set to 1200 so that reading them by mistake would be noticed.
TEST_F(ScannerInquiry, ResolutionsComeFromByte38WithoutTheWideFlag) {
    InquiryData d = mfpsim::scanner::DefaultInquiry();
    d[38] = 6;
    d[39] &= ~0x20;
    Put(d, 40, {0x04, 0xB0, 0x04, 0xB0, 0x04, 0xB0, 0x04, 0xB0});
    SetInquiry(device, d);
    ASSERT_EQ(driver.InitializeScanner(), 1);
    SCANNER_ABILITY basic{};
    SCANNER_ABILITY_EX ex{};
    ASSERT_EQ(driver.GetScannerAbility(&basic), 1);
    ASSERT_EQ(driver.GetScannerAbilityEx(&ex), 1);
    EXPECT_EQ(basic.ResolutionX, 600);
    EXPECT_EQ(basic.ResolutionY, 600);
    for (WORD r : ex.Resolutions) EXPECT_EQ(r, 600);
}

// The fault stops InitializeScanner at TEST UNIT READY, before INQUIRY is sent. Its own code, 162,
// is read first, so the 129 after each ability call is a separate result.
TEST_F(ScannerInquiry, AbilitiesWithoutIdentificationFailWithACode) {
    // No InitializeScanner has succeeded: there is no INQUIRY data to read.
    device->Inject(*mfpsim::Fault::Parse("check op=0 sense=2,4,1"));
    EXPECT_EQ(driver.InitializeScanner(), 0);
    EXPECT_EQ(driver.Status(), 162);
    SCANNER_ABILITY basic{};
    SCANNER_ABILITY_EX ex{};
    EXPECT_EQ(driver.GetScannerAbility(&basic), 0);
    EXPECT_EQ(driver.Status(), 129);
    EXPECT_EQ(driver.GetScannerAbilityEx(&ex), 0);
    EXPECT_EQ(driver.Status(), 129);
}

// Does not use the fixture, whose SetUp would already make the driver object. A device is present
// so that a command sent by mistake would appear in its log.
TEST(ScannerIdentityWithoutDriver, AbilitiesBeforeInitializeDriverReturn0) {
    mfptest::TempRoot root;
    SimulatedDevice device;
    Driver driver;
    SCANNER_ABILITY basic{};
    SCANNER_ABILITY_EX ex{};
    EXPECT_EQ(driver.GetScannerAbility(&basic), 0);
    EXPECT_EQ(driver.GetScannerAbilityEx(&ex), 0);
    EXPECT_TRUE(device.CommandBlocks().empty());
}

}  // namespace
