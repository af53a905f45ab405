// The inside of WritePort and EndDocPort.
#pragma once

#include "monitor_records.h"

namespace langmon {

// The write core: answers 0 (the slot returns FALSE), 1 or 2 (TRUE; 2:
// nothing was written and the call is to be repeated). In order: a running
// pause; a pass-through port (the whole buffer to the port monitor); the
// query job once done; the start gate (the status decides when the first
// byte goes; a port that cannot be read is probed, and a dead one held as
// after a failed write); the device's stop; passing with packet tracking up to each
// page boundary, where the rest of the job is held; holding, with the
// status polled at most every 500 ms, Continue, the continue packet, the
// connection probe and the dead port.
int WriteCore(PORT_RECORD* port, LPBYTE buffer, DWORD count, LPDWORD written);

// Every port's data passed on whole to the port monitor: a failure sets
// port flag bit 8 and answers 0, a success clears it and answers 1 with the
// port monitor's count (the write core's step for a pass-through port).
int PassThroughWrite(PORT_RECORD* port, LPBYTE buffer, DWORD count, LPDWORD written);

// At the manual-duplex pause packet: closes the status monitor (waiting up
// to 2 s), holds the job in state 125 until Continue, and shows the state.
void ManualDuplexPause();

// The end of every job: the cancel sequence when the job was cut short
// after its job-start packet, then closes and (unless [File Event]
// KeepTempFile is set) deletes the temp file, resets the job's keys of the
// exchange file, leaves query mode and asks the status monitor to close.
// Always succeeds.
void EndCore(PORT_RECORD* port);

}  // namespace langmon
