/*
 * Answers the engine's query and enable calls and hands it the table through which it reaches the
 * rest of the driver. EnableDriver checks the engine's version and the size of its block, fills
 * the block in, and then sets the process-wide state: the metric flag, the settings name and the
 * Windows 2000 flag. The small wrappers give the device and surface functions the signatures the
 * engine expects, while the drawing and page functions go into the table directly.
 */
#include "driver_entry.h"

#include <algorithm>
#include <array>
#include <string>

#include "hooks_brush.h"
#include "hooks_draw.h"
#include "hooks_escape.h"
#include "hooks_path.h"
#include "page_entries.h"
#include "pdev.h"
#include "page_geometry.h"
#include "settings_record.h"
#include "win/error.h"
#include "win/paths.h"
#include "win/profile.h"
#include "win/system.h"

namespace render {

namespace {

LONG_PTR WINAPI DrvDisableDriverEntry() {
    DisableDriver();
    return 0;
}

// Drops the two strings' worth of arguments EnablePDEV has no use for, namely the first string and
// the HDEV; the engine hands over the HDEV again in DrvCompletePDEV. The ULONG array is the
// GDIINFO block under another type.
DHPDEV WINAPI DrvEnablePDEVEntry(DEVMODEW* devmode, LPWSTR, ULONG patternCount, HSURF* patterns,
                                 ULONG gdiInfoSize, ULONG* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo, HDEV,
                                 LPWSTR deviceName, HANDLE printer) {
    return EnablePDEV(devmode, patternCount, patterns, gdiInfoSize, reinterpret_cast<GDIINFO*>(gdiInfo), devInfoSize,
                      devInfo, deviceName, printer);
}
BOOL WINAPI DrvResetPDEVEntry(DHPDEV o, DHPDEV n) { return ResetPDEV(o, n); }
void WINAPI DrvCompletePDEVEntry(DHPDEV r, HDEV d) { CompletePDEV(r, d); }
void WINAPI DrvDisablePDEVEntry(DHPDEV r) { DisablePDEV(r); }
HSURF WINAPI DrvEnableSurfaceEntry(DHPDEV r) { return EnableSurface(r); }
void WINAPI DrvDisableSurfaceEntry(DHPDEV r) { DisableSurface(r); }

// The cast removes type checking, so a function whose signature differs from the engine's would
// still compile and fail only when called.
template <class F>
PFN Fn(F f) {
    // The engine calls each entry through its own type; the table holds them untyped.
    return reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(f));
}

// Static, because the engine goes on using the table after EnableDriver returns. A new entry must
// raise kDriverFunctionCount as well: too many entries do not compile, but a count set too high
// would leave zeroed entries at the end.
const std::array<DRVFN, kDriverFunctionCount>& Table() {
    static const std::array<DRVFN, kDriverFunctionCount> table = {{
        {INDEX_DrvDisableDriver, Fn(&DrvDisableDriverEntry)},
        {INDEX_DrvEnablePDEV, Fn(&DrvEnablePDEVEntry)},
        {INDEX_DrvResetPDEV, Fn(&DrvResetPDEVEntry)},
        {INDEX_DrvCompletePDEV, Fn(&DrvCompletePDEVEntry)},
        {INDEX_DrvDisablePDEV, Fn(&DrvDisablePDEVEntry)},
        {INDEX_DrvEnableSurface, Fn(&DrvEnableSurfaceEntry)},
        {INDEX_DrvDisableSurface, Fn(&DrvDisableSurfaceEntry)},
        {INDEX_DrvLineTo, Fn(&DrvLineTo)},
        {INDEX_DrvStrokePath, Fn(&DrvStrokePath)},
        {INDEX_DrvStrokeAndFillPath, Fn(&DrvStrokeAndFillPath)},
        {INDEX_DrvFillPath, Fn(&DrvFillPath)},
        {INDEX_DrvRealizeBrush, Fn(&DrvRealizeBrush)},
        {INDEX_DrvDitherColor, Fn(&DrvDitherColor)},
        {INDEX_DrvBitBlt, Fn(&DrvBitBlt)},
        {INDEX_DrvStretchBlt, Fn(&DrvStretchBlt)},
        {INDEX_DrvCopyBits, Fn(&DrvCopyBits)},
        {INDEX_DrvPlgBlt, Fn(&DrvPlgBlt)},
        {INDEX_DrvAlphaBlend, Fn(&DrvAlphaBlend)},
        {INDEX_DrvGradientFill, Fn(&DrvGradientFill)},
        {INDEX_DrvTransparentBlt, Fn(&DrvTransparentBlt)},
        {INDEX_DrvPaint, Fn(&DrvPaint)},
        {INDEX_DrvGetGlyphMode, Fn(&DrvGetGlyphMode)},
        {INDEX_DrvTextOut, Fn(&DrvTextOut)},
        {INDEX_DrvSendPage, Fn(&DrvSendPage)},
        {INDEX_DrvStartPage, Fn(&DrvStartPage)},
        {INDEX_DrvStartDoc, Fn(&DrvStartDoc)},
        {INDEX_DrvEndDoc, Fn(&DrvEndDoc)},
        {INDEX_DrvStartBanding, Fn(&DrvStartBanding)},
        {INDEX_DrvNextBand, Fn(&DrvNextBand)},
        {INDEX_DrvQueryPerBandInfo, Fn(&DrvQueryPerBandInfo)},
        {INDEX_DrvEscape, Fn(&DrvEscape)},
    }};
    return table;
}

// True for version 5.0 of the NT platform alone; 5.1 gives false, and so does a failed query. The
// size member tells the system which structure it was given, so the plain one is tried when the
// extended one is refused.
bool DetectWindows2000() {
    OSVERSIONINFOEXW ex{};
    ex.dwOSVersionInfoSize = sizeof ex;
    OSVERSIONINFOW* info = reinterpret_cast<OSVERSIONINFOW*>(&ex);
    if (!GetVersionExW(info)) {
        OSVERSIONINFOW plain{};
        plain.dwOSVersionInfoSize = sizeof plain;
        if (!GetVersionExW(&plain)) return false;
        return plain.dwPlatformId == VER_PLATFORM_WIN32_NT && plain.dwMajorVersion == 5 && plain.dwMinorVersion == 0;
    }
    return info->dwPlatformId == VER_PLATFORM_WIN32_NT && info->dwMajorVersion == 5 && info->dwMinorVersion == 0;
}

void WriteVersionEntry() {
    char windows[MAX_PATH] = {};
    const UINT n = GetWindowsDirectoryA(windows, MAX_PATH);
    // The call returns 0 on failure and the needed length when the buffer is too small, so in both
    // cases there is no usable path and the entry is skipped.
    if (n == 0 || n >= MAX_PATH) return;
    const std::string file = std::string(windows) + "\\SYSTEM32\\DV47KxSM.dat";
    WritePrivateProfileStringA("Printer Information", "DriverVersion", "1.0.0.1", file.c_str());
}

}  // namespace

BOOL QueryDriverInfo(DWORD query, PVOID buffer, DWORD size, PDWORD needed) {
    if (query != DRVQUERY_USERMODE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Set before the buffer is checked, so that a caller can ask for the size with a null buffer.
    if (needed != nullptr) *needed = sizeof(DWORD);
    if (buffer == nullptr || size < sizeof(DWORD)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    *static_cast<DWORD*>(buffer) = 1;
    return TRUE;
}

BOOL EnableDriver(ULONG engineVersion, ULONG size, DRVENABLEDATA* data) {
    // Engine versions from 0x20000 up are accepted.
    if (engineVersion <= 0x1FFFF) {
        SetLastError(ERROR_BAD_DRIVER_LEVEL);
        return FALSE;
    }
    // The whole block must be there: on this system it is larger than the 12
    // bytes of a 32-bit one.
    if (data == nullptr || size < sizeof(DRVENABLEDATA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    data->iDriverVersion = DDI_DRIVER_VERSION_SP3;
    data->c = kDriverFunctionCount;
    // The cast is there because the engine's structure has a non-const pointer; the table itself
    // is const and must not be written through it.
    data->pdrvfn = const_cast<DRVFN*>(Table().data());
    SetMetricFlag(IsMetricCountry() != 0);
    ResetSettingsName();
    // Has to be set before FillDevInfo runs, which reads it to choose journalling and brush flags;
    // until then it is false.
    SetWindows2000(DetectWindows2000());
    WriteVersionEntry();
    return TRUE;
}

// The function table is static and needs no release, so there is nothing to do here, whether the
// call comes through the table or the export.
void DisableDriver() {}

}  // namespace render
