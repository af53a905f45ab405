// Globally unique identifiers as the device-setup and HID calls pass them.
#pragma once

#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
using LPGUID = GUID*;
using LPCGUID = const GUID*;

inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}

static_assert(sizeof(GUID) == 16);

PLAT_API_END
