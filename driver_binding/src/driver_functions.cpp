/*
 * Fills the table of driver entry points from a loaded module and counts the entries that were
 * found. A missing export is no error here: its entry is null, and callers test an entry before
 * they call through it. The addresses hold only while the module stays loaded, so the table has to
 * be cleared once the library is freed.
 */
#include "driver_binding/driver_functions.h"

#include "rt552c/bind_export.h"

namespace velto {

namespace {

// Fn is deduced from the table entry, so each address gets the type declared for that field.
template <class Fn>
void BindOne(HMODULE module, Fn& entry, const char* name) {
    entry = rt552c::BindExport<Fn>(module, name);
}

template <class Fn>
int IsBound(Fn entry) {
    return entry != nullptr ? 1 : 0;
}

}  // namespace

// Every entry is overwritten, so nothing of an earlier module survives. The compiler cannot check
// a name against its field: a wrong string would put another function's address behind this
// signature.
void DriverFunctions::Bind(HMODULE module) {
    BindOne(module, TerminateDriver, "TerminateDriver");
    BindOne(module, InitializeDriver, "InitializeDriver");
    BindOne(module, InitializeScanner, "InitializeScanner");
    BindOne(module, GetScannerAbility, "GetScannerAbility");
    BindOne(module, GetScannerAbilityEx, "GetScannerAbilityEx");
    BindOne(module, SetGammaTable, "SetGammaTable");
    BindOne(module, SetScanParameter, "SetScanParameter");
    BindOne(module, GetScannerStatus, "GetScannerStatus");
    BindOne(module, ReadScan, "ReadScan");
    BindOne(module, StopScan, "StopScan");
    BindOne(module, StartScan, "StartScan");
    BindOne(module, GetADFStatus, "GetADFStatus");
    BindOne(module, SetPowerSaveTime, "SetPowerSaveTime");
    BindOne(module, ReadLcdInformation, "ReadLcdInformation");
    BindOne(module, ReadAppList, "ReadAppList");
    BindOne(module, SendAppList, "SendAppList");
    BindOne(module, SendApplistAndCheckSum, "SendApplistAndCheckSum");
    BindOne(module, SendApplistKey, "SendApplistKey");
    BindOne(module, ReadFlashRAMInfo, "ReadFlashRAMInfo");
    BindOne(module, ReadFlashRAMData, "ReadFlashRAMData");
    BindOne(module, WriteFlashRAMData, "WriteFlashRAMData");
    BindOne(module, ReadNVMData, "ReadNVMData");
    BindOne(module, WriteNVMData, "WriteNVMData");
    BindOne(module, DoCancel, "DoCancel");
}

// A new export needs its field, its line in Bind, its term here and a higher kDriverFunctionCount
// together.
int DriverFunctions::BoundCount() const {
    return IsBound(TerminateDriver) + IsBound(InitializeDriver) + IsBound(InitializeScanner) +
           IsBound(GetScannerAbility) + IsBound(GetScannerAbilityEx) + IsBound(SetGammaTable) +
           IsBound(SetScanParameter) + IsBound(GetScannerStatus) + IsBound(ReadScan) + IsBound(StopScan) +
           IsBound(StartScan) + IsBound(GetADFStatus) + IsBound(SetPowerSaveTime) + IsBound(ReadLcdInformation) +
           IsBound(ReadAppList) + IsBound(SendAppList) + IsBound(SendApplistAndCheckSum) + IsBound(SendApplistKey) +
           IsBound(ReadFlashRAMInfo) + IsBound(ReadFlashRAMData) + IsBound(WriteFlashRAMData) +
           IsBound(ReadNVMData) + IsBound(WriteNVMData) + IsBound(DoCancel);
}

}  // namespace velto
