// Page geometry of a settings record at a resolution and scale, and the
// capability blocks handed to the engine.
#pragma once

#include "device_record.h"

namespace render {

// Geometry at a resolution code and a scale in percent (0 or less: 100).
Geometry PageGeometry(const DEVMODEW& dm, int resolutionCode, int scale);
// Scales printable size, offsets and physical size for the pages per sheet.
void ScaleForPagesPerSheet(Geometry& g, int pagesPerSheet);
// The size of one page of a two-up sheet for a page of w x h.
void TwoUpSize(LONG w, LONG h, LONG* w2, LONG* h2);

// True when the whole page fits in one band of at most 0xFF0000 bytes.
bool WholePageFits(const SettingsRecord& s);

// Fills the engine's GDIINFO (at most `size` bytes) and notes the reported sizes.
void FillGdiInfo(DeviceRecord& r, GDIINFO* info, ULONG size);
// Fills DEVINFO and creates the palette; false when no palette could be made.
bool FillDevInfo(DeviceRecord& r, DEVINFO* info, ULONG size);

// Host flags of a window class name: 1, 2, 3, 4 for the four hosts the driver
// tunes for, 0 otherwise.
int HostFlagsOfClass(const char* className);
// The class name of the active window, else of its parent, as the host flags see it.
int HostFlagsOfActiveWindow();

// Process-wide values of the driver.
bool IsWindows2000();
void SetWindows2000(bool value);
int LastHostFlags();

// Sizes the bands for a buffer limit of `limit` bytes.
void SizeBands(DeviceRecord& r, DWORD limit);

}  // namespace render
