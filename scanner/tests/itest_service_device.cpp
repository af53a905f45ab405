// The device services' control command: what "mfpsim ctl service" sets is
// what the driver then reads.
#include <string>

#include "service_harness.h"

namespace {

using namespace rt552ctest;

using ServiceControl = ServiceTest;

TEST_F(ServiceControl, SettingsMadeByControlReachTheDriver) {
    std::string out;
    ASSERT_TRUE(device->Control("service sheets 2", out)) << out;
    BYTE status = 0;
    ASSERT_EQ(api.GetADFStatus(&status), 1);
    // Two loaded sheets read back as 1, so this status is not the sheet count; the count appears
    // in the "service show" text below.
    EXPECT_EQ(status, 1);

    ASSERT_TRUE(device->Control("service info 1 0x1234", out)) << out;
    ASSERT_TRUE(device->Control("service display 7 12", out)) << out;
    FLASH_INFO flash{};
    ASSERT_EQ(api.ReadFlashRAMInfo(&flash), 1);
    // Slot 1 of the information block is what the driver hands out as WriteSize.
    EXPECT_EQ(DWORD{flash.WriteSize}, 0x1234u);
    LCD_INFO lcd{};
    ASSERT_EQ(api.ReadLcdInformation(&lcd), 1);
    EXPECT_EQ(lcd.MaxEntries, 7);
    EXPECT_EQ(lcd.EntrySize, 12);

    ASSERT_TRUE(device->Control("service nvm 0x10 0a 0b", out)) << out;
    EXPECT_EQ(out.substr(0, 5), "0a 0b");
    ASSERT_TRUE(device->Control("service nvm-stuck 0x24", out));
    EXPECT_EQ(api.TestNVM(), 0);

    // From here the setting travels the other way: the driver sets the time and the control
    // command reports it.
    ASSERT_EQ(api.SetPowerSaveTime(15), 1);
    ASSERT_TRUE(device->Control("service show", out));
    EXPECT_NE(out.find("2 sheets"), std::string::npos) << out;
    EXPECT_NE(out.find("power-save time 15"), std::string::npos) << out;
}

TEST_F(ServiceControl, BadArgumentsAreRefusedWithTheUsage) {
    std::string out;
    // These sit just past the limits: info slots run from 0 to 7, and two bytes written at 2047
    // would end at 2048, an address the line refuses by itself.
    for (const char* line : {"service", "service info 8 1", "service nvm 2048", "service nvm 2047 01 02",
                             "service firmware-status 01 02", "service feeder lid 1"}) {
        EXPECT_FALSE(device->Control(line, out)) << line;
        EXPECT_NE(out, "ok") << line;
    }
}

}  // namespace
