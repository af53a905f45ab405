// The shape of every export: take the process lock, call one operation of
// the scanner object, release the lock and hand the result back (1 or 0 for
// a truth value, a 32-bit value passed through otherwise).
#pragma once

#include <type_traits>

#include "driver_state.h"
#include "model_scanner.h"

namespace rt552c {

template <class Result>
DWORD ExportResult(Result result) {
    if constexpr (std::is_same_v<Result, bool>) return result ? 1u : 0u;
    else return static_cast<DWORD>(result);
}

// Under the lock. Without a scanner object, or when the lock cannot be
// taken, the operation is not called and the export answers 0.
template <class Operation>
DWORD Locked(Operation&& operation) {
    std::shared_ptr<ModelScanner> scanner = CurrentScanner();
    if (!scanner || !EnterProcessLock()) return 0;
    DWORD result = ExportResult(operation(*scanner));
    LeaveProcessLock();
    return result;
}

// Without the lock.
template <class Operation>
DWORD Unlocked(Operation&& operation) {
    std::shared_ptr<ModelScanner> scanner = CurrentScanner();
    if (!scanner) return 0;
    return ExportResult(operation(*scanner));
}

}  // namespace rt552c
