// The scanner interface: one virtual operation per entry of the scanner
// object's operation table, in table order. Every default does nothing and
// answers false (or 0); the classes below it fill in what the device does.
// The exports call these operations under the process lock.
#pragma once

#include "rt552c/exports.h"
#include "win/types.h"

namespace rt552c {

// Callers hold a device object through this type and reach its real behaviour by virtual dispatch.
// The declaration order is part of the contract, since it mirrors the operation table: inserting,
// removing or moving an operation shifts those after it. A derived method must match the signature
// here exactly, or it becomes a separate function and the default keeps answering.
class ScannerBase {
public:
    ScannerBase() = default;
    // Deleting the copy operations also keeps the compiler from supplying moves, so objects are
    // passed by pointer or reference and cannot be sliced down to the base.
    ScannerBase(const ScannerBase&) = delete;
    ScannerBase& operator=(const ScannerBase&) = delete;

    virtual bool InitializeScanner();
    // Channels count from 1: ModelScanner sends channel 1 with qualifier 0. It refuses a null
    // table or a missing link before saving or sending anything.
    virtual bool SetGammaTable(BYTE* table, BYTE channel, WORD count);
    virtual bool GetScannerAbility(SCANNER_ABILITY* ability);
    virtual bool GetScannerAbilityEx(SCANNER_ABILITY_EX* ability);
    virtual bool ReadNVMData(BYTE* record);
    virtual bool WriteNVMData(BYTE* record);
    virtual bool SetScanParameter(SCAN_PARAMETER* parameter);
    virtual bool ReadScan(BYTE* unused, BYTE* buffer, DWORD count);
    virtual bool ReadScanEx(DWORD unused);
    virtual bool StartScan();
    virtual bool StopScan();
    virtual bool TerminateDriver();
    virtual bool GetScannerStatus(BYTE* zero1, BYTE* zero2, BYTE* zero3, BYTE* code);
    virtual bool GetScannerStatusEx(BYTE* zero1, BYTE* zero2, BYTE* zero3, DWORD* code);
    virtual bool GetEOPStatus();
    virtual bool SetPrintPortMode(BYTE mode);
    virtual bool SendRawDataControl(BYTE* block);
    virtual bool SetRepairValueToNVRam(DWORD value);
    virtual bool InitializeNVM(BYTE* record);
    virtual bool Unnamed19(DWORD value);
    virtual bool Unnamed20(DWORD value1, DWORD value2, DWORD value3, DWORD value4, DWORD value5, DWORD value6,
                           DWORD value7);
    virtual bool TestNVM();
    virtual bool ShadingCalibration(BYTE value);
    virtual bool GetLightStatus(BYTE* state);
    virtual bool TruncateScanLength(WORD value);
    virtual bool GetEOPStatusEx(DWORD unused);
    virtual bool SlowDownScanSpeed();
    virtual bool SpeedUpScanSpeed();
    virtual bool SetGamma16BitTable(BYTE* table, BYTE channel, WORD unused);
    virtual bool GetRawDataInfo(BYTE* record);
    virtual bool DoHousekeeping(DWORD value);
    virtual bool SetSpeedMode(BYTE mode);
    virtual bool DoCalibration(BYTE value1, DWORD value2, BYTE value3);
    // FamilyScanner writes 48 bytes: a WORD count of 3, nine LONG elements in units of 1/10000
    // from offset 2, and zeros after them. A failed read leaves the buffer untouched.
    virtual bool GetColorMatrix(BYTE* matrix);
    // In FamilyScanner, size is the buffer's capacity on entry and the text's length on success.
    // Up to four leading bytes of the buffer are zeroed even when the call then fails.
    virtual bool GetLCD_String(BYTE* buffer, BYTE* size);
    // FamilyScanner refuses a length above 80; length 0 is accepted and the text pointer is then
    // not read.
    virtual bool SetLCD_String(BYTE* text, BYTE length);
    virtual bool DetectOtherAccessories(BYTE* buffer, WORD size);
    virtual bool SetPowerSaveTime(WORD time);
    virtual bool FlatbedTransLightSwitch(BYTE light);
    virtual bool ResetPushButton();
    virtual bool CheckPushButton(WORD* state);
    virtual bool LampOn();
    virtual bool LampOff();
    virtual DWORD TuneScanLength(WORD value1, DWORD value2, BYTE value3);
    virtual DWORD SwitchStrip(WORD value);
    virtual bool WriteFlashRAMData(BYTE* buffer, DWORD length, BYTE kind);
    virtual bool ReadFlashRAMData(BYTE* buffer, DWORD length, BYTE kind);
    virtual bool ReadFlashRAMInfo(FLASH_INFO* info);
    virtual bool ReadPushButton(DWORD unused);
    virtual bool InitialButton(BYTE* record);
    virtual bool GetADFStatus(BYTE* status);
    // Takes the layout GetColorMatrix gives, and FamilyScanner refuses a count other than 3. An
    // element of 15000 means 1.5 and is sent as 0x0600: integer part 1 in bits 10-11, fraction
    // 512/1024 below.
    virtual bool SetColorMatrix(BYTE* matrix);
    virtual bool DetectFirmwareStatus(BYTE* status);
    // FamilyScanner checks a capability bit first and then goes through WriteAsicRegister, which
    // has no such check.
    virtual bool SendAsicRegister(WORD reg, BYTE value);
    virtual bool ResetScanner(DWORD unused);
    virtual bool DownLoadFirmware(DWORD unused);
    virtual bool SetControlPanelParm(BYTE parameter, BYTE value);
    // For a parameter above 2, FamilyScanner can still answer true while leaving value unchanged.
    virtual bool GetControlPanelParm(BYTE parameter, BYTE* value);
    virtual bool WriteAsicRegister(WORD reg, BYTE value);
    virtual bool ReadAsicRegister(WORD reg, BYTE* value);
    virtual bool DoPaperFeed();
    virtual bool SetConvolution(BYTE value1, DWORD value2, BYTE value3, BYTE value4, DWORD value5, BYTE value6);
    virtual bool ReadCaliFormat(BYTE* buffer);
    virtual bool ReadPRNURaw(BYTE* buffer, DWORD* length);
    virtual bool SaveFirmDebug();
    virtual void DoCancel();
    virtual bool SendEdgeData(WORD* values, BYTE kind);
    virtual bool SetMemberOfStructure(DWORD value1, DWORD value2, void* structure, DWORD value4, DWORD value5);
    virtual bool ReadLcdInformation(LCD_INFO* info);
    virtual bool ReadAppList(DWORD* crc);
    // FamilyScanner sends just the low 16 bits of crc, matching the 16 bits ReadAppList returns.
    virtual bool SendAppList(DWORD crc);
    virtual bool SendApplistAndCheckSum(WORD length, BYTE* buffer);
    virtual bool SendApplistKey();
    virtual DWORD SendRegisterInfoStatus(void* info);
    virtual bool SendPrintableArea(DWORD value);
    virtual bool SetSimulatePushButton(DWORD value);
    virtual bool SendButtonID(WORD value);
    virtual bool GetLCDText(DWORD value);
    virtual bool GetBackgroundRaster(BYTE* buffer, DWORD length);
    virtual void EndBatchPage();
    virtual void WaitBatchPage();
    virtual ~ScannerBase();
};

}  // namespace rt552c
