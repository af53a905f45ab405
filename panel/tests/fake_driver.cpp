// A stand-in scanner driver library for the panel's binding tests. Built in
// several flavours (FAKE_DRIVER_<flavour>): complete, without
// InitializeScanner, with an InitializeScanner that fails (status 155), and
// with a phone book. Each TerminateDriver call adds one to the root setting
// "fakedriver.terminated", so a test sees it after the library is gone.
#include <cstring>
#include <string>

#include "rt552c/exports.h"
#include "rt552c/service_records.h"
#include "win/root.h"

namespace {
BYTE lastStatus = 255;
}

extern "C" {

RT552C_API BOOL WINAPI InitializeDriver() { return TRUE; }

RT552C_API BOOL WINAPI TerminateDriver() {
    const long count = plat::RootSettingInt("fakedriver.terminated", 0);
    plat::SetRootSetting("fakedriver.terminated", std::to_string(count + 1));
    return TRUE;
}

#if !defined(FAKE_DRIVER_NO_INIT_SCANNER)
RT552C_API BOOL WINAPI InitializeScanner() {
#if defined(FAKE_DRIVER_INIT_SCANNER_FAILS)
    lastStatus = 155;
    return FALSE;
#else
    return TRUE;
#endif
}
#endif

RT552C_API BOOL WINAPI GetScannerStatus(BYTE* zero1, BYTE* zero2, BYTE* zero3, BYTE* code) {
    *zero1 = *zero2 = *zero3 = 0;
    *code = lastStatus;
    lastStatus = 255;
    return TRUE;
}

// A basic record without the extended one, with recognisable values.
RT552C_API BOOL WINAPI GetScannerAbility(SCANNER_ABILITY* ability) {
    std::memset(ability, 0, sizeof *ability);
    std::memcpy(ability->ProductName, "FAKESCAN", 8);
    std::memcpy(ability->Revision, "1.02", 4);
    ability->OpticalResolution = 600;
    ability->ResolutionX = 1200;
    ability->ResolutionY = 2400;
    ability->ModelVariant = 7;
    ability->Sources = 3;
    ability->FlatbedWidth = 2550;
    ability->FlatbedLength = 3508;
    ability->FeederWidth = 2551;
    ability->FeederLength = 4200;
    ability->HalftoneCount = 9;
    return TRUE;
}

RT552C_API BOOL WINAPI ReadFlashRAMInfo(FLASH_INFO* info) {
    std::memset(info, 0, sizeof *info);
#if defined(FAKE_DRIVER_PHONE_BOOK)
    info->Features = 31;
#else
    info->Features = 0x04;
#endif
    return TRUE;
}

}  // extern "C"
