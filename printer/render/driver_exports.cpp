// The exports of libDV47K2DR.so.
#include <atomic>

#include "driver_entry.h"
#include "win/module.h"

// C linkage keeps the names unmangled so that they can be looked up by name, and the attribute
// exports them even in a build with hidden visibility.
#define DRIVER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::atomic<HINSTANCE> g_module{nullptr};
}

// Returns TRUE for each reason; FALSE on process attach would make the load fail.
DRIVER_EXPORT BOOL WINAPI DllEntryPoint(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_module = module;
    return TRUE;
}

PLATFORM_DLL_ENTRY(DllEntryPoint)

DRIVER_EXPORT BOOL WINAPI DrvQueryDriverInfo(DWORD query, PVOID buffer, DWORD size, PDWORD needed) {
    return render::QueryDriverInfo(query, buffer, size, needed);
}

DRIVER_EXPORT BOOL WINAPI DrvEnableDriver(ULONG engineVersion, ULONG size, DRVENABLEDATA* data) {
    return render::EnableDriver(engineVersion, size, data);
}

DRIVER_EXPORT void WINAPI DrvDisableDriver() { render::DisableDriver(); }
