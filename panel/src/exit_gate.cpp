#include "exit_gate.h"

namespace velto {

bool ExitGate::BeginJob() {
    if (pendingExit_) return false;
    ++jobs_;
    return true;
}

void ExitGate::EndJob() {
    if (jobs_ > 0) --jobs_;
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
