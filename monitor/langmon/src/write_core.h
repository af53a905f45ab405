// The inside of WritePort and EndDocPort.
#pragma once

#include "monitor_records.h"

namespace langmon {

// Answers 0 (the slot returns FALSE), 1 or 2 (TRUE; 2: nothing was written
// and the call is to be repeated). Every port's data is passed on whole to
// the port monitor: a failure sets port flag bit 8 and answers 0, a success
// clears it and answers 1 with the port monitor's count.
int WriteCore(PORT_RECORD* port, LPBYTE buffer, DWORD count, LPDWORD written);

// The end of every job: closes and (unless [File Event] KeepTempFile is set)
// deletes the temp file, resets the job's keys of the exchange file, leaves
// query mode and asks the status monitor to close. Always succeeds.
void EndCore(PORT_RECORD* port);

}  // namespace langmon
