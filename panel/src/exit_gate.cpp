#include "exit_gate.h"

#include "driver_binding/driver_job_gate.h"

namespace velto {

bool ExitGate::BeginJob() {
    if (pendingExit_) return false;
    ++jobs_;
    if (driverGate_) driverGate_->BeginJob();
    return true;
}

void ExitGate::EndJob() {
    if (jobs_ == 0) return;
    --jobs_;
    // The button thread's kept calls are made before a pending exit frees the library.
    if (driverGate_) driverGate_->EndJob();
    if (jobs_ == 0 && pendingExit_) {
        std::function<void()> exit = std::move(pendingExit_);
        pendingExit_ = nullptr;
        exit();
    }
}

void ExitGate::RequestExit(std::function<void()> exit, const std::function<void()>& cancelJob) {
    if (jobs_ == 0) {
        exit();
        return;
    }
    if (pendingExit_) return;
    pendingExit_ = std::move(exit);
    if (cancelJob) cancelJob();
}

}  // namespace velto
