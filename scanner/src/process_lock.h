// The lock that serialises the device access of every process that loads the
// library: the named mutex "PreventSynchronism", waited for at most 5 seconds.
// The mutex is owned by a thread and may be entered again by its owner.
#pragma once

#include <memory>

#include "win/types.h"

namespace rt552c {

inline constexpr const char* kProcessLockName = "PreventSynchronism";
inline constexpr DWORD kLockWaitMs = 5000;

// Pending lock codes.
inline constexpr DWORD kPendingLockTimeout = 2000;
inline constexpr DWORD kPendingLockFailed = 2023;

class ProcessLock {
public:
    // Creates the mutex, or opens it when another process made it, in one
    // step; null when neither works.
    static std::unique_ptr<ProcessLock> Create();
    ~ProcessLock();
    ProcessLock(const ProcessLock&) = delete;
    ProcessLock& operator=(const ProcessLock&) = delete;

    // Waits for the mutex. A previous owner that ended without releasing it
    // counts as success. A time-out leaves the pending code 2000, any other
    // failure 2023.
    bool Enter();
    // Releases the mutex once; true when the calling thread owned it.
    bool Leave();

private:
    explicit ProcessLock(HANDLE mutex) : mutex_(mutex) {}
    HANDLE mutex_;
};

}  // namespace rt552c
