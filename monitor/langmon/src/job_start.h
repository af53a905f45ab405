// The job start that StartDocPort runs once the port monitor accepted the
// document: the job state's starting values, the family and paths, the
// port kind, the status-query handshake, the job in the exchange file and
// the state table. It never fails.
#pragma once

#include "job_state.h"
#include "monitor_records.h"

namespace langmon {

// True on the NT family: every reported version but 4.10 and 4.90.
bool NtFamily();

// The kind of the port by its record's name: "LPT" or "USB" in any case as
// its first three characters, else pass-through. A name whose second byte
// is not zero is the 8-bit name of Windows 9x, else UTF-16.
PortKind PortKindOf(LPCWSTR portName);

// `printerName` is UTF-16, or the 8-bit name on Windows 9x.
void RunJobStart(PORT_RECORD* port, LPCWSTR printerName, DWORD jobId, DWORD level, const DOC_INFO_2W* docInfo);

// How long the job start waits for its PrinterName write to read back.
inline constexpr DWORD kPrinterNameReadBackMs = 2000;

}  // namespace langmon
