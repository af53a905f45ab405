// The scan's command sequence and its ends: RESERVE, SCAN, image READs and
// RELEASE (with the cancel mark after DoCancel), a jam, an empty feeder, a
// failed start that gives everything back, reads outside a scan and past
// the page's end, a both-sides page, and a stop while the device is silent.
#include <gtest/gtest.h>

#include "probe_process.h"
#include "rt552c/bind_export.h"
#include "scanner_identity.h"
#include "scan_test_support.h"
#include "win/memory.h"
#include "win/testing/memory.h"
#include "win/root.h"

namespace {

using namespace rt552ctest;

constexpr const char* kReserve = "16 00 00 00 00 00 00 00 00 00";
constexpr const char* kScan = "1B 00 00 00 01 00 00 00 00 00";
constexpr const char* kRelease = "17 00 00 00 00 00 00 00 00 00";
constexpr const char* kReleaseCancel = "17 00 00 00 00 01 00 00 00 00";

class ScanControl : public ::testing::Test {
protected:
    mfptest::TempRoot root;
    SimulatedDevice device;
};

TEST_F(ScanControl, PageGoesOutAsReserveScanReadsRelease) {
    ScanSession s(device);
    // 1200 lines of 2400 bytes: 582 lines to a slot, three image READs.
    SCAN_PARAMETER p = Request(2, 0, 300, 2400, 1200);
    ASSERT_EQ(s.x.SetScanParameter(&p), 1);
    PageResult page = ScanPage(s, 2400, 1200, 100);
    EXPECT_TRUE(page.started && page.read && page.stopped);
    const DWORD slot = 8388608 / 2400 / 6;
    auto read = [](DWORD bytes) {
        char text[64];
        std::snprintf(text, sizeof(text), "28 00 00 00 0A 0D %02X %02X %02X %02X", bytes >> 24, (bytes >> 16) & 0xFF,
                      (bytes >> 8) & 0xFF, bytes & 0xFF);
        return std::string(text);
    };
    std::vector<std::string> expected{kReserve, kScan, read(slot * 2400), read(slot * 2400),
                                      read((1200 - 2 * slot) * 2400), kRelease};
    EXPECT_EQ(ScanCommands(device), expected);
    EXPECT_EQ(Engine(device).releases.size(), 1u);
}

TEST_F(ScanControl, ScanCommandCarriesSpeedAndLowResolutionBits) {
    ScanSession s(device);
    auto setSpeedMode = rt552c::BindExport<decltype(&::SetSpeedMode)>(s.driver.Module(), "SetSpeedMode");
    SCAN_PARAMETER p = Request(2, 0, 40, 40, 40);
    p.Flags = 0xC000;
    ASSERT_EQ(s.x.SetScanParameter(&p), 1);
    ASSERT_EQ(setSpeedMode(1), 1);
    PageResult page = ScanPage(s, 40, 40);
    EXPECT_TRUE(page.read);
    auto commands = ScanCommands(device);
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[1], "1B 00 00 00 01 C0 00 00 00 00");
    // 40 dpi with the low-resolution flags is taken at 75 dpi.
    EXPECT_EQ(Engine(device).window.xResolution, 75);
}

TEST_F(ScanControl, CancelInTheMiddleEndsTheReaderAndReleasesWithTheMark) {
    ScanSession s(device);
    SCAN_PARAMETER p = Request(2, 0, 300, 2550, 6000);
    ASSERT_EQ(s.x.SetScanParameter(&p), 1);
    ASSERT_EQ(s.driver.StartScan(), 1);
    std::vector<BYTE> lines(2550 * 100);
    ASSERT_EQ(s.driver.ReadScan(nullptr, lines.data(), static_cast<DWORD>(lines.size())), 1);
    EXPECT_EQ(s.x.DoCancel(), 1);
    EXPECT_EQ(s.driver.StopScan(), 1);
    auto commands = ScanCommands(device);
    ASSERT_GE(commands.size(), 4u);
    EXPECT_EQ(commands[commands.size() - 2], kReleaseCancel);
    EXPECT_EQ(commands.back(), kRelease);
    // The reader stopped with free slots used up: the page's 11 blocks were
    // not all read.
    auto reads = std::count_if(commands.begin(), commands.end(), [](const std::string& c) { return c[1] == '8'; });
    EXPECT_LT(reads, 11);
    // Nothing runs after the stop.
    EXPECT_EQ(s.driver.ReadScan(nullptr, lines.data(), static_cast<DWORD>(lines.size())), 0);
}

TEST_F(ScanControl, JamFailsTheReadWithTheDeviceCode) {
    LoadSheets(device, 2);
    device->WithState([](mfpsim::DeviceState& st) { st.Part<mfpsim::scanner::ScanEngine>().jamOnBlock = 2; });
    ScanSession s(device);
    SCAN_PARAMETER p = Request(2, 1, 100, 850, 4000);  // 1644 lines to a block: 3 blocks
    ASSERT_EQ(s.x.SetScanParameter(&p), 1);
    PageResult page = ScanPage(s, 850, 4000, 500);
    EXPECT_TRUE(page.started);
    EXPECT_FALSE(page.read);
    EXPECT_EQ(s.driver.Status(), 103);
    EXPECT_TRUE(page.stopped);
    EXPECT_EQ(ScanCommands(device).back(), kRelease);
}

TEST_F(ScanControl, FailedStartGivesEverythingBack) {
    LoadSheets(device, 1);
    ScanSession s(device);
    SCAN_PARAMETER p = Request(2, 1, 100, 100, 100);
    ASSERT_EQ(s.x.SetScanParameter(&p), 1);
    LoadSheets(device, 0);  // the sheet is taken away before the scan
    EXPECT_EQ(s.driver.StartScan(), 0);
    EXPECT_EQ(s.driver.Status(), 105);
    // The unit reserved for the scan is released again.
    std::vector<std::string> expected{kReserve, kScan, kRelease};
    EXPECT_EQ(ScanCommands(device), expected);

    // The lock is free for another process at once.
    ProbeProcess other("other", {"init", "scanner", "status"});
    EXPECT_EQ(other.Wait(), 0);
    EXPECT_EQ(other.Results()["scanner"], "1");
    EXPECT_EQ(other.Results()["status"], "255");

    // No ring to read from and nothing to stop: no device I/O.
    std::size_t blocks = device.CommandBlocks().size();
    std::vector<BYTE> line(100);
    EXPECT_EQ(s.driver.ReadScan(nullptr, line.data(), 100), 0);
    EXPECT_EQ(s.driver.StopScan(), 1);
    EXPECT_EQ(device.CommandBlocks().size(), blocks);
}

TEST_F(ScanControl, ReadsOutsideAScanDeliverNothing) {
    ScanSession s(device);
    std::vector<BYTE> line(100, 0xA5);
    EXPECT_EQ(s.driver.ReadScan(nullptr, line.data(), 100), 0);
    EXPECT_EQ(s.driver.StopScan(), 1);
    EXPECT_TRUE(ScanCommands(device).empty());
    SCAN_PARAMETER p = Request(2, 0, 100, 100, 10);
    ASSERT_EQ(s.x.SetScanParameter(&p), 1);
    PageResult page = ScanPage(s, 100, 10);
    EXPECT_TRUE(page.read && page.stopped);
    EXPECT_EQ(s.driver.ReadScan(nullptr, line.data(), 100), 0);
    EXPECT_EQ(line, std::vector<BYTE>(100, 0xA5));
}

TEST_F(ScanControl, ReadingPastTheEndDeliversTheLinesThatExist) {
    ScanSession s(device);
    for (BYTE type : {BYTE{2}, BYTE{4}, BYTE{0}}) {
        SCAN_PARAMETER p = Request(type, 0, 300, 96, 25);
        ASSERT_EQ(s.x.SetScanParameter(&p), 1);
        const DWORD lineBytes = LineBytes(p);
        ASSERT_EQ(s.driver.StartScan(), 1);
        std::vector<BYTE> data(lineBytes * 40, 0xA5);
        // A count below one line delivers nothing.
        EXPECT_EQ(s.driver.ReadScan(nullptr, data.data(), lineBytes - 1), 1);
        EXPECT_EQ(data[0], 0xA5);
        EXPECT_EQ(s.driver.ReadScan(nullptr, data.data(), static_cast<DWORD>(data.size())), 1);
        EXPECT_EQ(s.driver.ReadScan(nullptr, data.data() + 30 * lineBytes, 10 * lineBytes), 1);
        EXPECT_EQ(s.driver.StopScan(), 1);
        for (DWORD i = 0; i < p.Pixels && type == 2; ++i) EXPECT_EQ(data[24 * lineBytes + i], Expected(p, i, 24));
        EXPECT_EQ(std::vector<BYTE>(data.begin() + 25 * lineBytes, data.end()),
                  std::vector<BYTE>(15 * lineBytes, 0xA5))
            << "type " << int(type);
    }
}

class ScanBothSides : public ::testing::TestWithParam<bool> {
protected:
    mfptest::TempRoot root;
    SimulatedDevice device;
};

// Sequential layout, and the interleaved one (front and back blocks in turn).
TEST_P(ScanBothSides, DeliverTheFrontThenTheBack) {
    if (GetParam())
        device->WithState([](mfpsim::DeviceState& st) { st.Part<mfpsim::scanner::ScannerIdentity>().inquiry[94] |= 0x10; });
    LoadSheets(device, 1);
    ScanSession s(device);
    // 2400-byte lines: 582 to a block, so each side comes in two blocks.
    SCAN_PARAMETER p = Request(2, 4, 300, 2400, 700);
    ASSERT_EQ(s.x.SetScanParameter(&p), 1);
    EXPECT_EQ(Engine(device).window.lines, 1400u);
    PageResult page = ScanPage(s, 2400, 1400, 128);
    ASSERT_TRUE(page.read);
    DWORD wrong = 0;
    for (DWORD j = 0; j < 1400; ++j)
        for (DWORD i = 0; i < 2400; ++i)
            wrong += page.data[j * 2400 + i] != Expected(p, i, j % 700, 0, j < 700 ? 0 : 1, 1);
    EXPECT_EQ(wrong, 0u);
    // The third READ is the back's first block, or (interleaved) the front's last.
    auto commands = ScanCommands(device);
    ASSERT_GE(commands.size(), 5u);
    const DWORD third = (GetParam() ? 700 - 582 : 582) * 2400;
    char text[64];
    std::snprintf(text, sizeof(text), "28 00 00 00 0A 0D %02X %02X %02X %02X", third >> 24, (third >> 16) & 0xFF,
                  (third >> 8) & 0xFF, third & 0xFF);
    EXPECT_EQ(commands[4], text);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ScanBothSides, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Interleaved" : "Sequential"; });

// The ring keeps the layout of 8 MB in six slots, which sets each READ's
// lines, but takes only the memory the page's blocks reach: all six slots
// once the page has a block for every slot.
TEST_F(ScanControl, TheRingTakesTheMemoryThePageReaches) {
    // 548 lines of 2550 bytes to a slot: the six slots' bytes.
    constexpr std::size_t kRing = 6 * 548 * 2550;
    struct Case {
        const char* name;
        SCAN_PARAMETER request;
        std::size_t mostBlock;  // the largest allocation to be had
        bool starts;
    };
    const Case cases[] = {
        {"a few lines", Request(2, 0, 300, 96, 25), 64 * 1024, true},
        // 582 lines to a slot: two full blocks and 36 lines.
        {"three blocks", Request(2, 0, 300, 2400, 1200), (2 * 582 + 36) * 2400, true},
        {"three blocks, a byte short", Request(2, 0, 300, 2400, 1200), (2 * 582 + 36) * 2400 - 1, false},
        // Eleven blocks go round the six slots.
        {"every slot", Request(2, 0, 300, 2550, 6000), kRing, true},
        {"every slot, a byte short", Request(2, 0, 300, 2550, 6000), kRing - 1, false},
    };
    ScanSession s(device);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCAN_PARAMETER p = c.request;
        ASSERT_EQ(s.x.SetScanParameter(&p), 1);
        plat::test::FailAllocationsAbove(c.mostBlock);
        PageResult page = ScanPage(s, p.Pixels, p.Lines, 500);
        plat::test::ClearAllocationFailures();
        EXPECT_EQ(page.started, c.starts);
        if (!c.starts) {
            EXPECT_EQ(s.driver.Status(), 127);
            continue;
        }
        ASSERT_TRUE(page.read);
        DWORD wrong = 0;
        for (DWORD j = 0; j < p.Lines; ++j)
            for (DWORD i = 0; i < p.Pixels; ++i) wrong += page.data[j * p.Pixels + i] != Expected(p, i, j);
        EXPECT_EQ(wrong, 0u);
    }
}

TEST_F(ScanControl, StopEndsAReaderWaitingOnASilentDevice) {
    // The time-out leaves the first READ room on a loaded machine; the
    // second READ is held far beyond it.
    ASSERT_TRUE(plat::SetRootSetting("device.timeout_ms", "2000"));
    ScanSession s(device);
    SCAN_PARAMETER p = Request(2, 0, 300, 2550, 3000);
    ASSERT_EQ(s.x.SetScanParameter(&p), 1);
    Inject(device, "delay op=0x28 type=0 nth=2 ms=15000 stage=data");
    ASSERT_EQ(s.driver.StartScan(), 1);
    std::vector<BYTE> lines(2550 * 10);
    EXPECT_EQ(s.driver.ReadScan(nullptr, lines.data(), static_cast<DWORD>(lines.size())), 1);
    // The reader's second READ times out; the stop waits for the reader.
    s.driver.StopScan();
    EXPECT_EQ(s.driver.ReadScan(nullptr, lines.data(), static_cast<DWORD>(lines.size())), 0);
}

}  // namespace
