// The device button thread (TPollingThread). Started at the panel's first
// show, after DeviceThreadRun was set. For now it only makes its first test
// of the run flag and records it; the device search and the key reports
// join it later.
#pragma once

#include <atomic>
#include <memory>

#include "win/types.h"

namespace velto {

class TPollingThread {
public:
    // runFlag: the panel's DeviceThreadRun; read by the thread before each round.
    explicit TPollingThread(const std::atomic<int>& runFlag);
    ~TPollingThread();
    TPollingThread(const TPollingThread&) = delete;
    TPollingThread& operator=(const TPollingThread&) = delete;

    // 1 once the thread has seen the run flag set on its first test.
    bool Started() const { return state_->sawRunFlag.load() != 0; }

private:
    struct State {
        const std::atomic<int>* runFlag;
        std::atomic<int> sawRunFlag{0};
    };
    static DWORD WINAPI Execute(LPVOID parameter);

    std::shared_ptr<State> state_;
    HANDLE thread_ = nullptr;
};

}  // namespace velto
