// Events: set, reset, pulse and their waiters.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "win/handles.h"
#include "win/sync.h"
#include "win/testing/sync.h"

namespace {

// Threads that each wait once on an event and count how many were released.
class Waiters {
public:
    // The threads start in the body, when all members are initialised, since they use event_ and
    // released_ at once.
    Waiters(HANDLE event, int count) : event_(event) {
        for (int i = 0; i < count; ++i)
            threads_.emplace_back([this] {
                // The wait is bounded, so a signal that never comes leaves the thread uncounted
                // instead of hanging Join.
                if (WaitForSingleObject(event_, 20000) == WAIT_OBJECT_0) ++released_;
            });
        // Go on only once every thread waits.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // When the deadline passes the constructor returns all the same, so a test that depends on
        // the number of waiters asserts it itself.
        while (plat::test::EventWaiters(event_) < static_cast<std::size_t>(count) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
    // Destroying a std::thread that is still joinable ends the process, so the threads are joined
    // even when an assertion leaves the test early.
    ~Waiters() { Join(); }
    void Join() {
        // Threads already joined are skipped, which lets a test call Join before the destructor
        // does.
        for (auto& t : threads_)
            if (t.joinable()) t.join();
    }
    // Released so far; waits (bounded) until at least `atLeast` are.
    int Released(int atLeast = 0) {
        // A released thread counts itself some time after the signalling call has returned, hence
        // the wait. With the default of 0 the current count comes back at once.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (released_ < atLeast && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        // May exceed atLeast, so an equality check on the result can also notice a waiter released
        // too many.
        return released_;
    }

private:
    HANDLE event_;
    // Atomic because the waiters raise it while the test thread polls it.
    std::atomic<int> released_{0};
    std::vector<std::thread> threads_;
};

TEST(Event, PulseOfManualResetReleasesEveryCurrentWaiterAndNoLaterOne) {
    HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(e, nullptr);
    {
        // The inner scope ends the waiters before the event is waited on again and closed.
        Waiters w(e, 3);
        ASSERT_EQ(plat::test::EventWaiters(e), 3u);
        EXPECT_TRUE(PulseEvent(e));
        // The pulse itself takes the waiters off the event: the count is 0 when it returns,
        // whether or not the threads have run yet.
        EXPECT_EQ(plat::test::EventWaiters(e), 0u);
        w.Join();
        EXPECT_EQ(w.Released(), 3);
    }
    // Left non-signalled: a thread that starts waiting after the pulse stays.
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    // The wait of 0 ms only looks at the state; this one really blocks, and must not be released
    // by the earlier pulse.
    EXPECT_EQ(WaitForSingleObject(e, 100), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(e));
}

TEST(Event, PulseOfAutoResetReleasesExactlyOneWaiter) {
    HANDLE e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(e, nullptr);
    Waiters w(e, 3);
    ASSERT_EQ(plat::test::EventWaiters(e), 3u);
    EXPECT_TRUE(PulseEvent(e));
    // One signal, one waiter gone: 3 becomes 2 here, and the SetEvent below makes it 1.
    EXPECT_EQ(plat::test::EventWaiters(e), 2u);
    EXPECT_EQ(w.Released(1), 1);
    // Set also releases one waiter at a time and is used up by it.
    EXPECT_TRUE(SetEvent(e));
    EXPECT_EQ(plat::test::EventWaiters(e), 1u);
    EXPECT_EQ(w.Released(2), 2);
    EXPECT_TRUE(SetEvent(e));
    // Pulse and two sets are three signals for three waiters, so every thread ends and the last
    // check finds no signal left over.
    w.Join();
    EXPECT_EQ(w.Released(), 3);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(e));
}

TEST(Event, SignalledStateByKind) {
    struct Case {
        const char* what;
        BOOL manual;
        BOOL initial;
        // A plain function pointer suffices, as none of the lambdas in the table captures
        // anything.
        void (*act)(HANDLE);
        // Two waits tell the kinds apart: a set auto-reset event satisfies the first and is used
        // up, a set manual-reset event satisfies both. Both time out where the event was left
        // non-signalled, as after a pulse that follows a set.
        DWORD first, second;  // two waits of 0 ms afterwards
    };
    const Case cases[] = {
        {"auto, set", FALSE, FALSE, [](HANDLE e) { SetEvent(e); }, WAIT_OBJECT_0, WAIT_TIMEOUT},
        {"auto, initially set", FALSE, TRUE, [](HANDLE) {}, WAIT_OBJECT_0, WAIT_TIMEOUT},
        {"auto, pulse without waiters", FALSE, FALSE, [](HANDLE e) { PulseEvent(e); }, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {"auto, set then pulse", FALSE, FALSE, [](HANDLE e) { SetEvent(e), PulseEvent(e); }, WAIT_TIMEOUT,
         WAIT_TIMEOUT},
        {"manual, set", TRUE, FALSE, [](HANDLE e) { SetEvent(e); }, WAIT_OBJECT_0, WAIT_OBJECT_0},
        {"manual, initially set then reset", TRUE, TRUE, [](HANDLE e) { ResetEvent(e); }, WAIT_TIMEOUT,
         WAIT_TIMEOUT},
        {"manual, pulse without waiters", TRUE, FALSE, [](HANDLE e) { PulseEvent(e); }, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {"manual, set then pulse", TRUE, FALSE, [](HANDLE e) { SetEvent(e), PulseEvent(e); }, WAIT_TIMEOUT,
         WAIT_TIMEOUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HANDLE e = CreateEventA(nullptr, c.manual, c.initial, nullptr);
        ASSERT_NE(e, nullptr);
        c.act(e);
        EXPECT_EQ(WaitForSingleObject(e, 0), c.first);
        EXPECT_EQ(WaitForSingleObject(e, 0), c.second);
        EXPECT_TRUE(CloseHandle(e));
    }
}

TEST(Event, SetOfManualResetReleasesAllWaiters) {
    HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Waiters w(e, 3);
    EXPECT_TRUE(SetEvent(e));
    w.Join();
    EXPECT_EQ(w.Released(), 3);
    // Unlike after a pulse, the event stays signalled for a wait that starts later.
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(e));
}

TEST(Event, TimedOutWaiterLeavesTheQueue) {
    HANDLE e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // A timeout above 0 makes the thread wait on the event and then give up.
    EXPECT_EQ(WaitForSingleObject(e, 30), WAIT_TIMEOUT);
    EXPECT_EQ(plat::test::EventWaiters(e), 0u);
    // The next set is not spent on the waiter that gave up.
    EXPECT_TRUE(SetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(e));
}

TEST(Event, NamedEventIsSharedInTheProcessUntilItsLastHandleCloses) {
    // A stale value is planted so that the check for ERROR_SUCCESS proves that the creation resets
    // the last error.
    SetLastError(ERROR_ALREADY_EXISTS);
    HANDLE a = CreateEventA(nullptr, FALSE, FALSE, "ReadScan");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE b = CreateEventA(nullptr, TRUE, TRUE, "ReadScan");  // kind and state ignored
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Had the second call's initial state counted, this wait would have succeeded.
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(a));
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);  // auto-reset: used up through b

    HANDLE other = CreateEventA(nullptr, FALSE, FALSE, "readscan");  // names are case-sensitive
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    for (HANDLE h : {a, b, other}) EXPECT_TRUE(CloseHandle(h));

    // With all handles closed the name is free again, so this call makes a new event and its
    // manual-reset kind and signalled state do count.
    HANDLE again = CreateEventA(nullptr, TRUE, TRUE, "ReadScan");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(again));
}

TEST(Event, OperationsOnOtherHandlesFail) {
    HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
    // A null handle and a valid handle of the wrong type are refused alike.
    for (HANDLE h : {static_cast<HANDLE>(nullptr), m}) {
        EXPECT_FALSE(SetEvent(h));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(ResetEvent(h));
        EXPECT_FALSE(PulseEvent(h));
    }
    EXPECT_TRUE(CloseHandle(m));
}

}  // namespace
