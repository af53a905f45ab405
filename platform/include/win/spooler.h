// Printers, printer drivers, forms and raw printer output.
//
// Printers, drivers and forms are kept in the root, so every process of the root sees
// the same tables. A printer's port names where WritePrinter data goes:
// "USB00<N+1>" is the device endpoint usbprint<N>, "NUL:" takes everything and
// keeps nothing, "LPT<N>" the endpoint
// lpt<N>, and a port that is a file path ("c:\out.prn") is a file that the
// first write of each open printer handle starts afresh.
#pragma once

#include <string_view>

#include "win/gdi.h"
#include "win/types.h"

struct PRINTER_DEFAULTSW {
    LPWSTR pDatatype;
    DEVMODEW* pDevMode;
    DWORD DesiredAccess;
};
struct PRINTER_DEFAULTSA {
    LPSTR pDatatype;
    void* pDevMode;
    DWORD DesiredAccess;
};

struct PRINTER_INFO_2W {
    LPWSTR pServerName;
    LPWSTR pPrinterName;
    LPWSTR pShareName;
    LPWSTR pPortName;
    LPWSTR pDriverName;
    LPWSTR pComment;
    LPWSTR pLocation;
    DEVMODEW* pDevMode;
    LPWSTR pSepFile;
    LPWSTR pPrintProcessor;
    LPWSTR pDatatype;
    LPWSTR pParameters;
    PVOID pSecurityDescriptor;
    DWORD Attributes;
    DWORD Priority;
    DWORD DefaultPriority;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD Status;
    DWORD cJobs;
    DWORD AveragePPM;
};

// The narrow form: texts in the system code page.
struct PRINTER_INFO_2A {
    LPSTR pServerName;
    LPSTR pPrinterName;
    LPSTR pShareName;
    LPSTR pPortName;
    LPSTR pDriverName;
    LPSTR pComment;
    LPSTR pLocation;
    void* pDevMode;
    LPSTR pSepFile;
    LPSTR pPrintProcessor;
    LPSTR pDatatype;
    LPSTR pParameters;
    PVOID pSecurityDescriptor;
    DWORD Attributes;
    DWORD Priority;
    DWORD DefaultPriority;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD Status;
    DWORD cJobs;
    DWORD AveragePPM;
};

struct DRIVER_INFO_1A {
    LPSTR pName;
};
struct DRIVER_INFO_2A {
    DWORD cVersion;
    LPSTR pName;
    LPSTR pEnvironment;  // null or empty: this system's environment
    LPSTR pDriverPath;
    LPSTR pDataFile;
    LPSTR pConfigFile;
};

struct DRIVER_INFO_2W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
};

struct DOC_INFO_1W {
    LPWSTR pDocName;
    LPWSTR pOutputFile;
    LPWSTR pDatatype;
};

#define JOB_CONTROL_CANCEL 3u
#ifndef ERROR_INVALID_PRINTER_STATE
#define ERROR_INVALID_PRINTER_STATE 1906L
#endif

struct FORM_INFO_1W {
    DWORD Flags;
    LPWSTR pName;
    SIZEL Size;           // micrometres
    RECTL ImageableArea;  // micrometres
};

#define FORM_USER 0x00000000u
#define FORM_BUILTIN 0x00000001u
#define FORM_PRINTER 0x00000002u

#define PRINTER_ACCESS_USE 0x00000008u
#define PRINTER_ACCESS_ADMINISTER 0x00000004u
#define PRINTER_ALL_ACCESS 0x000F000Cu

#define PRINTER_ENUM_DEFAULT 0x00000001u
#define PRINTER_ENUM_LOCAL 0x00000002u
#define PRINTER_ENUM_CONNECTIONS 0x00000004u
#define PRINTER_ENUM_NAME 0x00000008u
#define PRINTER_ENUM_NETWORK 0x00000040u
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040u

#define ERROR_UNKNOWN_PRINTER_DRIVER 1797L
#define ERROR_INVALID_ENVIRONMENT 1805L
#define ERROR_PRINTER_DRIVER_ALREADY_INSTALLED 1795L
#define ERROR_PRINTER_DRIVER_IN_USE 3001L
#define ERROR_INVALID_PRINTER_NAME 1801L
#define ERROR_PRINTER_ALREADY_EXISTS 1802L
#define ERROR_INVALID_LEVEL 124L
#define ERROR_INVALID_FORM_NAME 1902L
#define ERROR_FILE_EXISTS_FORM 80L

extern "C" {
// Adds a local printer (level 2: name, port and driver are used). Returns an
// open handle, or null (ERROR_PRINTER_ALREADY_EXISTS, ERROR_INVALID_PARAMETER).
HANDLE WINAPI AddPrinterW(LPWSTR serverName, DWORD level, LPBYTE printer);
BOOL WINAPI DeletePrinter(HANDLE printer);
BOOL WINAPI OpenPrinterW(LPWSTR printerName, HANDLE* printer, PRINTER_DEFAULTSW* defaults);
BOOL WINAPI OpenPrinterA(LPSTR printerName, HANDLE* printer, PRINTER_DEFAULTSA* defaults);
BOOL WINAPI ClosePrinter(HANDLE printer);
// Sends raw data to the printer's port; written = bytes taken.
BOOL WINAPI WritePrinter(HANDLE printer, LPVOID buffer, DWORD count, LPDWORD written);
// A document on the printer handle (level 1): its id, unique in the root, or
// 0. Data written until EndDocPrinter goes to the port at that end;
// AbortPrinter drops it.
DWORD WINAPI StartDocPrinterW(HANDLE printer, DWORD level, LPBYTE docInfo);
BOOL WINAPI EndDocPrinter(HANDLE printer);
BOOL WINAPI AbortPrinter(HANDLE printer);
// JOB_CONTROL_CANCEL (level 0) of a job by its id, from any process of the
// root; the job's owner sees it through plat::JobCancelled.
BOOL WINAPI SetJobW(HANDLE printer, DWORD jobId, DWORD level, LPBYTE job, DWORD command);
// The printer's driver (level 2), texts behind the record; with a buffer too
// small: FALSE, ERROR_INSUFFICIENT_BUFFER and *needed set.
BOOL WINAPI GetPrinterDriverW(HANDLE printer, LPWSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                              LPDWORD needed);
// Forms of the printer (level 1). With a buffer too small for all of them:
// FALSE, ERROR_INSUFFICIENT_BUFFER and *needed set.
BOOL WINAPI EnumFormsW(HANDLE printer, DWORD level, LPBYTE forms, DWORD size, LPDWORD needed, LPDWORD returned);
// Adds a form (level 1); FALSE with ERROR_FILE_EXISTS when the name is taken.
BOOL WINAPI AddFormW(HANDLE printer, DWORD level, LPBYTE form);
BOOL WINAPI DeleteFormW(HANDLE printer, LPWSTR formName);

// The local printers (flags must include PRINTER_ENUM_LOCAL; a name must be
// null), level 2, in the order they were added. Records first, their texts
// behind them in the same buffer. With a buffer too small for all of them:
// FALSE, ERROR_INSUFFICIENT_BUFFER and *needed set; no printers: TRUE with
// *needed and *returned 0.
BOOL WINAPI EnumPrintersA(DWORD flags, LPSTR name, DWORD level, LPBYTE printers, DWORD size, LPDWORD needed,
                          LPDWORD returned);

// Printer drivers of the local machine (a server name must be null). A null
// or empty environment is this system's: "Windows NT x86" on the NT family,
// "Windows 4.0" on Windows 9x. Names match without regard to case.
// Adds a driver (level 2); FALSE with ERROR_PRINTER_DRIVER_ALREADY_INSTALLED
// when the name is taken in that environment. The files are not checked.
BOOL WINAPI AddPrinterDriverA(LPSTR serverName, DWORD level, LPBYTE driverInfo);
// The drivers of an environment, level 1 (names), with the buffer rules of
// EnumPrintersA.
BOOL WINAPI EnumPrinterDriversA(LPSTR serverName, LPSTR environment, DWORD level, LPBYTE drivers, DWORD size,
                                LPDWORD needed, LPDWORD returned);
// Removes the driver from the list (its files stay). FALSE with
// ERROR_UNKNOWN_PRINTER_DRIVER when it is not installed, and with
// ERROR_PRINTER_DRIVER_IN_USE while a printer still uses it.
BOOL WINAPI DeletePrinterDriverA(LPSTR serverName, LPSTR environment, LPSTR driverName);
}

namespace plat {
// True once the job was cancelled (SetJobW) until its document ends.
bool JobCancelled(DWORD jobId);
}  // namespace plat

namespace plat::test {

// Makes the next `count` WritePrinter calls take only `accept` bytes (0: fail
// with ERROR_WRITE_FAULT), for the writers' short-write paths.
void ShortPrinterWrites(DWORD accept, int count);
// Makes the next EnumFormsW calls fail with ERROR_INVALID_HANDLE.
void FailEnumForms(int count);
// Makes OpenPrinterA/W of this printer fail with ERROR_ACCESS_DENIED, as for
// a user without the right to it (empty: none refused).
void RefusePrinterOpen(std::string_view printerName);
// Makes the next `count` DeletePrinter calls fail with ERROR_ACCESS_DENIED.
void FailDeletePrinter(int count);

}  // namespace plat::test
