/*
 * Guards device access with a named mutex shared between processes: Enter waits for it and turns a
 * failed wait into a pending code, and Leave gives back one Enter, so each successful Enter needs
 * its own Leave on the same thread.
 */
#include "process_lock.h"

#include "driver_state.h"
#include "win/handles.h"
#include "win/sync.h"

namespace rt552c {

std::unique_ptr<ProcessLock> ProcessLock::Create() {
    // A null access list: every process may use the mutex.
    SECURITY_DESCRIPTOR descriptor{};
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), &descriptor, TRUE};
    HANDLE mutex = CreateMutexA(&attributes, FALSE, kProcessLockName);
    if (!mutex) return nullptr;
    return std::unique_ptr<ProcessLock>(new ProcessLock(mutex));
}

ProcessLock::~ProcessLock() { CloseHandle(mutex_); }

bool ProcessLock::Enter() {
    switch (WaitForSingleObject(mutex_, kLockWaitMs)) {
    case WAIT_OBJECT_0:
    // An abandoned mutex belongs to this thread after the wait, so it needs a Leave too.
    case WAIT_ABANDONED: return true;
    case WAIT_TIMEOUT: SetPendingCode(kPendingLockTimeout); return false;
    default: SetPendingCode(kPendingLockFailed); return false;
    }
}

bool ProcessLock::Leave() { return ReleaseMutex(mutex_) != 0; }

}  // namespace rt552c
