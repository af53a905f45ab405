// Load and unload of the library in a process.
#include "driver_state.h"
#include "win/module.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

// A failed attach (no process lock) makes the load fail.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) return rt552c::AttachLibrary() ? TRUE : FALSE;
    if (reason == DLL_PROCESS_DETACH) rt552c::DetachLibrary(reserved != nullptr);
    return TRUE;
}

PLATFORM_DLL_ENTRY(DllMain)
