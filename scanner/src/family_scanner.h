// The model-family layer: the device service operations, the scan start and
// stop, tone tables, the read path and the host image pipeline's state.
#pragma once

#include "common_scanner.h"
#include "service_memory.h"

namespace rt552c {

class FamilyScanner : public CommonScanner {
public:
    FamilyScanner(void* unused, WORD vendorId, WORD productId, int linkType)
        : CommonScanner(unused, vendorId, productId, linkType) {}

    // Device service operations (service_*.cpp).
    bool ReadNVMData(BYTE* record) override;
    bool WriteNVMData(BYTE* record) override;
    bool GetEOPStatus() override;
    bool SendRawDataControl(BYTE* block) override;
    bool InitializeNVM(BYTE* record) override;
    bool TestNVM() override;
    bool ShadingCalibration(BYTE value) override;
    bool GetEOPStatusEx(DWORD unused) override;
    bool SlowDownScanSpeed() override;
    bool SpeedUpScanSpeed() override;
    bool GetRawDataInfo(BYTE* record) override;
    bool SetSpeedMode(BYTE mode) override;
    bool GetColorMatrix(BYTE* matrix) override;
    bool GetLCD_String(BYTE* buffer, BYTE* size) override;
    bool SetLCD_String(BYTE* text, BYTE length) override;
    bool DetectOtherAccessories(BYTE* buffer, WORD size) override;
    bool SetPowerSaveTime(WORD time) override;
    bool FlatbedTransLightSwitch(BYTE light) override;
    bool ResetPushButton() override;
    bool CheckPushButton(WORD* state) override;
    bool LampOn() override;
    bool LampOff() override;
    bool WriteFlashRAMData(BYTE* buffer, DWORD length, BYTE kind) override;
    bool ReadFlashRAMData(BYTE* buffer, DWORD length, BYTE kind) override;
    bool ReadFlashRAMInfo(FLASH_INFO* info) override;
    bool ReadPushButton(DWORD unused) override;
    bool InitialButton(BYTE* record) override;
    bool GetADFStatus(BYTE* status) override;
    bool SetColorMatrix(BYTE* matrix) override;
    bool DetectFirmwareStatus(BYTE* status) override;
    bool SendAsicRegister(WORD reg, BYTE value) override;
    bool ResetScanner(DWORD unused) override;
    bool DownLoadFirmware(DWORD unused) override;
    bool SetControlPanelParm(BYTE parameter, BYTE value) override;
    bool GetControlPanelParm(BYTE parameter, BYTE* value) override;
    bool WriteAsicRegister(WORD reg, BYTE value) override;
    bool ReadAsicRegister(WORD reg, BYTE* value) override;
    bool DoPaperFeed() override;
    bool SetConvolution(BYTE value1, DWORD value2, BYTE value3, BYTE value4, DWORD value5, BYTE value6) override;
    bool ReadCaliFormat(BYTE* buffer) override;
    bool ReadPRNURaw(BYTE* buffer, DWORD* length) override;
    bool SaveFirmDebug() override;
    bool SendEdgeData(WORD* values, BYTE kind) override;
    bool SetMemberOfStructure(DWORD value1, DWORD value2, void* structure, DWORD value4, DWORD value5) override;
    bool ReadLcdInformation(LCD_INFO* info) override;
    bool ReadAppList(DWORD* crc) override;
    bool SendAppList(DWORD crc) override;
    bool SendApplistAndCheckSum(WORD length, BYTE* buffer) override;
    bool SendApplistKey() override;
    DWORD SendRegisterInfoStatus(void* info) override;

    // What the service operations leave for the scan path: the colour-matrix
    // note (cleared by the scan parameters), the service mode and the speed note.
    ServiceMemory& Service() { return service_; }

protected:
    // The service operations' exchanges (service_link.cpp). Each keeps the
    // link's result as the last link result and answers whether it was 1.
    bool ReadType(BYTE dataType, BYTE qualifier, BYTE* buffer, DWORD length);
    bool WriteType(BYTE dataType, WORD qualifier, const BYTE* data, DWORD length);
    bool RunCommand(const BYTE* command, DWORD length);
    // WRITE 0xD0 with the address, then WRITE 0x85 qualifier 2 / READ 0x69.
    bool WriteNvm(WORD address, const BYTE* data, DWORD length);
    bool ReadNvm(WORD address, BYTE* data, DWORD length);
    // READ 0x6A: the 40-byte information block.
    bool ReadInformationBlock(BYTE* block);
    // Records the code (and the extended code unless 0) and answers false.
    bool Fail(BYTE code, DWORD extended = 0);

    ServiceMemory service_;
};

}  // namespace rt552c
