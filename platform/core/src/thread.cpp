// Threads: detached pthreads whose state (running, exit code) lives in the
// handle's object, shared with the thread itself so it outlives a closed handle.
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/kernel_object.h"
#include "win/thread.h"

namespace plat {

namespace {

// Shared by the handle and the running thread. mutex_ guards the fields below it, and changed_
// announces both the start and the end, so each waiter tests its own condition.
class ThreadObject : public KernelObject {
public:
    DWORD Wait(DWORD timeoutMs) override {
        std::unique_lock lock(mutex_);
        auto ended = [this] { return ended_; };
        // INFINITE needs its own branch, since as a number of milliseconds it would run out after
        // about 49.7 days. A timeout of 0 only tests whether the thread has ended.
        if (timeoutMs == INFINITE)
            changed_.wait(lock, ended);
        else if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ended))
            return kWaitTimeout;
        return kWaitObject0;
    }

    void Started(DWORD id) {
        std::lock_guard lock(mutex_);
        id_ = id;
        changed_.notify_all();
    }
    // Blocks until Started has stored the id; 0 means not started yet, which works because no
    // running thread has id 0.
    DWORD WaitForId() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return id_ != 0; });
        return id_;
    }
    void Ended(DWORD exitCode) {
        std::lock_guard lock(mutex_);
        // Stored under the same lock as ended_, so whoever sees the end also sees the final code.
        exitCode_ = exitCode;
        ended_ = true;
        changed_.notify_all();
    }
    DWORD ExitCode() {
        std::lock_guard lock(mutex_);
        return ended_ ? exitCode_ : STILL_ACTIVE;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    DWORD id_ = 0;
    bool ended_ = false;
    DWORD exitCode_ = 0;
};

// Carries the arguments across pthread_create. Its own reference to the state lets the thread
// report its end after the creator has closed the handle.
struct StartInfo {
    std::shared_ptr<ThreadObject> state;
    LPTHREAD_START_ROUTINE routine;
    LPVOID parameter;
};

void* RunThread(void* arg) {
    // The thread owns the block from here and frees it on return, after Ended has run.
    std::unique_ptr<StartInfo> start(static_cast<StartInfo*>(arg));
    // Must come before the routine: CreateThread stays blocked until the id arrives.
    start->state->Started(GetCurrentThreadId());
    DWORD exitCode = start->routine(start->parameter);
    start->state->Ended(exitCode);
    return nullptr;
}

}  // namespace

}  // namespace plat

extern "C" {

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE routine, LPVOID parameter,
                           DWORD creationFlags, LPDWORD threadId) {
    // No creation flag is supported, so a request for a suspended start fails instead of running
    // at once.
    if (routine == nullptr || creationFlags != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto state = std::make_shared<plat::ThreadObject>();
    auto* start = new plat::StartInfo{state, routine, parameter};
    pthread_attr_t attr;
    ::pthread_attr_init(&attr);
    ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // The size asked for is a minimum: smaller requests keep the default.
    size_t defaultSize = 0;
    ::pthread_attr_getstacksize(&attr, &defaultSize);
    // With a default of 8 MiB, a request for 64 KiB keeps the 8 MiB and one for 16 MiB is passed
    // on.
    if (stackSize > defaultSize) ::pthread_attr_setstacksize(&attr, stackSize);
    pthread_t thread;
    int rc = ::pthread_create(&thread, &attr, plat::RunThread, start);
    ::pthread_attr_destroy(&attr);
    if (rc != 0) {
        // No thread took the block over, so it is freed here; after a successful start only
        // RunThread may touch it.
        delete start;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Goes through state, not start, which the new thread may already have freed. The routine may
    // even have ended by the time the id is read.
    DWORD id = state->WaitForId();
    if (threadId != nullptr) *threadId = id;
    return plat::InsertHandle(std::move(state));
}

BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
    auto state = plat::LookupHandleAs<plat::ThreadObject>(thread);
    // Tested before the pointer, so a bad handle with a null exitCode reports
    // ERROR_INVALID_HANDLE.
    if (!state) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (exitCode == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *exitCode = state->ExitCode();
    return TRUE;
}

// Not cached: a forked child's thread has an id of its own.
DWORD WINAPI GetCurrentThreadId() { return static_cast<DWORD>(::gettid()); }

DWORD WINAPI GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

}
