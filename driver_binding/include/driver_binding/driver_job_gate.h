// Keeps the device button thread's driver calls out of a running scan or
// copy job. A job holds the driver library's process lock from each
// StartScan to its StopScan; a call from another thread waits 5 s on that
// lock, times out and leaves a pending busy status (150) that the job's next
// status read returns, which stops a feeder job after its page. So while a
// job runs, the thread's list requests are kept and made at the job's end,
// and its driver reload waits for that end. The cancel key does not pass
// here: it only posts a request.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace velto {

class DriverJobGate {
public:
    // A job starts; waits for a call already being made to finish.
    void BeginJob();
    // The job has ended; makes the calls kept during it, in the order they
    // came, on this thread. A call that throws is dropped.
    void EndJob();
    bool JobRunning() const;

    // Makes call now when no job runs (true), or keeps it for the job's end
    // (false). A call of the same owner and kind already kept is not kept
    // twice.
    bool RunOrDefer(const void* owner, int kind, std::function<void()> call);
    // Drops the kept calls of owner (which is going away).
    void Forget(const void* owner);
    // Makes call once no job runs, waiting for a running one to end; gives up
    // (false) when stopping() turns true during the wait.
    bool RunWhenIdle(const std::function<void()>& call, const std::function<bool()>& stopping);

private:
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    int jobs_ = 0;
    struct Deferred {
        const void* owner;
        int kind;
        std::function<void()> call;
    };
    std::vector<Deferred> deferred_;
};

}  // namespace velto
