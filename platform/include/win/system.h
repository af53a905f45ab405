// System information: reported version, tick count, sleep, local time,
// locale country and memory status.
//
// Root settings read here (platform.conf, seen by every process of the root):
//   version        "major.minor" or "major.minor.build" reported by GetVersionEx
//                  (default "5.1", build 2600). 4.10 and 4.90 report the
//                  Windows 9x platform (VER_PLATFORM_WIN32_WINDOWS); every
//                  other version the NT platform.
//   country        LOCALE_ICOUNTRY of the user and system locale (default
//                  "886"). A value that is not a decimal number makes the
//                  query fail, as when the country cannot be read.
//   memory.total   total physical memory in bytes reported by GlobalMemoryStatus
//   memory.avail   available physical memory in bytes (default: from /proc/meminfo)
#pragma once

#include <string_view>

#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

#define VER_PLATFORM_WIN32s 0u
#define VER_PLATFORM_WIN32_WINDOWS 1u
#define VER_PLATFORM_WIN32_NT 2u
#define VER_NT_WORKSTATION 1u

using LCID = DWORD;
using LCTYPE = DWORD;

#define LOCALE_NEUTRAL 0x0000u
#define LOCALE_USER_DEFAULT 0x0400u
#define LOCALE_SYSTEM_DEFAULT 0x0800u
#define LOCALE_NOUSEROVERRIDE 0x80000000u
#define LOCALE_ICOUNTRY 0x00000005u

#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004L
#endif

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};
struct OSVERSIONINFOEXA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};
struct OSVERSIONINFOEXW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};
using LPOSVERSIONINFOA = OSVERSIONINFOA*;
using LPOSVERSIONINFOW = OSVERSIONINFOW*;

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;  // 0 = Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;

// The 32-bit form: every amount is a DWORD, so more than 4 GiB reads as 0xFFFFFFFF.
struct MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;  // per cent in use
    DWORD dwTotalPhys;
    DWORD dwAvailPhys;
    DWORD dwTotalPageFile;
    DWORD dwAvailPageFile;
    DWORD dwTotalVirtual;
    DWORD dwAvailVirtual;
};
using LPMEMORYSTATUS = MEMORYSTATUS*;

static_assert(sizeof(OSVERSIONINFOA) == 148 && sizeof(OSVERSIONINFOEXA) == 156);
static_assert(sizeof(OSVERSIONINFOW) == 276 && sizeof(OSVERSIONINFOEXW) == 284);
static_assert(sizeof(SYSTEMTIME) == 16 && sizeof(MEMORYSTATUS) == 32);

extern "C" {
// Fill the plain or the EX record, chosen by dwOSVersionInfoSize; any other
// size fails with ERROR_INSUFFICIENT_BUFFER.
BOOL WINAPI GetVersionExA(OSVERSIONINFOA* info);
BOOL WINAPI GetVersionExW(OSVERSIONINFOW* info);
// Milliseconds since an arbitrary start; wraps after 49.7 days.
DWORD WINAPI GetTickCount();
void WINAPI Sleep(DWORD milliseconds);
// The root setting "clock.local" = "YYYY-MM-DD hh:mm:ss" fixes the local
// time at that value; with a "+" after it the clock starts there at the
// first call in the process and runs on with the real time.
void WINAPI GetLocalTime(LPSYSTEMTIME time);
// With size 0 returns the characters needed including the NUL; a buffer that
// is too small fails with ERROR_INSUFFICIENT_BUFFER. Only LOCALE_ICOUNTRY of
// the default locales is known.
int WINAPI GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int size);
void WINAPI GlobalMemoryStatus(LPMEMORYSTATUS status);
}

namespace plat {

struct SystemVersion {
    DWORD major = 5;
    DWORD minor = 1;
    DWORD build = 2600;
    DWORD platformId = VER_PLATFORM_WIN32_NT;
};

// The version this process reports: the in-process override, else the root
// setting "version", else NT 5.1.
SystemVersion ReportedVersion();

}  // namespace plat

PLAT_API_END
