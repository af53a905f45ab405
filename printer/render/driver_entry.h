// Driver entry: the query and enable calls of the engine and the driver's
// function table.
#pragma once

#include "win/gdi.h"

namespace render {

BOOL QueryDriverInfo(DWORD query, PVOID buffer, DWORD size, PDWORD needed);
BOOL EnableDriver(ULONG engineVersion, ULONG size, DRVENABLEDATA* data);
void DisableDriver();

inline constexpr ULONG kDriverFunctionCount = 31;

}  // namespace render
