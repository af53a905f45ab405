/*
 * Counts running jobs and holds back calls that would disturb them, all under one mutex. Calls run
 * with that mutex held, so a job cannot begin in the middle of one; for the same reason a call
 * must not enter the gate again, as the mutex is not recursive.
 */
#include "driver_binding/driver_job_gate.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace velto {

void DriverJobGate::BeginJob() {
    std::lock_guard lock(mutex_);
    ++jobs_;
}

void DriverJobGate::EndJob() {
    std::unique_lock lock(mutex_);
    if (jobs_ > 0) --jobs_;
    if (jobs_ > 0) return;
    // Made under the lock, so that no new job starts in the middle of them.
    std::vector<Deferred> calls = std::move(deferred_);
    deferred_.clear();
    for (Deferred& deferred : calls) {
        try {
            deferred.call();
        } catch (...) {
            // The button thread's calls drop their exceptions.
        }
    }
    lock.unlock();
    idle_.notify_all();
}

bool DriverJobGate::JobRunning() const {
    std::lock_guard lock(mutex_);
    return jobs_ > 0;
}

bool DriverJobGate::RunOrDefer(const void* owner, int kind, std::function<void()> call) {
    std::lock_guard lock(mutex_);
    if (jobs_ == 0) {
        call();
        return true;
    }
    // The earliest call of an owner and kind is the one kept; a later one is discarded, along with
    // whatever it captured.
    const bool kept = std::any_of(deferred_.begin(), deferred_.end(),
                                  [&](const Deferred& d) { return d.owner == owner && d.kind == kind; });
    if (!kept) deferred_.push_back({owner, kind, std::move(call)});
    return false;
}

void DriverJobGate::Forget(const void* owner) {
    std::lock_guard lock(mutex_);
    std::erase_if(deferred_, [&](const Deferred& d) { return d.owner == owner; });
}

bool DriverJobGate::RunWhenIdle(const std::function<void()>& call, const std::function<bool()>& stopping) {
    std::unique_lock lock(mutex_);
    while (jobs_ > 0) {
        if (stopping()) return false;
        // The wait is cut into 100 ms steps because a change in stopping() does not signal idle_.
        idle_.wait_for(lock, std::chrono::milliseconds(100));
    }
    call();
    return true;
}

}  // namespace velto
