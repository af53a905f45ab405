// Critical sections and interlocked operations.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "win/sync.h"

namespace {

// Runs fn on a new thread and joins it before returning, so result is read only after it is
// written and the captured references outlive the thread. Ownership belongs to a thread, so "can
// another enter?" has to be asked from one.
template <class F>
bool OnOtherThread(F fn) {
    bool result = false;
    std::thread t([&] { result = fn(); });
    t.join();
    return result;
}

TEST(CriticalSection, OwnerEntersAgainAndOthersWaitForItsLastLeave) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    // Leaves again after a successful try, so a probe never changes the state that the next check
    // relies on.
    auto otherEnters = [&cs] {
        if (!TryEnterCriticalSection(&cs)) return false;
        LeaveCriticalSection(&cs);
        return true;
    };
    EXPECT_FALSE(OnOtherThread(otherEnters));
    // A thread that does not own it cannot leave it for the owner.
    EXPECT_FALSE(OnOtherThread([&] {
        LeaveCriticalSection(&cs);
        return TryEnterCriticalSection(&cs) == TRUE;
    }));
    LeaveCriticalSection(&cs);
    // The Enter and the Try above took two levels. One leave brings the count to 1, so the section
    // is still owned.
    EXPECT_FALSE(OnOtherThread(otherEnters));
    LeaveCriticalSection(&cs);
    EXPECT_TRUE(OnOtherThread(otherEnters));

    // Initialised again while free, as a library may do on a second start.
    InitializeCriticalSection(&cs);
    EXPECT_TRUE(OnOtherThread(otherEnters));
    DeleteCriticalSection(&cs);
}

TEST(CriticalSection, KeepsThreadsOutOfEachOther) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                EnterCriticalSection(&cs);
                EnterCriticalSection(&cs);
                // Reading and writing in separate statements makes a lost update likely if two
                // threads are ever inside together. Only with none lost do 4 threads of 20000
                // rounds give 80000.
                long seen = counter;
                counter = seen + 1;
                LeaveCriticalSection(&cs);
                LeaveCriticalSection(&cs);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 80000);
    DeleteCriticalSection(&cs);
}

TEST(Interlocked, ResultsAndAtomicity) {
    LONG volatile v = 5;
    // Increment and Decrement return the new value; the exchange calls below return the old one.
    EXPECT_EQ(InterlockedIncrement(&v), 6);
    EXPECT_EQ(InterlockedDecrement(&v), 5);
    EXPECT_EQ(InterlockedExchange(&v, 9), 5);
    EXPECT_EQ(v, 9);
    EXPECT_EQ(InterlockedExchangeAdd(&v, -4), 9);
    EXPECT_EQ(v, 5);
    // The new value comes before the comparand: 1 would be stored only if v were 4.
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 4), 5);  // no match: unchanged
    EXPECT_EQ(v, 5);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 5), 5);
    EXPECT_EQ(v, 1);
    v = 0x7FFFFFFF;
    EXPECT_EQ(InterlockedIncrement(&v), static_cast<LONG>(0x80000000u));  // wraps as on Windows

    // A test-and-set flag taken by exactly one of many contenders at a time.
    LONG volatile busy = 0, count = 0, inside = 0, overlap = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                InterlockedIncrement(&count);
                while (InterlockedCompareExchange(&busy, 1, 0) != 0) std::this_thread::yield();
                // A sole holder gets 1 back. A 2 means that another thread passed the flag too.
                if (InterlockedIncrement(&inside) != 1) InterlockedIncrement(&overlap);
                InterlockedDecrement(&inside);
                // Released only after inside has dropped, or the next holder could count this
                // thread as an overlap.
                InterlockedExchange(&busy, 0);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(count, 80000);
    EXPECT_EQ(overlap, 0);
}

}  // namespace
