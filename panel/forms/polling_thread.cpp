#include "polling_thread.h"

#include "win/handles.h"
#include "win/sync.h"
#include "win/system.h"
#include "win/thread.h"

namespace velto {

namespace {

constexpr DWORD kRoundPauseMs = 2000;
constexpr DWORD kStopStepMs = 20;

}  // namespace

TPollingThread::State::State(ScannerBinding& binding, PollingView& view, PollingPanel panel,
                             std::string settingsFileName)
    : wake(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      polling(binding, view, panel, std::move(settingsFileName), [this] { return stop.load(); }) {}

TPollingThread::State::~State() {
    if (wake) CloseHandle(wake);
}

TPollingThread::TPollingThread(const std::atomic<int>& runFlag, ScannerBinding& binding, PollingView& view,
                               PollingPanel panel, std::string settingsFileName)
    : state_(std::make_shared<State>(binding, view, panel, std::move(settingsFileName))) {
    state_->runFlag = &runFlag;
    // The thread keeps the state alive for as long as it runs.
    auto* owned = new std::shared_ptr<State>(state_);
    thread_ = CreateThread(nullptr, 0, &TPollingThread::Execute, owned, 0, nullptr);
    if (!thread_) delete owned;
}

TPollingThread::~TPollingThread() {
    if (!thread_) return;
    state_->stop = true;
    if (state_->wake) SetEvent(state_->wake);
    // Waits while the thread works on the panel; a thread blocked on the
    // device sees the stop when it wakes and leaves the panel alone.
    while (WaitForSingleObject(thread_, kStopStepMs) == WAIT_TIMEOUT)
        if (state_->polling.Blocked()) break;
    state_->polling.ForgetDeferredCalls();
    CloseHandle(thread_);
}

DWORD WINAPI TPollingThread::Execute(LPVOID parameter) {
    std::unique_ptr<std::shared_ptr<State>> owned(static_cast<std::shared_ptr<State>*>(parameter));
    State& state = **owned;
    if (state.runFlag->load() == 1) state.sawRunFlag = 1;
    while (!state.stop && state.runFlag->load() == 1) {
        try {
            state.polling.RunRound();
        } catch (...) {
            // A round's failure is dropped; the search goes on.
        }
        if (state.stop) break;
        if (state.wake)
            WaitForSingleObject(state.wake, kRoundPauseMs);
        else
            Sleep(kRoundPauseMs);
    }
    return 0;
}

}  // namespace velto
