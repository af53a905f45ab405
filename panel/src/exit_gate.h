// Orders the panel's exit after a running job. An exit asked for while a
// scan or copy job runs (from the tray, a second start with "0", or the scan
// dialog's command 0) cancels the job and runs once the job has unwound, so
// the driver library is never freed under a job's feet. UI thread only.
#pragma once

#include <functional>

namespace velto {

class DriverJobGate;

class ExitGate {
public:
    // The driver library's gate, told of every job that starts and ends.
    void SetDriverGate(DriverJobGate* gate) { driverGate_ = gate; }
    // A job starts; false when an exit is already pending (the job must not start).
    bool BeginJob();
    // The job has unwound; runs a pending exit.
    void EndJob();
    bool JobRunning() const { return jobs_ > 0; }
    bool ExitPending() const { return static_cast<bool>(pendingExit_); }

    // Runs exit now when no job runs; otherwise calls cancelJob and keeps
    // exit for EndJob. A second request while one is pending is dropped.
    void RequestExit(std::function<void()> exit, const std::function<void()>& cancelJob);

private:
    int jobs_ = 0;
    std::function<void()> pendingExit_;
    DriverJobGate* driverGate_ = nullptr;
};

// Holds a job open for its scope: EndJob runs however the job ends.
class JobScope {
public:
    explicit JobScope(ExitGate& gate) : gate_(gate), started_(gate.BeginJob()) {}
    ~JobScope() {
        if (started_) gate_.EndJob();
    }
    JobScope(const JobScope&) = delete;
    JobScope& operator=(const JobScope&) = delete;
    bool Started() const { return started_; }

private:
    ExitGate& gate_;
    bool started_;
};

}  // namespace velto
