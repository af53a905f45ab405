// The panel's table of the scanner driver library's exports: 24 entries,
// bound by name in this order, each null while the library is not loaded or
// when it lacks the export.
#pragma once

#include "rt552c/exports.h"
#include "rt552c/service_records.h"
#include "win/module.h"

namespace velto {

struct DriverFunctions {
    decltype(&::TerminateDriver) TerminateDriver = nullptr;
    decltype(&::InitializeDriver) InitializeDriver = nullptr;
    decltype(&::InitializeScanner) InitializeScanner = nullptr;
    decltype(&::GetScannerAbility) GetScannerAbility = nullptr;
    decltype(&::GetScannerAbilityEx) GetScannerAbilityEx = nullptr;
    decltype(&::SetGammaTable) SetGammaTable = nullptr;
    decltype(&::SetScanParameter) SetScanParameter = nullptr;
    decltype(&::GetScannerStatus) GetScannerStatus = nullptr;
    decltype(&::ReadScan) ReadScan = nullptr;
    decltype(&::StopScan) StopScan = nullptr;
    decltype(&::StartScan) StartScan = nullptr;
    decltype(&::GetADFStatus) GetADFStatus = nullptr;
    decltype(&::SetPowerSaveTime) SetPowerSaveTime = nullptr;
    decltype(&::ReadLcdInformation) ReadLcdInformation = nullptr;
    decltype(&::ReadAppList) ReadAppList = nullptr;
    decltype(&::SendAppList) SendAppList = nullptr;
    decltype(&::SendApplistAndCheckSum) SendApplistAndCheckSum = nullptr;
    decltype(&::SendApplistKey) SendApplistKey = nullptr;
    decltype(&::ReadFlashRAMInfo) ReadFlashRAMInfo = nullptr;
    decltype(&::ReadFlashRAMData) ReadFlashRAMData = nullptr;
    decltype(&::WriteFlashRAMData) WriteFlashRAMData = nullptr;
    decltype(&::ReadNVMData) ReadNVMData = nullptr;
    decltype(&::WriteNVMData) WriteNVMData = nullptr;
    decltype(&::DoCancel) DoCancel = nullptr;

    // Looks the 24 names up in the module; a missing name leaves its entry null.
    void Bind(HMODULE module);
    // Every entry back to null (after the library was freed).
    void Clear() { *this = DriverFunctions(); }
    // Number of entries bound (for tests and diagnostics).
    int BoundCount() const;
};

inline constexpr int kDriverFunctionCount = 24;

}  // namespace velto
