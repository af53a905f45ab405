// Threads: exit codes, waiting on a thread, detached threads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>

#include "win/handles.h"
#include "win/thread.h"

namespace {

// What a test shares with the thread it starts. The test fills in go and result before
// CreateThread, and RunJob gets the whole record through its argument.
struct Job {
    HANDLE go = nullptr;    // the thread waits for it
    HANDLE done = nullptr;  // set by the thread at its end
    // Atomic because the thread stores it while the creating thread is running too.
    std::atomic<DWORD> seenId{0};
    DWORD result = 0;
};

DWORD WINAPI RunJob(LPVOID arg) {
    auto* job = static_cast<Job*>(arg);
    job->seenId = GetCurrentThreadId();
    // Holds the thread here until the test sets go, so the checks for a running thread do not
    // depend on timing.
    WaitForSingleObject(job->go, INFINITE);
    if (job->done) SetEvent(job->done);
    return job->result;
}

TEST(Thread, ActiveUntilItEndsThenSignalledWithItsExitCode) {
    struct Case {
        DWORD result;
    };
    // 0 and 0xFFFFFFFF must come back as ordinary exit codes, not be taken for "no result" or a
    // failure.
    for (const Case& c : {Case{42}, Case{0}, Case{0xFFFFFFFFu}}) {
        SCOPED_TRACE(c.result);
        Job job;
        // Manual reset and initially unset: once set, go stays set, even if the thread reaches its
        // wait later.
        job.go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        job.result = c.result;
        DWORD id = 0;
        HANDLE t = CreateThread(nullptr, 0, RunJob, &job, 0, &id);
        ASSERT_NE(t, nullptr);
        EXPECT_NE(id, 0u);
        EXPECT_NE(id, GetCurrentThreadId());

        DWORD code = 0;
        ASSERT_TRUE(GetExitCodeThread(t, &code));
        EXPECT_EQ(code, STILL_ACTIVE);
        EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
        EXPECT_EQ(WaitForSingleObject(t, 30), WAIT_TIMEOUT);

        SetEvent(job.go);
        // The limit turns a hang into a failed check; a normal run ends long before it.
        EXPECT_EQ(WaitForSingleObject(t, 20000), WAIT_OBJECT_0);
        EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);  // stays signalled
        ASSERT_TRUE(GetExitCodeThread(t, &code));
        EXPECT_EQ(code, c.result);
        EXPECT_EQ(job.seenId.load(), id);
        EXPECT_TRUE(CloseHandle(t));
        EXPECT_TRUE(CloseHandle(job.go));
    }
}

TEST(Thread, RunsOnAfterItsHandleIsClosed) {
    Job job;
    job.go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    job.done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Also covers a requested stack size of 64 MiB and a null pointer for the thread id.
    HANDLE t = CreateThread(nullptr, 64 * 1024 * 1024, RunJob, &job, 0, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(CloseHandle(t));
    SetEvent(job.go);
    // The thread's own handle is closed, so this event is how the test learns that the thread ran
    // on.
    EXPECT_EQ(WaitForSingleObject(job.done, 20000), WAIT_OBJECT_0);
    CloseHandle(job.go);
    CloseHandle(job.done);
}

TEST(Thread, RefusedRequestsAndBadHandles) {
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The thread must not start: RunJob would dereference the null argument.
    EXPECT_EQ(CreateThread(nullptr, 0, RunJob, nullptr, 0x4 /* suspended */, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD code = 0;
    // An open handle, but of an event, so the call has to check the kind of object as well.
    EXPECT_FALSE(GetExitCodeThread(e, &code));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(e);
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(::getpid()));
}

}  // namespace
