// Printers, printer drivers, forms, jobs and raw printer output.
//
// The spooler service spoolsv of the root keeps the tables (printers,
// drivers, monitors, forms) and the jobs; every call here asks it over its
// socket, and the first call that finds none starts it. A printer's port
// names where its jobs go: "USB00<N+1>" is the device endpoint usbprint<N>,
// "LPT<N>" the endpoint lpt<N>, a port that is a file path ("c:\out.prn") a
// file that each job starts afresh, "FILE:" a new file per job in the
// temporary folder and "NUL:" nowhere. WritePrinter without a document
// starts one (RAW) that ClosePrinter ends.
#pragma once

#include <string_view>

#include "win/devmode.h"
#include "win/system.h"
#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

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

struct PRINTER_INFO_5W {
    LPWSTR pPrinterName;
    LPWSTR pPortName;
    DWORD Attributes;
    DWORD DeviceNotSelectedTimeout;
    DWORD TransmissionRetryTimeout;
};
struct PRINTER_INFO_5A {
    LPSTR pPrinterName;
    LPSTR pPortName;
    DWORD Attributes;
    DWORD DeviceNotSelectedTimeout;
    DWORD TransmissionRetryTimeout;
};

struct DOC_INFO_1W {
    LPWSTR pDocName;
    LPWSTR pOutputFile;
    LPWSTR pDatatype;
};
struct DOC_INFO_1A {
    LPSTR pDocName;
    LPSTR pOutputFile;
    LPSTR pDatatype;
};

struct JOB_INFO_1W {
    DWORD JobId;
    LPWSTR pPrinterName;
    LPWSTR pMachineName;
    LPWSTR pUserName;
    LPWSTR pDocument;
    LPWSTR pDatatype;
    LPWSTR pStatus;
    DWORD Status;
    DWORD Priority;
    DWORD Position;
    DWORD TotalPages;
    DWORD PagesPrinted;
    SYSTEMTIME Submitted;
};
struct JOB_INFO_1A {
    DWORD JobId;
    LPSTR pPrinterName;
    LPSTR pMachineName;
    LPSTR pUserName;
    LPSTR pDocument;
    LPSTR pDatatype;
    LPSTR pStatus;
    DWORD Status;
    DWORD Priority;
    DWORD Position;
    DWORD TotalPages;
    DWORD PagesPrinted;
    SYSTEMTIME Submitted;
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
struct DRIVER_INFO_3A {
    DWORD cVersion;
    LPSTR pName;
    LPSTR pEnvironment;
    LPSTR pDriverPath;
    LPSTR pDataFile;
    LPSTR pConfigFile;
    LPSTR pHelpFile;
    LPSTR pDependentFiles;  // names each ended by a NUL, the list by a second NUL
    LPSTR pMonitorName;
    LPSTR pDefaultDataType;
};
struct DRIVER_INFO_3W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
    LPWSTR pHelpFile;
    LPWSTR pDependentFiles;
    LPWSTR pMonitorName;
    LPWSTR pDefaultDataType;
};

struct MONITOR_INFO_2W {
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDLLName;  // a bare file name in the system directory
};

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
#define PRINTER_ATTRIBUTE_QUEUED 0x00000001u
// Print directly to the printer: no spool file, WritePrinter writes through the port.
#define PRINTER_ATTRIBUTE_DIRECT 0x00000002u
#define PRINTER_ATTRIBUTE_DEFAULT 0x00000004u
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040u
#define PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST 0x00000200u
#define PRINTER_ATTRIBUTE_WORK_OFFLINE 0x00000400u
#define PRINTER_ATTRIBUTE_ENABLE_BIDI 0x00000800u

#define PRINTER_CONTROL_PAUSE 1u
#define PRINTER_CONTROL_RESUME 2u
#define PRINTER_CONTROL_PURGE 3u
#define PRINTER_CONTROL_SET_STATUS 4u

#define PRINTER_STATUS_PAUSED 0x00000001u
#define PRINTER_STATUS_ERROR 0x00000002u
#define PRINTER_STATUS_PAPER_JAM 0x00000008u
#define PRINTER_STATUS_PAPER_OUT 0x00000010u
#define PRINTER_STATUS_PAPER_PROBLEM 0x00000040u
#define PRINTER_STATUS_OFFLINE 0x00000080u
#define PRINTER_STATUS_BUSY 0x00000200u
#define PRINTER_STATUS_PRINTING 0x00000400u
#define PRINTER_STATUS_WARMING_UP 0x00010000u
#define PRINTER_STATUS_TONER_LOW 0x00020000u
#define PRINTER_STATUS_USER_INTERVENTION 0x00100000u
#define PRINTER_STATUS_DOOR_OPEN 0x00400000u

#define JOB_CONTROL_PAUSE 1u
#define JOB_CONTROL_RESUME 2u
#define JOB_CONTROL_CANCEL 3u
#define JOB_CONTROL_RESTART 4u
#define JOB_CONTROL_DELETE 5u
#define JOB_CONTROL_SENT_TO_PRINTER 6u
#define JOB_CONTROL_LAST_PAGE_EJECTED 7u

#define JOB_STATUS_PAUSED 0x00000001u
#define JOB_STATUS_ERROR 0x00000002u
#define JOB_STATUS_DELETING 0x00000004u
#define JOB_STATUS_SPOOLING 0x00000008u
#define JOB_STATUS_PRINTING 0x00000010u
#define JOB_STATUS_RESTART 0x00000800u

#define ERROR_UNKNOWN_PRINTER_DRIVER 1797L
#define ERROR_INVALID_ENVIRONMENT 1805L
#define ERROR_PRINTER_DRIVER_ALREADY_INSTALLED 1795L
#define ERROR_PRINTER_DRIVER_IN_USE 3001L
#define ERROR_INVALID_PRINTER_NAME 1801L
#define ERROR_PRINTER_ALREADY_EXISTS 1802L
#define ERROR_INVALID_LEVEL 124L
#define ERROR_INVALID_FORM_NAME 1902L
#define ERROR_FILE_EXISTS_FORM 80L
#define ERROR_PRINT_CANCELLED 63L
#define ERROR_INVALID_DATATYPE 1804L
#define ERROR_INVALID_PRINTER_COMMAND 1803L
#define ERROR_SPL_NO_STARTDOC 3003L
#define RPC_S_SERVER_UNAVAILABLE 1722L
#define ERROR_INVALID_PRINTER_STATE 1906L
#define ERROR_PRINT_MONITOR_ALREADY_INSTALLED 3006L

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
// Forms of the printer (level 1). With a buffer too small for all of them:
// FALSE, ERROR_INSUFFICIENT_BUFFER and *needed set.
BOOL WINAPI EnumFormsW(HANDLE printer, DWORD level, LPBYTE forms, DWORD size, LPDWORD needed, LPDWORD returned);
// Adds a form (level 1); FALSE with ERROR_FILE_EXISTS when the name is taken.
BOOL WINAPI AddFormW(HANDLE printer, DWORD level, LPBYTE form);
BOOL WINAPI DeleteFormW(HANDLE printer, LPWSTR formName);
// Changes an added form (level 1); FALSE with ERROR_INVALID_FORM_NAME for a
// name that is no added form.
BOOL WINAPI SetFormW(HANDLE printer, LPWSTR formName, DWORD level, LPBYTE form);

// Adds a printer with the attributes and settings record (pDevMode, dmSize +
// dmDriverExtra bytes) of its level-2 record.
HANDLE WINAPI AddPrinterA(LPSTR serverName, DWORD level, LPBYTE printer);
// Levels 2 and 5; the buffer rules of EnumPrintersA.
BOOL WINAPI GetPrinterA(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed);
BOOL WINAPI GetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed);
BOOL WINAPI EnumPrintersW(DWORD flags, LPWSTR name, DWORD level, LPBYTE printers, DWORD size, LPDWORD needed,
                          LPDWORD returned);
// Level 0: PRINTER_CONTROL_PAUSE, _RESUME, _PURGE and _SET_STATUS (info
// points at the status word; 0 clears it; level 2 reports it).
// Level 2: the record's settings record becomes the printer's default,
// whatever the command. Needs a handle opened for administration.
BOOL WINAPI SetPrinterA(HANDLE printer, DWORD level, LPBYTE info, DWORD command);
BOOL WINAPI SetPrinterW(HANDLE printer, DWORD level, LPBYTE info, DWORD command);

// Level 1 (DOC_INFO_1) and 2 (DOC_INFO_2); datatype RAW or none, else
// ERROR_INVALID_DATATYPE. Returns the job id, 0 on failure.
DWORD WINAPI StartDocPrinterA(HANDLE printer, DWORD level, LPBYTE docInfo);
DWORD WINAPI StartDocPrinterW(HANDLE printer, DWORD level, LPBYTE docInfo);
BOOL WINAPI StartPagePrinter(HANDLE printer);
BOOL WINAPI EndPagePrinter(HANDLE printer);
BOOL WINAPI EndDocPrinter(HANDLE printer);
// Cancels the handle's document.
BOOL WINAPI AbortPrinter(HANDLE printer);

// The printer's jobs, level 1, from the firstJob-th (0-based), at most count.
BOOL WINAPI EnumJobsA(HANDLE printer, DWORD firstJob, DWORD count, DWORD level, LPBYTE jobs, DWORD size,
                      LPDWORD needed, LPDWORD returned);
BOOL WINAPI EnumJobsW(HANDLE printer, DWORD firstJob, DWORD count, DWORD level, LPBYTE jobs, DWORD size,
                      LPDWORD needed, LPDWORD returned);
BOOL WINAPI GetJobA(HANDLE printer, DWORD jobId, DWORD level, LPBYTE job, DWORD size, LPDWORD needed);
BOOL WINAPI GetJobW(HANDLE printer, DWORD jobId, DWORD level, LPBYTE job, DWORD size, LPDWORD needed);
// Level 0 with a JOB_CONTROL_* command (pause, resume, cancel, restart,
// delete, last page ejected), from any process.
BOOL WINAPI SetJobA(HANDLE printer, DWORD jobId, DWORD level, LPBYTE job, DWORD command);
BOOL WINAPI SetJobW(HANDLE printer, DWORD jobId, DWORD level, LPBYTE job, DWORD command);

// The local printers (flags must include PRINTER_ENUM_LOCAL; a name must be
// null), level 2, in the order they were added. PRINTER_ENUM_DEFAULT without
// PRINTER_ENUM_LOCAL gives the default printer alone (the older systems'
// way, level 5): the printer that win.ini [windows] device names before its
// first comma, or none. Records first, their texts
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
// Levels 2 and 3 (with the language monitor, default datatype and dependent files).
BOOL WINAPI AddPrinterDriverW(LPWSTR serverName, DWORD level, LPBYTE driverInfo);
// The driver of the printer, levels 2 and 3, in this system's environment
// (or the one named).
BOOL WINAPI GetPrinterDriverW(HANDLE printer, LPWSTR environment, DWORD level, LPBYTE driverInfo, DWORD size,
                              LPDWORD needed);
// Adds a print monitor (level 2); its library must be a bare file name.
BOOL WINAPI AddMonitorW(LPWSTR serverName, DWORD level, LPBYTE monitorInfo);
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

// True once the job of the handle's open document was cancelled, from any
// process; read from memory shared with the service, without asking it, so a
// driver may ask on every drawing call.
bool PrinterJobCancelled(HANDLE printer);

}  // namespace plat

PLAT_API_END
