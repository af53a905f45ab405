// Test knobs of win/spooler.h: used only by tests, fuzz targets, benchmarks and
// the demonstration tools, never by the system's own code.
#pragma once

#include "win/spooler.h"
#include "win/export.h"

PLAT_API_BEGIN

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
// Waits (at most ms) until the port took every byte written so far through
// the handle's open document; true then.
bool WaitForPrinterCaughtUp(HANDLE printer, DWORD ms);
// Waits (at most ms) until the service has no job left; true when idle.
bool WaitForIdleSpooler(DWORD ms);
// Ends the root's spooler service, if one runs.
void StopSpooler();

}  // namespace plat::test

PLAT_API_END
