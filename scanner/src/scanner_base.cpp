/*
 * Supplies the fallback bodies of the scanner interface, so that a device class need override just
 * the operations its device supports and a call to another one still gets a defined answer.
 * Control reaches a body here when no class further down overrides that operation. The bodies
 * share no state, call no other operation and set no error code, which means a false from here
 * comes without a recorded reason. They can be called in any order, before or after
 * initialization.
 */
#include "scanner_base.h"

namespace rt552c {

// Defaults: nothing is done and the answer is false (or 0).
bool ScannerBase::InitializeScanner() { return false; }
// The table is not looked at, so a null pointer gets the same answer as a valid one.
bool ScannerBase::SetGammaTable(BYTE*, BYTE, WORD) { return false; }
// The record is left as the caller passed it. This holds for the output pointers of the other
// defaults too, so their contents mean something new only after a true answer.
bool ScannerBase::GetScannerAbility(SCANNER_ABILITY*) { return false; }
bool ScannerBase::GetScannerAbilityEx(SCANNER_ABILITY_EX*) { return false; }
bool ScannerBase::ReadNVMData(BYTE*) { return false; }
bool ScannerBase::WriteNVMData(BYTE*) { return false; }
bool ScannerBase::SetScanParameter(SCAN_PARAMETER*) { return false; }
bool ScannerBase::ReadScan(BYTE*, BYTE*, DWORD) { return false; }
bool ScannerBase::ReadScanEx(DWORD) { return false; }
bool ScannerBase::StartScan() { return false; }
bool ScannerBase::StopScan() { return false; }
bool ScannerBase::TerminateDriver() { return false; }
// None of the four bytes is cleared, not even the ones named zero; a caller that reads the code
// after false sees its own old value.
bool ScannerBase::GetScannerStatus(BYTE*, BYTE*, BYTE*, BYTE*) { return false; }
bool ScannerBase::GetScannerStatusEx(BYTE*, BYTE*, BYTE*, DWORD*) { return false; }
bool ScannerBase::GetEOPStatus() { return false; }
bool ScannerBase::SetPrintPortMode(BYTE) { return false; }
bool ScannerBase::SendRawDataControl(BYTE*) { return false; }
bool ScannerBase::SetRepairValueToNVRam(DWORD) { return false; }
bool ScannerBase::InitializeNVM(BYTE*) { return false; }
bool ScannerBase::Unnamed19(DWORD) { return false; }
bool ScannerBase::Unnamed20(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD) { return false; }
bool ScannerBase::TestNVM() { return false; }
bool ScannerBase::ShadingCalibration(BYTE) { return false; }
bool ScannerBase::GetLightStatus(BYTE*) { return false; }
bool ScannerBase::TruncateScanLength(WORD) { return false; }
// Does not fall back on GetEOPStatus: a class that overrides one of the two leaves the other
// answering false.
bool ScannerBase::GetEOPStatusEx(DWORD) { return false; }
bool ScannerBase::SlowDownScanSpeed() { return false; }
bool ScannerBase::SpeedUpScanSpeed() { return false; }
bool ScannerBase::SetGamma16BitTable(BYTE*, BYTE, WORD) { return false; }
bool ScannerBase::GetRawDataInfo(BYTE*) { return false; }
bool ScannerBase::DoHousekeeping(DWORD) { return false; }
bool ScannerBase::SetSpeedMode(BYTE) { return false; }
bool ScannerBase::DoCalibration(BYTE, DWORD, BYTE) { return false; }
bool ScannerBase::GetColorMatrix(BYTE*) { return false; }
bool ScannerBase::GetLCD_String(BYTE*, BYTE*) { return false; }
bool ScannerBase::SetLCD_String(BYTE*, BYTE) { return false; }
bool ScannerBase::DetectOtherAccessories(BYTE*, WORD) { return false; }
bool ScannerBase::SetPowerSaveTime(WORD) { return false; }
bool ScannerBase::FlatbedTransLightSwitch(BYTE) { return false; }
bool ScannerBase::ResetPushButton() { return false; }
bool ScannerBase::CheckPushButton(WORD*) { return false; }
bool ScannerBase::LampOn() { return false; }
bool ScannerBase::LampOff() { return false; }
// The result is a number rather than a success flag, so a caller cannot tell this default from an
// override that returns 0.
DWORD ScannerBase::TuneScanLength(WORD, DWORD, BYTE) { return 0; }
DWORD ScannerBase::SwitchStrip(WORD) { return 0; }
bool ScannerBase::WriteFlashRAMData(BYTE*, DWORD, BYTE) { return false; }
bool ScannerBase::ReadFlashRAMData(BYTE*, DWORD, BYTE) { return false; }
bool ScannerBase::ReadFlashRAMInfo(FLASH_INFO*) { return false; }
bool ScannerBase::ReadPushButton(DWORD) { return false; }
bool ScannerBase::InitialButton(BYTE*) { return false; }
bool ScannerBase::GetADFStatus(BYTE*) { return false; }
bool ScannerBase::SetColorMatrix(BYTE*) { return false; }
bool ScannerBase::DetectFirmwareStatus(BYTE*) { return false; }
// Does not forward to WriteAsicRegister, so overriding that one alone leaves this operation
// refusing.
bool ScannerBase::SendAsicRegister(WORD, BYTE) { return false; }
bool ScannerBase::ResetScanner(DWORD) { return false; }
bool ScannerBase::DownLoadFirmware(DWORD) { return false; }
bool ScannerBase::SetControlPanelParm(BYTE, BYTE) { return false; }
bool ScannerBase::GetControlPanelParm(BYTE, BYTE*) { return false; }
bool ScannerBase::WriteAsicRegister(WORD, BYTE) { return false; }
bool ScannerBase::ReadAsicRegister(WORD, BYTE*) { return false; }
bool ScannerBase::DoPaperFeed() { return false; }
bool ScannerBase::SetConvolution(BYTE, DWORD, BYTE, BYTE, DWORD, BYTE) { return false; }
bool ScannerBase::ReadCaliFormat(BYTE*) { return false; }
bool ScannerBase::ReadPRNURaw(BYTE*, DWORD*) { return false; }
bool ScannerBase::SaveFirmDebug() { return false; }
// With no return value, a caller gets no sign that nothing was cancelled.
void ScannerBase::DoCancel() {}
bool ScannerBase::SendEdgeData(WORD*, BYTE) { return false; }
bool ScannerBase::SetMemberOfStructure(DWORD, DWORD, void*, DWORD, DWORD) { return false; }
bool ScannerBase::ReadLcdInformation(LCD_INFO*) { return false; }
bool ScannerBase::ReadAppList(DWORD*) { return false; }
bool ScannerBase::SendAppList(DWORD) { return false; }
bool ScannerBase::SendApplistAndCheckSum(WORD, BYTE*) { return false; }
bool ScannerBase::SendApplistKey() { return false; }
DWORD ScannerBase::SendRegisterInfoStatus(void*) { return 0; }
bool ScannerBase::SendPrintableArea(DWORD) { return false; }
bool ScannerBase::SetSimulatePushButton(DWORD) { return false; }
bool ScannerBase::SendButtonID(WORD) { return false; }
bool ScannerBase::GetLCDText(DWORD) { return false; }
bool ScannerBase::GetBackgroundRaster(BYTE*, DWORD) { return false; }
void ScannerBase::EndBatchPage() {}
// Returns at once, so a caller is not held up when no class implements batch pages.
void ScannerBase::WaitBatchPage() {}
// The base has no data members to release; a derived class's own destructor has already run by
// this point.
ScannerBase::~ScannerBase() = default;

}  // namespace rt552c
