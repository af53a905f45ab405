// The status codes a failed command leaves, read through GetScannerStatus
// and GetScannerStatusEx: the sense table, bad status bytes, failed
// transfers, and the reset after each read.
#include <gtest/gtest.h>

#include "driver_harness.h"

namespace {

using namespace rt552ctest;

// One way for the TEST UNIT READY (op 0) inside InitializeScanner to fail, with the code each
// getter must then report.
struct StatusCase {
    const char* name;
    // A list, because some rows need two faults at once: a check condition on the command and a
    // failure of the sense read (op 3) that follows it.
    std::vector<const char*> faults;  // injected before each InitializeScanner
    int status;                       // GetScannerStatus
    DWORD statusEx;                   // GetScannerStatusEx
};

// GoogleTest finds this by argument-dependent lookup to print the parameter, so it must stay in
// the namespace of StatusCase.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class ScannerStatusCodes : public ::testing::TestWithParam<StatusCase> {
protected:
    // The driver is initialised before a fault is injected, so the faults meet only
    // InitializeScanner's commands.
    void SetUp() override { ASSERT_EQ(driver.InitializeDriver(), 1); }
    void InjectAll() {
        for (const char* text : GetParam().faults) {
            std::string error;
            auto fault = mfpsim::Fault::Parse(text, &error);
            // A fatal assertion leaves only InjectAll, not the test that called it; the message
            // names the text that didn't parse.
            ASSERT_TRUE(fault) << text << ": " << error;
            device->Inject(*fault);
        }
    }

    // Members are destroyed in reverse order, so the driver goes before the device it talks to,
    // and the temporary root goes last.
    mfptest::TempRoot root;
    SimulatedDevice device;
    Driver driver;
};

TEST_P(ScannerStatusCodes, FailedTestUnitReadyReportsItsCodesOnceEach) {
    const StatusCase& c = GetParam();
    InjectAll();
    EXPECT_EQ(driver.InitializeScanner(), 0);
    EXPECT_EQ(driver.Status(), c.status);
    // Reading the code resets it: 255 is what a getter returns when nothing new has failed.
    EXPECT_EQ(driver.Status(), 255);

    // The failure is produced afresh so that StatusEx is the first getter read after it,
    // unaffected by the Status reads above.
    InjectAll();
    EXPECT_EQ(driver.InitializeScanner(), 0);
    EXPECT_EQ(driver.StatusEx(), c.statusEx);
    EXPECT_EQ(driver.StatusEx(), 255u);
}

// A sense is key, ASC, ASCQ. For key 5, the unlisted pair 0x3D,0x01 leaves 116 and 2005, while
// 0x1A,0 changes the first to 151 and leaves 2005. Failed or short transfers put the same number
// in both getters, whereas a bad status byte gives 123 and 2999, be it on the command or on the
// sense read. The row names become test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Sense, ScannerStatusCodes,
    ::testing::Values(
        // Keys 2, 8 and 11 ignore ASC and ASCQ.
        StatusCase{"NotReadyIgnoresAsc", {"check op=0 sense=2,0x80,0x04"}, 162, 2001},
        StatusCase{"Key8", {"check op=0 sense=8,0x3D,0"}, 162, 2001},
        StatusCase{"AbortedIgnoresAsc", {"check op=0 sense=11,0x47,0"}, 159, 2010},
        // Refined by ASC and ASCQ, each column on its own.
        StatusCase{"MediumErrorZeroAsc", {"check op=0 sense=3,0,0"}, 123, 2999},
        StatusCase{"KeepsExtendedCode", {"check op=0 sense=3,0x15,0x04"}, 179, 2013},
        StatusCase{"KeepsErrorCode", {"check op=0 sense=4,0x44,0x03"}, 115, 3004},
        StatusCase{"HardwareError", {"check op=0 sense=4,0x62,0"}, 115, 2021},
        StatusCase{"ParameterListLength", {"check op=0 sense=5,0x1A,0"}, 151, 2005},
        StatusCase{"UnlistedPairKeepsBoth", {"check op=0 sense=5,0x3D,0x01"}, 116, 2005},
        StatusCase{"ShortWriteSense", {"check op=0 sense=4,0,0x06"}, 163, 2023},
        StatusCase{"VendorLampCode", {"check op=0 sense=3,0x80,0x05"}, 187, 3101},
        StatusCase{"ExtendedSameAsError", {"check op=0 sense=3,0xA0,0x01"}, 115, 115},
        StatusCase{"OtherKey", {"check op=0 sense=9,0x55,0"}, 123, 2999},
        StatusCase{"OtherKeyRefined", {"check op=0 sense=9,0x60,0x02"}, 193, 3006},
        // Status byte and transfer failures.
        StatusCase{"BadStatusByte", {"status op=0 value=8"}, 123, 2999},
        StatusCase{"StatusReadFails", {"fail op=0 stage=status"}, 250, 250},
        StatusCase{"CommandWriteFails", {"fail op=0 stage=block"}, 250, 250},
        StatusCase{"CommandWriteShort", {"short op=0 stage=block bytes=6"}, 163, 163},
        StatusCase{"SenseReadFails", {"check op=0 sense=2,0,0", "fail op=3"}, 250, 250},
        StatusCase{"SenseReadShort", {"check op=0 sense=2,0,0", "short op=3 bytes=10"}, 157, 157},
        StatusCase{"SenseStatusBad", {"check op=0 sense=2,0,0", "status op=3 value=8"}, 123, 2999}),
    [](const auto& info) { return std::string(info.param.name); });

// A check condition whose sense decodes to 0 lets the command succeed but
// leaves 0 in the record, which is reported as 123 once.
class ScannerNoErrorSense : public ::testing::TestWithParam<const char*> {};

TEST_P(ScannerNoErrorSense, CommandSucceedsAndTheNextStatusIs123Once) {
    mfptest::TempRoot root;
    SimulatedDevice device;
    Driver driver;
    ASSERT_EQ(driver.InitializeDriver(), 1);
    // Each round makes its own failure and reads it through a different getter first, since the
    // first read uses the value up.
    for (int round = 0; round < 2; ++round) {
        device->Inject(*mfpsim::Fault::Parse(GetParam()));
        EXPECT_EQ(driver.InitializeScanner(), 1);
        if (round == 0) EXPECT_EQ(driver.Status(), 123);
        else EXPECT_EQ(driver.StatusEx(), 123u);
        // In the second round this follows a StatusEx read, so it also shows that reading one
        // getter resets what the other reports.
        EXPECT_EQ(driver.Status(), 255);
    }
}

// Key 5 fails the command in the table above, but with ASC 0x29 it counts as no error, so the key
// alone doesn't decide the outcome.
INSTANTIATE_TEST_SUITE_P(Sense, ScannerNoErrorSense,
                         ::testing::Values("check op=0 sense=6,0x28,0", "check op=0 sense=0,0x29,0",
                                           "check op=0 sense=5,0x29,0"));

}  // namespace
