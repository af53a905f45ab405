// Allocation failure at each allocation an export makes: the n-th
// allocation from the call's start fails, for n = 1, 2, ... until the call
// makes fewer. Each failed call gives the export's out-of-memory codes,
// leaves the process lock free for another process, and the same call works
// at once with the failure cleared. Buffers are checked by LeakSanitizer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kill_transfer_data.h"
#include "probe_process.h"
#include "service_harness.h"
#include "service_state.h"
#include "win/memory.h"
#include "win/testing/memory.h"

namespace {

using namespace rt552ctest;
using mfpsim::scanner::DisplayState;
using mfpsim::scanner::InfoBlock;
using mfpsim::scanner::PrnuState;

struct AllocatingExport {
    const char* name;
    std::function<BOOL(Services&)> call;
    int code;  // GetScannerStatus when an allocation failed; 2006 extended
};

std::vector<AllocatingExport> Exports() {
    return {
        {"GetLCD_String",
         [](Services& s) {
             BYTE text[8] = {};
             BYTE size = sizeof text;
             return s.GetLCD_String(text, &size);
         },
         127},
        {"GetControlPanelParm",
         [](Services& s) {
             BYTE value = 0;
             return s.GetControlPanelParm(0, &value);
         },
         127},
        {"ReadFlashRAMData raw PRNU",
         [](Services& s) {
             BYTE out[8] = {};
             return s.ReadFlashRAMData(out, 6, 3);
         },
         127},
        {"GetRawDataInfo",
         [](Services& s) {
             BYTE record[34] = {};
             return s.GetRawDataInfo(record);
         },
         127},
        {"SaveFirmDebug", [](Services& s) { return s.SaveFirmDebug(); }, 127},
        {"DownLoadFirmware", [](Services& s) { return s.DownLoadFirmware(0); }, 152},
    };
}

class AllocationFailures : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        WithState([](mfpsim::DeviceState& s) {
            auto& info = s.Part<InfoBlock>();
            info.followContent = false;
            info.values[0] = 16;  // display text offset and length
            info.values[1] = 5;
            info.values[2] = 6;  // raw PRNU size
            info.values[3] = 12;  // debug text size
            s.Part<DisplayState>().text = "HELLO";
            s.Part<PrnuState>().raw.clear();  // made from the format block's sizes
        });
        FLASH_INFO info{};
        ASSERT_EQ(api.ReadFlashRAMInfo(&info), 1);
        PutFile(SystemFile("RT552C.bin"), FirmwareKillImage('A'));
    }
    void TearDown() override { plat::test::ClearAllocationFailures(); }
};

TEST_F(AllocationFailures, EachAllocationOfEachExport) {
    for (const AllocatingExport& e : Exports()) {
        ASSERT_EQ(e.call(api), TRUE) << e.name << " without a failure";
        int failed = 0;
        for (unsigned n = 1; n <= 16; ++n) {
            SCOPED_TRACE(std::string(e.name) + ", allocation " + std::to_string(n));
            plat::test::FailNthAllocation(n);
            const BOOL result = e.call(api);
            plat::test::ClearAllocationFailures();
            if (result == TRUE) break;  // the call makes fewer than n allocations
            ++failed;
            // Reading a code clears both, so the same failure once more for
            // the extended code.
            EXPECT_EQ(driver.Status(), e.code);
            plat::test::FailNthAllocation(n);
            EXPECT_EQ(e.call(api), FALSE);
            plat::test::ClearAllocationFailures();
            EXPECT_EQ(driver.StatusEx(), 2006u);
            ProbeProcess other("other", {"init", "scanner"});
            EXPECT_EQ(other.Wait(), 0);
            EXPECT_EQ(other.Results()["scanner"], "1");
            EXPECT_EQ(e.call(api), TRUE) << "with the failure cleared";
        }
        EXPECT_GE(failed, 1) << e.name << ": no allocation failed";
    }
}

}  // namespace
