/*
 * Keeps one heap-allocated state per process and hands out shared pointers to the scanner and the
 * process lock. AttachLibrary must succeed before the lock can be entered, and a normal
 * DetachLibrary deletes the state, so no other call may follow it. The mutex covers the two
 * pointers; the pending code and the scan flag are atomics.
 */
#include "driver_state.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "model_scanner.h"
#include "process_lock.h"
#include "shared_section.h"
#include "win/sync.h"

namespace rt552c {
namespace {

struct State {
    std::mutex mutex;  // guards scanner and lock
    std::shared_ptr<ModelScanner> scanner;
    std::shared_ptr<ProcessLock> lock;
    std::atomic<DWORD> pendingCode{0};
    std::atomic<DWORD> scanStarted{0};
};

// On the heap: the detach at process end runs after the library's static
// objects are gone, so the state outlives them; a normal unload deletes it.
State*& StatePointer() {
    static State* state = new State;
    return state;
}

State& TheState() { return *StatePointer(); }

// Returning a copy lets callers wait for the process lock without holding the mutex, which
// CurrentScanner also needs.
std::shared_ptr<ProcessLock> CurrentLock() {
    State& s = TheState();
    std::lock_guard guard(s.mutex);
    return s.lock;
}

}  // namespace

bool AttachLibrary() {
    State& s = TheState();
    if (!MapSharedData()) {
        SetPendingCode(kPendingLockFailed);
        return false;
    }
    InterlockedIncrement(&Shared()->instanceCount);
    std::shared_ptr<ProcessLock> lock = ProcessLock::Create();
    if (!lock) {
        SetPendingCode(kPendingLockFailed);
        // Undoes the steps above in reverse; the count lives in the section and must change before
        // it is unmapped.
        InterlockedDecrement(&Shared()->instanceCount);
        UnmapSharedData();
        return false;
    }
    std::lock_guard guard(s.mutex);
    s.lock = std::move(lock);
    return true;
}

void DetachLibrary(bool processEnding) {
    if (processEnding) {
        if (SharedData* shared = Shared()) InterlockedDecrement(&shared->instanceCount);
        return;
    }
    State& s = TheState();
    std::shared_ptr<ModelScanner> scanner;
    {
        std::lock_guard guard(s.mutex);
        s.lock.reset();
        scanner = std::move(s.scanner);
    }
    // The scanner is released outside the mutex and before the shared section goes away.
    scanner.reset();
    if (SharedData* shared = Shared()) InterlockedDecrement(&shared->instanceCount);
    UnmapSharedData();
    delete std::exchange(StatePointer(), nullptr);
}

bool EnterProcessLock() {
    std::shared_ptr<ProcessLock> lock = CurrentLock();
    return lock && lock->Enter();
}

bool LeaveProcessLock() {
    std::shared_ptr<ProcessLock> lock = CurrentLock();
    return lock && lock->Leave();
}

void SetPendingCode(DWORD code) { TheState().pendingCode.store(code); }
// Exchange reads and clears in one step, so two status reads cannot both report the same code.
DWORD TakePendingCode() { return TheState().pendingCode.exchange(0); }

void MarkScanStarted() { TheState().scanStarted.store(1); }
bool ScanStarted() { return TheState().scanStarted.load() != 0; }

std::shared_ptr<ModelScanner> CurrentScanner() {
    State& s = TheState();
    std::lock_guard guard(s.mutex);
    return s.scanner;
}

void SetCurrentScanner(std::shared_ptr<ModelScanner> scanner) {
    State& s = TheState();
    // Declared outside the block so that the replaced scanner is released after the mutex is free.
    std::shared_ptr<ModelScanner> old;
    {
        std::lock_guard guard(s.mutex);
        old = std::exchange(s.scanner, std::move(scanner));
    }
}

std::shared_ptr<ModelScanner> TakeCurrentScanner() {
    State& s = TheState();
    std::lock_guard guard(s.mutex);
    // The move leaves the member null, so of two concurrent callers one gets the scanner and the
    // other gets null.
    return std::move(s.scanner);
}

}  // namespace rt552c
