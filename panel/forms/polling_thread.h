// The device button thread (TPollingThread). Started at the panel's first
// show, after DeviceThreadRun was set; while the flag is 1 it runs one round
// of the device search (DevicePolling) after another, 2 seconds apart,
// dropping every exception of a round. Nothing stops it in the program
// (the panel's exit ends the process); its destructor, for an orderly end,
// stops it between steps and waits for it, but does not wait on a thread
// blocked on the device, which then ends on its own without touching the
// panel again.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "polling_device.h"
#include "win/types.h"

namespace velto {

class TPollingThread {
public:
    // runFlag: the panel's DeviceThreadRun; read by the thread before each round.
    TPollingThread(const std::atomic<int>& runFlag, ScannerBinding& binding, PollingView& view, PollingPanel panel,
                   std::string settingsFileName);
    ~TPollingThread();
    TPollingThread(const TPollingThread&) = delete;
    TPollingThread& operator=(const TPollingThread&) = delete;

    // 1 once the thread has seen the run flag set on its first test.
    bool Started() const { return state_->sawRunFlag.load() != 0; }

private:
    struct State {
        State(ScannerBinding& binding, PollingView& view, PollingPanel panel, std::string settingsFileName);
        ~State();
        const std::atomic<int>* runFlag = nullptr;
        std::atomic<int> sawRunFlag{0};
        std::atomic<bool> stop{false};
        HANDLE wake = nullptr;  // set to cut the pause between rounds short
        DevicePolling polling;
    };
    static DWORD WINAPI Execute(LPVOID parameter);

    std::shared_ptr<State> state_;
    HANDLE thread_ = nullptr;
};

}  // namespace velto
