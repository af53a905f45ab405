// The exported functions of the scanner driver library libRT552C.so.
// Callers load the library at run time and bind these names; every function
// returns 1 for success and 0 for failure unless noted, and the reason for a
// failure is fetched afterwards with GetScannerStatus or GetScannerStatusEx.
#pragma once

#include "rt552c/ability.h"
#include "win/types.h"

// The library builds with hidden symbols; these are the ones it exports.
#define RT552C_API __attribute__((visibility("default")))

// Records defined with the operations that fill them.
struct SCAN_PARAMETER;
struct FLASH_INFO;
struct LCD_INFO;

extern "C" {

// Library start and end, identification and status.
RT552C_API BOOL WINAPI InitializeDriver();
RT552C_API BOOL WINAPI TerminateDriver();
RT552C_API BOOL WINAPI InitializeScanner();
RT552C_API BOOL WINAPI GetScannerAbility(SCANNER_ABILITY* ability);
RT552C_API BOOL WINAPI GetScannerAbilityEx(SCANNER_ABILITY_EX* ability);
// Only the fourth byte carries the code: 255 = no error since the last read.
RT552C_API BOOL WINAPI GetScannerStatus(BYTE* zero1, BYTE* zero2, BYTE* zero3, BYTE* code);
// The extended code in *code (255 when only the one-byte code is known).
RT552C_API BOOL WINAPI GetScannerStatusEx(BYTE* zero1, BYTE* zero2, BYTE* zero3, DWORD* code);

// Scan parameters, tone tables and the scan itself.
RT552C_API BOOL WINAPI SetScanParameter(SCAN_PARAMETER* parameter);
RT552C_API BOOL WINAPI SetGammaTable(BYTE* table, BYTE channel, WORD count);
RT552C_API BOOL WINAPI SetGamma16BitTable(BYTE* table, BYTE channel, WORD count);
RT552C_API BOOL WINAPI StartScan();
RT552C_API BOOL WINAPI ReadScan(BYTE* unused, BYTE* buffer, DWORD count);
RT552C_API BOOL WINAPI ReadScanEx(DWORD unused);
RT552C_API BOOL WINAPI StopScan();
RT552C_API BOOL WINAPI DoCancel();
RT552C_API BOOL WINAPI DoCalibration(BYTE value1, DWORD value2, BYTE value3);
RT552C_API BOOL WINAPI GetLightStatus(BYTE* state);
RT552C_API BOOL WINAPI GetBackgroundRaster(BYTE* buffer, DWORD length);

// Device services.
RT552C_API BOOL WINAPI ResetScanner(DWORD unused);
RT552C_API BOOL WINAPI GetADFStatus(BYTE* status);
RT552C_API BOOL WINAPI SetSpeedMode(BYTE mode);
RT552C_API BOOL WINAPI ReadFlashRAMData(BYTE* buffer, DWORD length, BYTE kind);
RT552C_API BOOL WINAPI ReadFlashRAMInfo(FLASH_INFO* info);
RT552C_API BOOL WINAPI WriteFlashRAMData(BYTE* buffer, DWORD length, BYTE kind);
RT552C_API BOOL WINAPI ReadNVMData(BYTE* record);
RT552C_API BOOL WINAPI WriteNVMData(BYTE* record);
RT552C_API BOOL WINAPI GetColorMatrix(BYTE* matrix);
RT552C_API BOOL WINAPI SetColorMatrix(BYTE* matrix);
RT552C_API BOOL WINAPI GetLCD_String(BYTE* buffer, BYTE* size);
RT552C_API BOOL WINAPI SetLCD_String(BYTE* text, BYTE length);
RT552C_API BOOL WINAPI DetectOtherAccessories(BYTE* buffer, WORD size);
RT552C_API BOOL WINAPI LampOn();
RT552C_API BOOL WINAPI LampOff();
RT552C_API BOOL WINAPI FlatbedTransLightSwitch(BYTE light);
RT552C_API BOOL WINAPI SetPowerSaveTime(WORD time);
RT552C_API BOOL WINAPI SendAsicRegister(WORD reg, BYTE value);
RT552C_API BOOL WINAPI WriteAsicRegister(WORD reg, BYTE value);
RT552C_API BOOL WINAPI ReadAsicRegister(WORD reg, BYTE* value);
RT552C_API BOOL WINAPI ResetPushButton();
RT552C_API BOOL WINAPI ReadPushButton(DWORD unused);
RT552C_API BOOL WINAPI CheckPushButton(WORD* state);
RT552C_API BOOL WINAPI InitialButton(BYTE* record);
RT552C_API BOOL WINAPI GetEOPStatus();
RT552C_API BOOL WINAPI GetEOPStatusEx(DWORD unused);
RT552C_API BOOL WINAPI SendRawDataControl(BYTE* block);
RT552C_API BOOL WINAPI InitializeNVM(BYTE* record);
RT552C_API BOOL WINAPI TestNVM();
RT552C_API BOOL WINAPI ShadingCalibration(BYTE value);
RT552C_API BOOL WINAPI SlowDownScanSpeed();
RT552C_API BOOL WINAPI SpeedUpScanSpeed();
RT552C_API BOOL WINAPI GetRawDataInfo(BYTE* record);
RT552C_API BOOL WINAPI SendEdgeData(WORD* values, BYTE kind);
// Only the structure pointer is used; on this system it is a full pointer.
RT552C_API BOOL WINAPI SetMemberOfStructure(DWORD value1, DWORD value2, void* structure, DWORD value4, DWORD value5);
RT552C_API BOOL WINAPI ReadLcdInformation(LCD_INFO* info);
RT552C_API BOOL WINAPI ReadAppList(DWORD* crc);
RT552C_API BOOL WINAPI SendAppList(DWORD crc);
RT552C_API BOOL WINAPI SendApplistAndCheckSum(WORD length, BYTE* buffer);
RT552C_API BOOL WINAPI SendApplistKey();
RT552C_API BOOL WINAPI DetectFirmwareStatus(BYTE* status);
RT552C_API BOOL WINAPI DownLoadFirmware(DWORD unused);
RT552C_API BOOL WINAPI SetControlPanelParm(BYTE parameter, BYTE value);
RT552C_API BOOL WINAPI GetControlPanelParm(BYTE parameter, BYTE* value);
RT552C_API BOOL WINAPI DoPaperFeed();
RT552C_API BOOL WINAPI SetConvolution(BYTE value1, DWORD value2, BYTE value3, BYTE value4, DWORD value5, BYTE value6);
RT552C_API BOOL WINAPI ReadCaliFormat(BYTE* buffer);
RT552C_API BOOL WINAPI ReadPRNURaw(BYTE* buffer, DWORD* length);
RT552C_API BOOL WINAPI SaveFirmDebug();
RT552C_API DWORD WINAPI SendRegisterInfoStatus(void* info);

// Model operations this device does not carry out (they answer 0).
RT552C_API DWORD WINAPI TuneScanLength(WORD value1, DWORD value2, BYTE value3);
RT552C_API DWORD WINAPI SwitchStrip(WORD value);
RT552C_API BOOL WINAPI SetPrintPortMode(BYTE mode);
RT552C_API BOOL WINAPI TruncateScanLength(WORD value);
RT552C_API BOOL WINAPI DoHousekeeping(DWORD value);
RT552C_API BOOL WINAPI SendPrintableArea(DWORD value);
RT552C_API BOOL WINAPI SetSimulatePushButton(DWORD value);
RT552C_API BOOL WINAPI SendButtonID(WORD value);
RT552C_API BOOL WINAPI GetLCDText(DWORD value);

}  // extern "C"
