// Driver information (INF) files: installing a vendor's INF into the
// Windows INF folder, as a device installation does.
#pragma once

#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

// Source media types.
#define SPOST_NONE 0u
#define SPOST_PATH 1u
#define SPOST_URL 2u

// Copy styles.
#define SP_COPY_NOOVERWRITE 0x00000008u

// Setup errors (customer bit and error severity set, as the setup calls report them).
#define ERROR_WRONG_INF_STYLE static_cast<LONG>(0xE0000100u)
#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004L
#endif

extern "C" {
// Copies the INF file `sourceInf` into "<Windows directory>\inf" as
// oem<N>.inf, N the lowest number not in use. When an oem*.inf file there
// already has the same content, nothing is copied and that file is the
// result (with SP_COPY_NOOVERWRITE the call then fails with
// ERROR_FILE_EXISTS). The source must be an INF file: a [Version] section
// whose Signature is "$Windows NT$", "$Chicago$" or "$Windows 95$"
// (ERROR_WRONG_INF_STYLE otherwise; ERROR_FILE_NOT_FOUND when it cannot be
// read). The media location and type are accepted and not kept. When
// destination is given it receives the full Windows path of the file
// ("C:\WINDOWS\inf\oem0.inf"); a buffer too small fails with
// ERROR_INSUFFICIENT_BUFFER before anything is copied. requiredSize gets the
// size of that path with its NUL, component a pointer to its file name.
// Several processes may install at once: each gets a number of its own.
BOOL WINAPI SetupCopyOEMInfA(LPCSTR sourceInf, LPCSTR mediaLocation, DWORD mediaType, DWORD copyStyle,
                             LPSTR destination, DWORD destinationSize, LPDWORD requiredSize, LPSTR* component);
}

PLAT_API_END
