// Kernel object handles shared by files, devices, mutexes, events and threads.
#pragma once

#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

extern "C" {
BOOL WINAPI CloseHandle(HANDLE handle);
}

PLAT_API_END
