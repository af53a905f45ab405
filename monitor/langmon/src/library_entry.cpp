// The library's two exports: the load entry and the monitor's initialisation.
#include "monitor_records.h"
#include "slots.h"
#include "win/module.h"

extern "C" {
__attribute__((visibility("default"))) BOOL WINAPI DllEntryPoint(HINSTANCE module, DWORD reason, LPVOID reserved);
__attribute__((visibility("default"))) BOOL WINAPI InitializeMonitorEx(LPWSTR registryRoot, LPMONITOR table);
}

BOOL WINAPI DllEntryPoint(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        // Made on process attach so that the lock exists before a slot needs it; a later
        // EnsureLibraryLock then does nothing.
        langmon::CreateLibraryLock();
        // Thread attach and detach need no work here, so those calls are turned off.
        DisableThreadLibraryCalls(static_cast<HMODULE>(module));
    }
    return TRUE;
}

BOOL WINAPI InitializeMonitorEx(LPWSTR registryRoot, LPMONITOR table) {
    return langmon::InitializeMonitor(registryRoot, table);
}

PLATFORM_DLL_ENTRY(DllEntryPoint)
