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
// as well once the engine reports the job aborted.
DeviceRecord* ValidateDevice(SURFOBJ* surface);

// The band buffer limit of DrvEnableSurface.
DWORD BandBufferLimit(const DeviceRecord& r);

inline DeviceRecord* RecordOf(DHPDEV h) { return reinterpret_cast<DeviceRecord*>(h); }

}  // namespace render
