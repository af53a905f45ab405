// Per-thread last-error value.
#pragma once

#include "win/types.h"

extern "C" {
DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD code);
}
