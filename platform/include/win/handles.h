// Kernel object handles shared by files, devices, mutexes, events and threads.
#pragma once

#include "win/types.h"

extern "C" {
BOOL WINAPI CloseHandle(HANDLE handle);
}
