// Named mutexes between real processes.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "sync_child_pipe.h"
#include "temp_root.h"
#include "win/handles.h"
#include "win/sync.h"

namespace {

using mfptest::ForkedChild;
using synctest::Channel;

// Forked children and the parent contend for named mutexes through the Win32 calls, with one-byte
// messages over pipe Channels to fix the order of their steps: a side that has received a byte
// knows the other has finished the steps before it. Each test makes its TempRoot before it forks,
// so the children start with it in place. A failed step in a child ends it with a code from 10 up,
// which shows in the parent's Wait or in the expected byte that never comes.
constexpr const char* kName = "PreventSynchronism";

// Child exit codes name the step that went wrong.
#define CHILD_CHECK(cond, code) \
    do {                        \
        if (!(cond)) return (code); \
    } while (0)

TEST(MutexAcrossProcesses, HeldTimesOutThenAbandonedByKilledOwner) {
    mfptest::TempRoot root;
    Channel fromChild;
    ForkedChild child([&] {
        HANDLE m = CreateMutexA(nullptr, FALSE, kName);
        CHILD_CHECK(m != nullptr, 10);
        CHILD_CHECK(WaitForSingleObject(m, 5000) == WAIT_OBJECT_0, 11);
        CHILD_CHECK(WaitForSingleObject(m, 0) == WAIT_OBJECT_0, 12);  // owner enters again
        // Sent only now, with the ownership count at 2, because the parent's timeouts mean nothing
        // until the child holds the mutex.
        fromChild.Send('L');
        for (;;) ::pause();
    });
    ASSERT_EQ(fromChild.Receive(), 'L');

    HANDLE m = OpenMutexA(SYNCHRONIZE, FALSE, kName);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(m, 100), WAIT_TIMEOUT);
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));

    child.Kill();  // dies owning it twice over
    // The handle opened before the kill keeps the mutex in being, so its abandoned state is still
    // there to report; without it the name would be gone, as NameIsGoneOnceTheLastHolderEnds
    // shows.
    EXPECT_EQ(WaitForSingleObject(m, 5000), WAIT_ABANDONED);
    // The abandoned wait made us the owner, once.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(ReleaseMutex(m));
    // One ownership from the abandoned wait and one from the wait after it make two releases. Had
    // the dead child's two been carried over, this third release would succeed.
    EXPECT_FALSE(ReleaseMutex(m));
    // Consistent again: the next wait is an ordinary one.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(CloseHandle(m));
}

// The child reports its remaining ownership count as '2', '1' and '0', and gives up one level for
// each 'r'; 'q' tells it that the parent has let go.
TEST(MutexAcrossProcesses, OwnerMustReleaseAsOftenAsItEntered) {
    mfptest::TempRoot root;
    Channel fromChild, toChild;
    ForkedChild child([&] {
        // Initial ownership is the first entry and the wait below the second; ERROR_SUCCESS shows
        // the name was new, without which TRUE would have granted nothing.
        HANDLE m = CreateMutexA(nullptr, TRUE, kName);
        CHILD_CHECK(m != nullptr && GetLastError() == ERROR_SUCCESS, 10);
        CHILD_CHECK(WaitForSingleObject(m, 0) == WAIT_OBJECT_0, 11);
        fromChild.Send('2');
        CHILD_CHECK(toChild.Receive() == 'r', 12);
        CHILD_CHECK(ReleaseMutex(m), 13);
        fromChild.Send('1');
        CHILD_CHECK(toChild.Receive() == 'r', 14);
        CHILD_CHECK(ReleaseMutex(m), 15);
        fromChild.Send('0');
        CHILD_CHECK(toChild.Receive() == 'q', 16);
        CHILD_CHECK(WaitForSingleObject(m, 5000) == WAIT_OBJECT_0, 17);  // the parent released it
        CHILD_CHECK(ReleaseMutex(m), 18);
        return 0;
    });
    ASSERT_EQ(fromChild.Receive(), '2');
    HANDLE m = CreateMutexA(nullptr, TRUE, kName);  // exists: initial ownership is ignored
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(WaitForSingleObject(m, 50), WAIT_TIMEOUT);

    toChild.Send('r');
    ASSERT_EQ(fromChild.Receive(), '1');
    EXPECT_EQ(WaitForSingleObject(m, 50), WAIT_TIMEOUT);  // still held once

    toChild.Send('r');
    ASSERT_EQ(fromChild.Receive(), '0');
    EXPECT_EQ(WaitForSingleObject(m, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(m));
    toChild.Send('q');
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_TRUE(CloseHandle(m));
}

TEST(MutexAcrossProcesses, NameIsGoneOnceTheLastHolderEnds) {
    mfptest::TempRoot root;
    struct Case {
        const char* what;
        bool killed;  // the holder is killed instead of closing its handle
    };
    for (const Case& c : {Case{"closed", false}, Case{"killed", true}}) {
        SCOPED_TRACE(c.what);
        Channel fromChild, toChild;
        ForkedChild holder([&] {
            HANDLE m = CreateMutexA(nullptr, TRUE, kName);
            CHILD_CHECK(m != nullptr, 10);
            fromChild.Send('h');
            CHILD_CHECK(toChild.Receive() == 'c', 11);
            // Closed while still owned, with the process kept alive afterwards, so the name can
            // only have gone through the close.
            CHILD_CHECK(CloseHandle(m), 12);
            fromChild.Send('x');
            for (;;) ::pause();
        });
        ASSERT_EQ(fromChild.Receive(), 'h');
        if (c.killed) {
            holder.Kill();
        } else {
            toChild.Send('c');
            ASSERT_EQ(fromChild.Receive(), 'x');
        }
        EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, kName), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        // A fresh mutex: neither owned nor abandoned by the old holder.
        HANDLE m = CreateMutexA(nullptr, FALSE, kName);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
        EXPECT_TRUE(ReleaseMutex(m));
        EXPECT_TRUE(CloseHandle(m));
        holder.Kill();
    }
}

TEST(MutexAcrossProcesses, ProcessesStartingAtOnceShareOneMutex) {
    mfptest::TempRoot root;
    constexpr int kProcesses = 8;
    constexpr int kRounds = 5;
    // Lives in a shared mapping made before the forks; in ordinary memory each child would count
    // in its own copy and the parent would read zeros.
    struct Tally {
        std::atomic<int> created;
        std::atomic<int> existed;
        std::atomic<int> inside;   // processes holding the mutex right now
        std::atomic<int> overlap;  // times two held it at once
    };
    void* shared = ::mmap(nullptr, sizeof(Tally), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* tally = new (shared) Tally{};
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        std::string name = "race" + std::to_string(round);
        tally->created = tally->existed = tally->inside = tally->overlap = 0;
        Channel start, opened, finish;
        std::vector<std::unique_ptr<ForkedChild>> children;
        for (int i = 0; i < kProcesses; ++i) {
            children.push_back(std::make_unique<ForkedChild>([&] {
                CHILD_CHECK(start.Receive() == 'g', 10);
                HANDLE m = CreateMutexA(nullptr, FALSE, name.c_str());
                // The next line reads CreateMutexA's last error, so no call that could change it
                // may come in between.
                CHILD_CHECK(m != nullptr, 11);
                (GetLastError() == ERROR_ALREADY_EXISTS ? tally->existed : tally->created)++;
                opened.Send('o');
                CHILD_CHECK(WaitForSingleObject(m, 10000) == WAIT_OBJECT_0, 12);
                // fetch_add gives the count before it: 0 for a lone holder, 1 or more if another
                // is inside. The count drops before ReleaseMutex, or the next owner could see 1
                // although the mutex worked.
                if (tally->inside.fetch_add(1) != 0) tally->overlap++;
                tally->inside.fetch_sub(1);
                CHILD_CHECK(ReleaseMutex(m), 13);
                CHILD_CHECK(finish.Receive() == 'f', 14);  // hold the handle until all have opened
                CHILD_CHECK(CloseHandle(m), 15);
                return 0;
            }));
        }
        start.Send('g', kProcesses);
        // The finish signal waits for all eight: a child that closed early could take the mutex
        // with it, and a later one would then create a second, making `created` 2.
        for (int i = 0; i < kProcesses; ++i) ASSERT_EQ(opened.Receive(), 'o');
        finish.Send('f', kProcesses);
        for (auto& c : children) EXPECT_EQ(c->Wait(), 0);
        EXPECT_EQ(tally->created.load(), 1);
        EXPECT_EQ(tally->existed.load(), kProcesses - 1);
        EXPECT_EQ(tally->overlap.load(), 0);
        EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, name.c_str()), nullptr);  // all closed: gone
    }
    ::munmap(shared, sizeof(Tally));
}

}  // namespace
