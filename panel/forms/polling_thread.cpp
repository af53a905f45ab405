#include "polling_thread.h"

#include "win/handles.h"
#include "win/thread.h"

namespace velto {

TPollingThread::TPollingThread(const std::atomic<int>& runFlag) : state_(std::make_shared<State>()) {
    state_->runFlag = &runFlag;
    // The thread keeps the state alive for as long as it runs.
    auto* owned = new std::shared_ptr<State>(state_);
    thread_ = CreateThread(nullptr, 0, &TPollingThread::Execute, owned, 0, nullptr);
    if (!thread_) delete owned;
}

TPollingThread::~TPollingThread() {
    if (thread_) {
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
    }
}

DWORD WINAPI TPollingThread::Execute(LPVOID parameter) {
    std::unique_ptr<std::shared_ptr<State>> state(static_cast<std::shared_ptr<State>*>(parameter));
    if ((*state)->runFlag->load() == 1) (*state)->sawRunFlag = 1;
    return 0;
}

}  // namespace velto
