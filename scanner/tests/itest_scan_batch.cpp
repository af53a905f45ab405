// Batch scans from the feeder: the reader takes sheet after sheet by
// itself, each StartScan after the first answers at once, each StopScan
// ends one page, and the last finds the batch over. A normal scan after a
// batch uses the normal ring again.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "rt552c/bind_export.h"
#include "rt552c/service_records.h"
#include "scan_test_support.h"
#include "service_state.h"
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

// The thread that started a batch owns the process lock, so its service
// calls go out while the reader thread reads the sheets. Each exchange has
// the link to itself: every call gets its own reply and every page comes
// whole, with the reader's image READs slowed so that the calls fall inside
// them and between the sheets.
TEST_F(ScanBatch, ServiceCallsOfTheScanningThreadKeepTheirRepliesAndThePages) {
    LoadSheets(device, 3);
    const std::array<BYTE, 18> matrix{0x04, 0x00, 0x11, 0x00, 0x00, 0x80, 0x01, 0x23, 0x04, 0x00,
                                      0x10, 0x40, 0x00, 0x00, 0x02, 0x00, 0x07, 0xFF};
    device->WithState([&](mfpsim::DeviceState& st) {
        st.Part<mfpsim::scanner::ControlState>().colorMatrix.assign(matrix.begin(), matrix.end());
    });
    ScanSession s(device);
    auto readLcd = rt552c::BindExport<decltype(&::ReadLcdInformation)>(s.driver.Module(), "ReadLcdInformation");
    auto getMatrix = rt552c::BindExport<decltype(&::GetColorMatrix)>(s.driver.Module(), "GetColorMatrix");
    ASSERT_TRUE(readLcd && getMatrix);
    LCD_INFO lcd{};
    BYTE colour[48] = {};
    ASSERT_EQ(readLcd(&lcd), 1);
    ASSERT_EQ(getMatrix(colour), 1);
    int calls = 0;
    int wrong = 0;
    auto callServices = [&] {
        for (int n = 0; n < 3; ++n, ++calls) {
            LCD_INFO l{};
            BYTE c[48] = {};
            if (readLcd(&l) != 1 || std::memcmp(&l, &lcd, sizeof(l)) != 0) ++wrong;
            if (getMatrix(c) != 1 || std::memcmp(c, colour, sizeof(c)) != 0) ++wrong;
        }
    };

    SCAN_PARAMETER p = Request(2, 1, 100, 400, 300);
    p.BatchDefault = 1;
    ASSERT_EQ(s.x.SetScanParameter(&p), 1);
    Inject(device, "delay op=0x28 type=0 stage=data ms=150 times=0");
    std::vector<BYTE> page(400 * 300);
    for (int sheet = 0; sheet < 3; ++sheet) {
        SCOPED_TRACE(sheet);
        ASSERT_EQ(s.driver.StartScan(), 1);
        std::fill(page.begin(), page.end(), 0xA5);
        bool read = true;
        for (DWORD line = 0; read && line < 300; line += 50) {
            callServices();
            read = s.driver.ReadScan(nullptr, page.data() + line * 400, 50 * 400) == 1;
        }
        EXPECT_TRUE(read);
        DWORD off = 0;
        for (DWORD j = 0; j < 300; ++j)
            for (DWORD i = 0; i < 400; ++i) off += page[j * 400 + i] != Expected(p, i, j, 0, 0, DWORD(sheet) + 1);
        EXPECT_EQ(off, 0u);
        EXPECT_EQ(s.driver.StopScan(), 1);
    }
    EXPECT_EQ(wrong, 0) << "of " << 2 * calls << " service calls";
    EXPECT_EQ(Engine(device).scans, 3u);
    EXPECT_EQ(s.driver.Status(), 255);
}

}  // namespace
