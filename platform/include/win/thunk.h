// The 32-bit side of a flat thunk between a 16-bit and a 32-bit library.
//
// No 16-bit code runs on this system, so no thunk is ever crossed. The
// connection call stands in for the real one: it succeeds only when the
// 16-bit partner library is installed in the system directory, so a library
// whose entry connects its thunk loads or refuses to load as it would where
// the partner is missing.
#pragma once

#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

// The thunk data block a library exports for its 32-bit side. The stand-in
// keeps whether the thunk is connected.
struct THUNK_DATA32 {
    DWORD connected;  // 1 after a successful connection at process attach, 0 after detach
    DWORD reserved[3];
};

extern "C" {
// Connects (DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH) or
// disconnects (DLL_PROCESS_DETACH) the thunk whose 32-bit data block is
// thunkData; reason is the notification of the calling library's entry.
// Connecting succeeds when the file library16 (a bare file name, such as
// "PARTNER.DLL") is in the system directory, found without regard to case;
// otherwise it fails with ERROR_FILE_NOT_FOUND. Disconnecting always
// succeeds. Null arguments fail with ERROR_INVALID_PARAMETER. thunkData16Name
// and library32 name the other blocks of the thunk and are not checked.
BOOL WINAPI ThunkConnect32(THUNK_DATA32* thunkData, LPCSTR thunkData16Name, LPCSTR library16, LPCSTR library32,
                           HINSTANCE instance, DWORD reason);
}

PLAT_API_END
