// The device service exports: display and application list, flash, NVM,
// colour matrix, registers, lamp, feeder, shading data and firmware.
#include "export_wrapper.h"
#include "rt552c/exports.h"
#include "rt552c/service_records.h"
#include "shared_section.h"

using namespace rt552c;

extern "C" {

// Runs without the process lock, so a reset does not wait for a scan that holds it.
BOOL WINAPI ResetScanner(DWORD unused) {
    return Unlocked([&](ModelScanner& s) { return s.ResetScanner(unused); });
}

BOOL WINAPI GetADFStatus(BYTE* status) {
    // During a batch scan the feeder is known to hold paper.
    if (auto scanner = CurrentScanner(); scanner && scanner->BatchMode()) {
        *status = 1;
        // Returning before Locked means a poll during a batch neither waits for the lock nor sends
        // the device a command.
        return 1;
    }
    return Locked([&](ModelScanner& s) { return s.GetADFStatus(status); });
}

BOOL WINAPI SetSpeedMode(BYTE mode) {
    return Locked([&](ModelScanner& s) { return s.SetSpeedMode(mode); });
}

// The lock is held for this one call. A caller that reads, changes and writes back through
// WriteFlashRAMData takes it twice, and another process may get in between.
BOOL WINAPI ReadFlashRAMData(BYTE* buffer, DWORD length, BYTE kind) {
    return Locked([&](ModelScanner& s) { return s.ReadFlashRAMData(buffer, length, kind); });
}

BOOL WINAPI ReadFlashRAMInfo(FLASH_INFO* info) {
    return Locked([&](ModelScanner& s) { return s.ReadFlashRAMInfo(info); });
}

BOOL WINAPI WriteFlashRAMData(BYTE* buffer, DWORD length, BYTE kind) {
    return Locked([&](ModelScanner& s) { return s.WriteFlashRAMData(buffer, length, kind); });
}

BOOL WINAPI ReadNVMData(BYTE* record) {
    return Locked([&](ModelScanner& s) { return s.ReadNVMData(record); });
}

// As with the flash data, a ReadNVMData followed by this write is two separate lock holdings, not
// one unbroken update.
BOOL WINAPI WriteNVMData(BYTE* record) {
    return Locked([&](ModelScanner& s) { return s.WriteNVMData(record); });
}

BOOL WINAPI GetColorMatrix(BYTE* matrix) {
    return Locked([&](ModelScanner& s) { return s.GetColorMatrix(matrix); });
}

BOOL WINAPI SetColorMatrix(BYTE* matrix) {
    return Locked([&](ModelScanner& s) { return s.SetColorMatrix(matrix); });
}

BOOL WINAPI GetLCD_String(BYTE* buffer, BYTE* size) {
    return Locked([&](ModelScanner& s) { return s.GetLCD_String(buffer, size); });
}

// The one-byte length limits a text to 255 bytes; a longer count would be cut to its low eight
// bits on the way in, 300 becoming 44.
BOOL WINAPI SetLCD_String(BYTE* text, BYTE length) {
    return Locked([&](ModelScanner& s) { return s.SetLCD_String(text, length); });
}

BOOL WINAPI DetectOtherAccessories(BYTE* buffer, WORD size) {
    return Locked([&](ModelScanner& s) { return s.DetectOtherAccessories(buffer, size); });
}

BOOL WINAPI LampOn() {
    return Locked([](ModelScanner& s) { return s.LampOn(); });
}

BOOL WINAPI LampOff() {
    return Locked([](ModelScanner& s) { return s.LampOff(); });
}

BOOL WINAPI FlatbedTransLightSwitch(BYTE light) {
    return Locked([&](ModelScanner& s) { return s.FlatbedTransLightSwitch(light); });
}

BOOL WINAPI SetPowerSaveTime(WORD time) {
    return Locked([&](ModelScanner& s) { return s.SetPowerSaveTime(time); });
}

BOOL WINAPI SendAsicRegister(WORD reg, BYTE value) {
    return Locked([&](ModelScanner& s) { return s.SendAsicRegister(reg, value); });
}

BOOL WINAPI WriteAsicRegister(WORD reg, BYTE value) {
    return Locked([&](ModelScanner& s) { return s.WriteAsicRegister(reg, value); });
}

// The pointer is handed on unchecked. When 0 comes back because there is no scanner or no lock,
// the value has not been written.
BOOL WINAPI ReadAsicRegister(WORD reg, BYTE* value) {
    return Locked([&](ModelScanner& s) { return s.ReadAsicRegister(reg, value); });
}

BOOL WINAPI ResetPushButton() {
    return Locked([](ModelScanner& s) { return s.ResetPushButton(); });
}

BOOL WINAPI ReadPushButton(DWORD unused) {
    // No process touches the device while another one scans.
    if (SharedScanInProgress()) return 1;
    return Locked([&](ModelScanner& s) { return s.ReadPushButton(unused); });
}

// There is no shortcut for a running scan here: another process has to wait for the lock, while
// the thread that started the scan enters it again and reaches the scanner object.
BOOL WINAPI CheckPushButton(WORD* state) {
    return Locked([&](ModelScanner& s) { return s.CheckPushButton(state); });
}

BOOL WINAPI InitialButton(BYTE* record) {
    return Locked([&](ModelScanner& s) { return s.InitialButton(record); });
}

// Works without the lock so that another thread can ask while the scanning thread holds it.
// Without a scanner object the answer is 0, the same as a false status.
BOOL WINAPI GetEOPStatus() {
    return Unlocked([](ModelScanner& s) { return s.GetEOPStatus(); });
}

BOOL WINAPI GetEOPStatusEx(DWORD unused) {
    return Unlocked([&](ModelScanner& s) { return s.GetEOPStatusEx(unused); });
}

BOOL WINAPI SendRawDataControl(BYTE* block) {
    return Locked([&](ModelScanner& s) { return s.SendRawDataControl(block); });
}

BOOL WINAPI InitializeNVM(BYTE* record) {
    return Locked([&](ModelScanner& s) { return s.InitializeNVM(record); });
}

BOOL WINAPI TestNVM() {
    return Locked([](ModelScanner& s) { return s.TestNVM(); });
}

BOOL WINAPI ShadingCalibration(BYTE value) {
    return Locked([&](ModelScanner& s) { return s.ShadingCalibration(value); });
}

// The speed change needs no lock and can therefore be requested from a second thread in the middle
// of a scan; SpeedUpScanSpeed follows the same rule.
BOOL WINAPI SlowDownScanSpeed() {
    return Unlocked([](ModelScanner& s) { return s.SlowDownScanSpeed(); });
}

BOOL WINAPI SpeedUpScanSpeed() {
    return Unlocked([](ModelScanner& s) { return s.SpeedUpScanSpeed(); });
}

BOOL WINAPI GetRawDataInfo(BYTE* record) {
    return Locked([&](ModelScanner& s) { return s.GetRawDataInfo(record); });
}

BOOL WINAPI SendEdgeData(WORD* values, BYTE kind) {
    return Locked([&](ModelScanner& s) { return s.SendEdgeData(values, kind); });
}

BOOL WINAPI SetMemberOfStructure(DWORD value1, DWORD value2, void* structure, DWORD value4, DWORD value5) {
    // Under the lock: an NVM address and the data written at it must not be
    // split by another process's exchange.
    return Locked([&](ModelScanner& s) { return s.SetMemberOfStructure(value1, value2, structure, value4, value5); });
}

BOOL WINAPI ReadLcdInformation(LCD_INFO* info) {
    return Locked([&](ModelScanner& s) { return s.ReadLcdInformation(info); });
}

// Each of the application list exports takes and releases the lock by itself. A caller that
// combines several of them gets no protection from other processes between the calls.
BOOL WINAPI ReadAppList(DWORD* crc) {
    return Locked([&](ModelScanner& s) { return s.ReadAppList(crc); });
}

BOOL WINAPI SendAppList(DWORD crc) {
    return Locked([&](ModelScanner& s) { return s.SendAppList(crc); });
}

// The length comes before the buffer here, the reverse of WriteFlashRAMData, and as a WORD it
// covers at most 65535 bytes per call.
BOOL WINAPI SendApplistAndCheckSum(WORD length, BYTE* buffer) {
    return Locked([&](ModelScanner& s) { return s.SendApplistAndCheckSum(length, buffer); });
}

BOOL WINAPI SendApplistKey() {
    return Locked([](ModelScanner& s) { return s.SendApplistKey(); });
}

BOOL WINAPI DetectFirmwareStatus(BYTE* status) {
    return Locked([&](ModelScanner& s) { return s.DetectFirmwareStatus(status); });
}

// The lock is kept until the scanner object returns. If that outlasts another process's wait, its
// call answers 0 and its next GetScannerStatus reports the lock time-out as 150.
BOOL WINAPI DownLoadFirmware(DWORD unused) {
    return Locked([&](ModelScanner& s) { return s.DownLoadFirmware(unused); });
}

BOOL WINAPI SetControlPanelParm(BYTE parameter, BYTE value) {
    return Locked([&](ModelScanner& s) { return s.SetControlPanelParm(parameter, value); });
}

BOOL WINAPI GetControlPanelParm(BYTE parameter, BYTE* value) {
    return Locked([&](ModelScanner& s) { return s.GetControlPanelParm(parameter, value); });
}

BOOL WINAPI DoPaperFeed() {
    return Locked([](ModelScanner& s) { return s.DoPaperFeed(); });
}

// Keep the argument order the same in the signature and the call. Exchanging value1 and value2
// would still compile, but the DWORD would be narrowed to a BYTE.
BOOL WINAPI SetConvolution(BYTE value1, DWORD value2, BYTE value3, BYTE value4, DWORD value5, BYTE value6) {
    return Locked([&](ModelScanner& s) { return s.SetConvolution(value1, value2, value3, value4, value5, value6); });
}

BOOL WINAPI ReadCaliFormat(BYTE* buffer) {
    return Locked([&](ModelScanner& s) { return s.ReadCaliFormat(buffer); });
}

BOOL WINAPI ReadPRNURaw(BYTE* buffer, DWORD* length) {
    return Locked([&](ModelScanner& s) { return s.ReadPRNURaw(buffer, length); });
}

BOOL WINAPI SaveFirmDebug() {
    return Locked([](ModelScanner& s) { return s.SaveFirmDebug(); });
}

// The result is a 32-bit value rather than a truth value, and 0 also stands for a missing scanner
// object. No lock is taken, so the call may overlap a locked operation on the same object.
DWORD WINAPI SendRegisterInfoStatus(void* info) {
    return Unlocked([&](ModelScanner& s) { return s.SendRegisterInfoStatus(info); });
}

}  // extern "C"
