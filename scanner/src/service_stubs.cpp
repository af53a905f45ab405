// Buttons and services that do not reach the device.
#include <cstring>

#include "family_scanner.h"

namespace rt552c {

bool FamilyScanner::ReadPushButton(DWORD) { return true; }
bool FamilyScanner::ResetPushButton() { return true; }

bool FamilyScanner::CheckPushButton(WORD* state) {
    *state = 131;
    return true;
}

bool FamilyScanner::InitialButton(BYTE* record) {
    SCANNER_ABILITY_EX ability{};
    bool result = GetScannerAbilityEx(&ability);
    const DWORD three = 3;
    std::memcpy(record, &three, 4);
    WORD value = ability.HighResolution;  // INQUIRY byte 92
    std::memcpy(record + 4, &value, 2);
    return result;
}

bool FamilyScanner::ResetScanner(DWORD) { return true; }
bool FamilyScanner::GetEOPStatus() { return true; }
bool FamilyScanner::GetEOPStatusEx(DWORD) { return false; }
bool FamilyScanner::SpeedUpScanSpeed() { return false; }
bool FamilyScanner::SlowDownScanSpeed() { return false; }
// It depends on link operations the USB link does not provide.
DWORD FamilyScanner::SendRegisterInfoStatus(void*) { return 0; }

}  // namespace rt552c
