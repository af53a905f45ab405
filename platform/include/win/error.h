// Per-thread last-error value.
#pragma once

#include "win/types.h"
#include "win/export.h"

// Exports, with C linkage, the calling thread's error code getter and setter.
PLAT_API_BEGIN

extern "C" {
DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD code);
}

PLAT_API_END
