// The library's state in one process: the scanner object, the process lock,
// the pending lock code and the scan-started flag. Every call is thread-safe.
#pragma once

#include <memory>

#include "win/types.h"

namespace rt552c {

class ModelScanner;

// Load and unload of the library in this process. Attach maps the shared
// section, counts the process in and makes the process lock; it fails (with
// the pending code 2023) when the lock cannot be made. When the process is
// ending, detach only counts the process out: the platform's own objects may
// be gone by then.
bool AttachLibrary();
void DetachLibrary(bool processEnding);

// The process lock around one export. Entering fails without a lock object.
bool EnterProcessLock();
bool LeaveProcessLock();

// A failure that the next status read reports before the error record:
// 2000 lock time-out, 2023 lock failure, 151 bad background-strip buffer.
void SetPendingCode(DWORD code);
// The pending code, cleared by the read (0: none).
DWORD TakePendingCode();

// Set by the first StartScan of the process and kept from then on.
void MarkScanStarted();
bool ScanStarted();

// The scanner object (null before InitializeDriver and after TerminateDriver).
// Callers hold the returned pointer for the length of one call, so that a
// TerminateDriver on another thread cannot pull the object from under them.
std::shared_ptr<ModelScanner> CurrentScanner();
void SetCurrentScanner(std::shared_ptr<ModelScanner> scanner);
std::shared_ptr<ModelScanner> TakeCurrentScanner();

}  // namespace rt552c
