// The device record's life: built by DrvEnablePDEV, carried over by
// DrvResetPDEV, freed by DrvDisablePDEV; the band surfaces of DrvEnableSurface.
#pragma once

#include "device_record.h"

namespace render {

DHPDEV EnablePDEV(DEVMODEW* devmode, ULONG patternCount, HSURF* patterns, ULONG gdiInfoSize, GDIINFO* gdiInfo,
                  ULONG devInfoSize, DEVINFO* devInfo, LPWSTR deviceName, HANDLE printer);
BOOL ResetPDEV(DHPDEV oldRecord, DHPDEV newRecord);
void CompletePDEV(DHPDEV record, HDEV device);
void DisablePDEV(DHPDEV record);
HSURF EnableSurface(DHPDEV record);
void DisableSurface(DHPDEV record);

// The record behind a surface object, or null (ERROR_INVALID_HANDLE); null
// as well once the job is aborted, by the engine or by a failure of the job.
DeviceRecord* ValidateDevice(SURFOBJ* surface);
// The record behind a surface object whether or not its job is aborted, or
// null (ERROR_INVALID_HANDLE).
DeviceRecord* CheckedRecord(SURFOBJ* surface);

// The band buffer limit of DrvEnableSurface.
DWORD BandBufferLimit(const DeviceRecord& r);

inline DeviceRecord* RecordOf(DHPDEV h) { return reinterpret_cast<DeviceRecord*>(h); }

}  // namespace render
