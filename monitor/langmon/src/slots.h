// The monitor function table this library hands to the spooler: slots 3-8
// (OpenPortEx, StartDocPort, WritePort, ReadPort, EndDocPort, ClosePort)
// and 12 (GetPrinterDataFromPort) are its own, every other slot is null.
#pragma once

#include "win/monitor.h"

namespace langmon {

// InitializeMonitorEx: FALSE with ERROR_INVALID_PARAMETER for a null or
// empty registry root (or a null table).
BOOL InitializeMonitor(LPWSTR registryRoot, LPMONITOR table);

}  // namespace langmon
