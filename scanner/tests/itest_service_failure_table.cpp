// Each fault the device can inject, against each device-service export:
// the export fails with the code its fault gives, the process lock is free
// at once for another process, and once the fault is cleared the same call
// works again. Buffers are checked by LeakSanitizer at the end of the run.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "probe_process.h"
#include "service_harness.h"
#include "win/root.h"

namespace {

using namespace rt552ctest;

struct ExportRow {
    const char* name;
    bool writes;  // its data phase goes to the device
    std::function<BOOL(Services&)> call;
};

struct FaultRow {
    const char* name;
    // Injected for every READ (0x28) and WRITE (0x2A) until cleared.
    const char* fault;
    int readStatus;   // GetScannerStatus after the failed call, for a read
    int writeStatus;  // and for a write
};

std::vector<ExportRow> Exports() {
    return {
        {"ReadFlashRAMInfo", false, [](Services& s) { FLASH_INFO i{}; return s.ReadFlashRAMInfo(&i); }},
        {"ReadLcdInformation", false, [](Services& s) { LCD_INFO i{}; return s.ReadLcdInformation(&i); }},
        {"SetLCD_String", true,
         [](Services& s) {
             BYTE text[] = "HELLO";
             return s.SetLCD_String(text, 5);
         }},
        {"DetectFirmwareStatus", false, [](Services& s) { BYTE status[8] = {}; return s.DetectFirmwareStatus(status); }},
        {"ReadAppList", false, [](Services& s) { DWORD crc = 0; return s.ReadAppList(&crc); }},
        {"LampOn", true, [](Services& s) { return s.LampOn(); }},
    };
}

std::vector<FaultRow> Faults() {
    return {
        {"fail", "fail", 250, 250},
        {"short", "short", 157, 163},
        {"check", "check sense=3,0x15,0x04", 179, 179},
        {"status", "status value=8", 123, 123},
        // device.timeout_ms is 300 in this root.
        {"delay past the time-out", "delay ms=1500 stage=status", 250, 250},
        {"vanish", "vanish", 250, 250},
    };
}

class FailureTable : public ServiceTest {};

TEST_F(FailureTable, EachFaultAgainstEachExport) {
    ASSERT_TRUE(plat::SetRootSetting("device.timeout_ms", "300"));
    for (const ExportRow& e : Exports()) {
        ASSERT_EQ(e.call(api), TRUE) << e.name << " without a fault";
        for (const FaultRow& f : Faults()) {
            SCOPED_TRACE(std::string(e.name) + ", " + f.name);
            for (const char* op : {"op=0x28", "op=0x2A"}) {
                std::string error;
                auto fault = mfpsim::Fault::Parse(std::string(f.fault) + " " + op + " times=0", &error);
                ASSERT_TRUE(fault) << error;
                device->Inject(*fault);
            }
            EXPECT_EQ(e.call(api), FALSE);
            EXPECT_EQ(driver.Status(), e.writes ? f.writeStatus : f.readStatus);
            device->ClearFaults();
            // A device that vanished comes back.
            if (!device->Present()) {
                ASSERT_TRUE(device->Appear());
            }
            // The lock is free: another process initialises at once.
            ProbeProcess other("other", {"init", "scanner"});
            EXPECT_EQ(other.Wait(), 0);
            EXPECT_EQ(other.Results()["scanner"], "1");
            EXPECT_EQ(e.call(api), TRUE) << "after the fault was cleared";
            EXPECT_EQ(driver.Status(), 255);
        }
    }
}

}  // namespace
