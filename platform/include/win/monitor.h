// Print monitors: the function table that a port monitor and a language
// monitor fill and the spooler calls, in the thirteen-slot layout without
// AddPortEx, and the document record the ports' StartDocPort receives.
//
// The spooler service loads a language monitor from the system directory
// when a queue's driver names one, calls its InitializeMonitorEx with the
// monitor's registry key, opens each port once through its OpenPortEx (port
// name, printer name, the out handle and the port monitor's own table) and
// starts each document with its StartDocPort at level 2. Port and printer
// names are UTF-16, or on Windows 9x (reported version 4.10 or 4.90) 8-bit
// text in the system code page behind the same pointer type, as the port
// monitor's OpenPort and StartDocPort take them too; the document record's
// texts are UTF-16 on both.
#pragma once

#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};
using LPCOMMTIMEOUTS = COMMTIMEOUTS*;

struct DOC_INFO_2W {
    LPWSTR pDocName;
    LPWSTR pOutputFile;
    LPWSTR pDatatype;
    DWORD dwMode;
    DWORD JobId;
};
struct DOC_INFO_2A {
    LPSTR pDocName;
    LPSTR pOutputFile;
    LPSTR pDatatype;
    DWORD dwMode;
    DWORD JobId;
};

struct MONITOR {
    BOOL(WINAPI* pfnEnumPorts)(LPWSTR name, DWORD level, LPBYTE ports, DWORD size, LPDWORD needed, LPDWORD returned);
    BOOL(WINAPI* pfnOpenPort)(LPWSTR name, PHANDLE port);
    BOOL(WINAPI* pfnOpenPortEx)(LPWSTR portName, LPWSTR printerName, PHANDLE port, MONITOR* portMonitor);
    BOOL(WINAPI* pfnStartDocPort)(HANDLE port, LPWSTR printerName, DWORD jobId, DWORD level, LPBYTE docInfo);
    // May take fewer bytes than offered; TRUE with 0 taken means "again later".
    BOOL(WINAPI* pfnWritePort)(HANDLE port, LPBYTE buffer, DWORD count, LPDWORD written);
    // Waits a bounded time and may give 0 bytes.
    BOOL(WINAPI* pfnReadPort)(HANDLE port, LPBYTE buffer, DWORD count, LPDWORD read);
    BOOL(WINAPI* pfnEndDocPort)(HANDLE port);
    BOOL(WINAPI* pfnClosePort)(HANDLE port);
    BOOL(WINAPI* pfnAddPort)(LPWSTR name, HWND window, LPWSTR monitorName);
    BOOL(WINAPI* pfnConfigurePort)(LPWSTR name, HWND window, LPWSTR portName);
    BOOL(WINAPI* pfnDeletePort)(LPWSTR name, HWND window, LPWSTR portName);
    // The port monitor's answer is the device endpoint's control request:
    // controlId is the control code, the buffers its input and output.
    BOOL(WINAPI* pfnGetPrinterDataFromPort)(HANDLE port, DWORD controlId, LPWSTR valueName, LPWSTR inBuffer,
                                            DWORD inSize, LPWSTR outBuffer, DWORD outSize, LPDWORD returned);
    BOOL(WINAPI* pfnSetPortTimeOuts)(HANDLE port, LPCOMMTIMEOUTS timeouts, DWORD reserved);
};
using LPMONITOR = MONITOR*;

// The export a monitor library offers: fills the table; FALSE (and the
// library is not used) on failure.
using InitializeMonitorExFunction = BOOL(WINAPI*)(LPWSTR registryRoot, LPMONITOR table);

#define ERROR_BUSY 170L
#define ERROR_INVALID_PRINT_MONITOR 3007L

PLAT_API_END
