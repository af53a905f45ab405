// Batch scans from the feeder: the reader takes sheet after sheet by
// itself, each StartScan after the first answers at once, each StopScan
// ends one page, and the last finds the batch over. A normal scan after a
// batch uses the normal ring again.
#include <gtest/gtest.h>

#include "scan_test_support.h"
#include "win/registry.h"

namespace {

using namespace rt552ctest;

class ScanBatch : public ::testing::Test {
protected:
    mfptest::TempRoot root;
    SimulatedDevice device;
};

int Count(const std::vector<Bytes>& blocks, BYTE opcode) {
    return static_cast<int>(std::count_if(blocks.begin(), blocks.end(),
                                          [&](const Bytes& b) { return !b.empty() && b[0] == opcode; }));
}

TEST_F(ScanBatch, ThreeSheetsArePagesOfOneScan) {
    LoadSheets(device, 3);
    ScanSession s(device);
    SCAN_PARAMETER p = Request(2, 1, 100, 400, 300);
    p.BatchDefault = 1;
    ASSERT_EQ(s.x.SetScanParameter(&p), 1);
    std::vector<BYTE> page(400 * 300);
    for (int sheet = 0; sheet < 3; ++sheet) {
        // After the first sheet StartScan answers at once; the reader has
        // started the sheet itself (the SCAN count below tells).
        ASSERT_EQ(s.driver.StartScan(), 1) << sheet;
        std::fill(page.begin(), page.end(), 0xA5);
        ASSERT_EQ(s.driver.ReadScan(nullptr, page.data(), static_cast<DWORD>(page.size())), 1) << sheet;
        DWORD wrong = 0;
        for (DWORD j = 0; j < 300; ++j)
            for (DWORD i = 0; i < 400; ++i) wrong += page[j * 400 + i] != Expected(p, i, j, 0, 0, DWORD(sheet) + 1);
        EXPECT_EQ(wrong, 0u) << sheet;
        EXPECT_EQ(s.driver.StopScan(), 1) << sheet;
    }
    auto blocks = device.CommandBlocks();
    EXPECT_EQ(Count(blocks, 0x1B), 3);
    EXPECT_EQ(Count(blocks, 0x16), 3);
    // The device does not keep the window: it goes out again for each sheet.
    EXPECT_EQ(Count(blocks, 0x24), 3);
    EXPECT_EQ(Engine(device).scans, 3u);

    // The batch is over: the next scan is a normal one with a ring of 6 slots.
    LoadSheets(device, 0);
    SCAN_PARAMETER flat = Request(2, 0, 300, 2400, 1200);
    ASSERT_EQ(s.x.SetScanParameter(&flat), 1);
    PageResult normal = ScanPage(s, 2400, 1200, 200);
    EXPECT_TRUE(normal.started && normal.read && normal.stopped);
    auto commands = ScanCommands(device);
    ASSERT_GE(commands.size(), 3u);
    const DWORD slotBytes = 8388608 / 2400 / 6 * 2400;
    char first[64];
    std::snprintf(first, sizeof(first), "28 00 00 00 0A 0D %02X %02X %02X %02X", slotBytes >> 24,
                  (slotBytes >> 16) & 0xFF, (slotBytes >> 8) & 0xFF, slotBytes & 0xFF);
    EXPECT_EQ(commands[commands.size() - 4], first);
}

TEST_F(ScanBatch, SingleSheetEndsTheBatchAtItsStop) {
    LoadSheets(device, 1);
    ScanSession s(device);
    SCAN_PARAMETER p = Request(4, 1, 150, 300, 200);
    p.BatchDefault = 1;
    ASSERT_EQ(s.x.SetScanParameter(&p), 1);
    PageResult page = ScanPage(s, 900, 200);
    EXPECT_TRUE(page.started && page.read && page.stopped);
    // Stopped for good: a further StartScan goes to the device (and finds no paper).
    EXPECT_EQ(s.driver.StartScan(), 0);
    EXPECT_EQ(s.driver.StopScan(), 1);
}

// The registry value BATCHSCAN decides over the record's batch default.
TEST_F(ScanBatch, RegistryValueDecidesOverTheRecord) {
    LoadSheets(device, 2);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Mirebank\\TWAIN", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    DWORD off = 0;
    ASSERT_EQ(RegSetValueExA(key, "BATCHSCAN", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off), sizeof(off)),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ScanSession s(device);
    SCAN_PARAMETER p = Request(2, 1, 100, 400, 100);
    p.BatchDefault = 1;
    ASSERT_EQ(s.x.SetScanParameter(&p), 1);
    PageResult page = ScanPage(s, 400, 100);
    EXPECT_TRUE(page.started && page.read && page.stopped);
    // One sheet scanned and the scan over: no second SCAN by the reader.
    EXPECT_EQ(Count(device.CommandBlocks(), 0x1B), 1);
    EXPECT_EQ(Engine(device).scans, 1u);
}

}  // namespace
