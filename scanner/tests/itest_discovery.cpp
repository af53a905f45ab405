// Finding the device: the order in which the device files are tried, the id
// pairs that are accepted, the path kept in the shared section, and a device
// that goes away between commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "driver_harness.h"
#include "shared_section.h"
#include "win/sync.h"

namespace {

using namespace rt552ctest;

// The library's shared section, as another process of the root sees it.
class SharedView {
public:
    SharedView()
        : data_(static_cast<rt552c::SharedData*>(
              plat::MapSharedSection(rt552c::kSharedSectionName, sizeof(rt552c::SharedData)))) {
        EXPECT_NE(data_, nullptr);
    }
    ~SharedView() {
        if (data_) plat::UnmapSharedSection(data_);
    }
    std::string Path() const { return std::string(data_->devicePath, strnlen(data_->devicePath, 16)); }

private:
    rt552c::SharedData* data_;
};

struct PairCase {
    const char* name;
    std::uint16_t vendorId;
    std::uint16_t productId;
    std::vector<mfpsim::ForeignDevice> foreign;
    int endpoint;  // where the device under test answers
    bool accepted;
};

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

class ScannerDiscoveryPairs : public ::testing::TestWithParam<PairCase> {};

TEST_P(ScannerDiscoveryPairs, TriesDeviceFilesInOrderAndAcceptsTheThreePairs) {
    const PairCase& c = GetParam();
    mfptest::TempRoot root;
    mfpsim::Options options = ScannerOnlyOptions({c.endpoint});
    options.identity.vendorId = c.vendorId;
    options.identity.productId = c.productId;
    options.foreign = c.foreign;
    SimulatedDevice device(options);
    Driver driver;
    SharedView shared;

    ASSERT_EQ(driver.InitializeDriver(), 1);
    device->ClearLog();
    EXPECT_EQ(driver.InitializeScanner(), c.accepted ? 1 : 0);
    EXPECT_EQ(driver.Status(), c.accepted ? 255 : 129);
    EXPECT_EQ(shared.Path(), c.accepted ? "\\\\.\\usbscan" + std::to_string(c.endpoint) : "");

    // The first exchange asks every device file that opens for its ids,
    // lowest number first, and stops at the accepted one.
    std::vector<std::string> asked;
    for (const mfpsim::LogEntry& entry : device->Log()) {
        if (entry.kind == mfpsim::LogKind::Command) break;
        if (entry.kind == mfpsim::LogKind::Control) asked.push_back(entry.endpoint);
    }
    std::vector<std::string> expected;
    for (const mfpsim::ForeignDevice& f : c.foreign) expected.push_back("usbscan" + std::to_string(f.usbscan));
    expected.push_back("usbscan" + std::to_string(c.endpoint));
    EXPECT_EQ(asked, expected);
}

const std::vector<mfpsim::ForeignDevice> kOthersBelow = {{0, 0x1111, 0x2222}, {1, 0x7A3E, 0x6B17}};

INSTANTIATE_TEST_SUITE_P(
    Pairs, ScannerDiscoveryPairs,
    ::testing::Values(PairCase{"Requested", 0x7A3E, 0x6B15, {}, 0, true},
                      PairCase{"SecondPairBehindOthers", 0x7A3E, 0x6B16, kOthersBelow, 2, true},
                      PairCase{"ThirdPairBehindOthers", 0x1F3C, 0x2A57, kOthersBelow, 5, true},
                      PairCase{"HighestDeviceNumber", 0x7A3E, 0x6B15, {}, 126, true},
                      PairCase{"OtherProduct", 0x7A3E, 0x6B17, {}, 0, false},
                      PairCase{"RequestedProductOtherVendor", 0x1F3C, 0x6B15, kOthersBelow, 3, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScannerDiscovery, EveryCommandOpensAndClosesTheDeviceAgain) {
    mfptest::TempRoot root;
    SimulatedDevice device;
    Driver driver;
    ASSERT_EQ(driver.InitializeDriver(), 1);
    device->ClearLog();
    ASSERT_EQ(driver.InitializeScanner(), 1);

    // TEST UNIT READY and INQUIRY, each on a connection of its own, and every
    // connection closed again. (The device notes a close once it sees the
    // connection end, so the last one may come a moment later.)
    auto connections = [&](mfpsim::LogKind kind) {
        std::set<std::uint64_t> found;
        for (const mfpsim::LogEntry& entry : device.Entries(kind)) found.insert(entry.connection);
        return found;
    };
    std::set<std::uint64_t> commands = connections(mfpsim::LogKind::Command);
    EXPECT_EQ(commands.size(), 2u);
    std::set<std::uint64_t> opened = connections(mfpsim::LogKind::Open);
    EXPECT_EQ(opened, commands);
    auto allClosed = [&] {
        std::set<std::uint64_t> closed = connections(mfpsim::LogKind::Close);
        return std::includes(closed.begin(), closed.end(), opened.begin(), opened.end());
    };
    for (int i = 0; i < 300 && !allClosed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(allClosed());
}

TEST(ScannerDiscovery, SharedPathIsKeptWhenNothingOpensAndEmptiedWhenNothingMatches) {
    mfptest::TempRoot root;
    SimulatedDevice device;
    Driver driver;
    SharedView shared;
    ASSERT_EQ(driver.InitializeDriver(), 1);
    ASSERT_EQ(driver.InitializeScanner(), 1);
    EXPECT_EQ(shared.Path(), "\\\\.\\usbscan0");

    // The device goes away between two commands: nothing opens.
    device->Vanish();
    EXPECT_EQ(driver.InitializeScanner(), 0);
    EXPECT_EQ(driver.Status(), 129);
    EXPECT_EQ(shared.Path(), "\\\\.\\usbscan0");

    ASSERT_TRUE(device->Appear());
    EXPECT_EQ(driver.InitializeScanner(), 1);
    EXPECT_EQ(driver.Status(), 255);

    // A device opens but answers with ids that are not accepted.
    device->WithState([](mfpsim::DeviceState& s) { s.identity.productId = 0x6B17; });
    EXPECT_EQ(driver.InitializeScanner(), 0);
    EXPECT_EQ(driver.Status(), 129);
    EXPECT_EQ(shared.Path(), "");
}

TEST(ScannerDiscovery, DriverObjectIsMadeEvenWithoutADevice) {
    mfptest::TempRoot root;
    Driver driver;
    EXPECT_EQ(driver.InitializeDriver(), 1);
    EXPECT_EQ(driver.Status(), 129);
    EXPECT_EQ(driver.InitializeScanner(), 0);
    EXPECT_EQ(driver.Status(), 129);

    // A device that appears later is found by the next command.
    SimulatedDevice device;
    EXPECT_EQ(driver.InitializeScanner(), 1);
}

}  // namespace
