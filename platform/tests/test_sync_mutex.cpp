// Mutexes between the threads of one process, names and lifetime.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_root.h"
#include "win/handles.h"
#include "win/sync.h"
#include "win/thread.h"

namespace {

// Tests that loop over kKinds demand the same behaviour of a mutex with a name and one without.
struct Kind {
    const char* what;
    const char* name;  // null: a mutex of this process only
};
const Kind kKinds[] = {{"unnamed", nullptr}, {"named", "Shared lock"}};

// Runs fn on another thread and returns its result.
template <class F>
auto OnOtherThread(F fn) {
    // Value-initialised first and then assigned, so fn must return a default-constructible type.
    // The join makes the result visible to the caller.
    decltype(fn()) result{};
    std::thread t([&] { result = fn(); });
    t.join();
    return result;
}

TEST(Mutex, OwnerEntersAgainAndOnlyItsLastReleaseFreesIt) {
    mfptest::TempRoot root;
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.what);
        // Created owned, which is the first hold; the wait below adds the second, so two releases
        // are needed.
        HANDLE m = CreateMutexA(nullptr, TRUE, k.name);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // held twice now

        auto tryFromOther = [m] { return WaitForSingleObject(m, 0); };
        // Reads the last error on the thread whose release failed, because the value is kept per
        // thread and the test thread would not see it.
        auto releaseFromOther = [m] {
            BOOL ok = ReleaseMutex(m);
            return ok ? 0u : GetLastError();
        };
        EXPECT_EQ(OnOtherThread(tryFromOther), WAIT_TIMEOUT);
        // The same refusal for a wait that blocks for a while, not only for one that just looks.
        EXPECT_EQ(OnOtherThread([m] { return WaitForSingleObject(m, 50); }), WAIT_TIMEOUT);
        EXPECT_EQ(OnOtherThread(releaseFromOther), static_cast<DWORD>(ERROR_NOT_OWNER));

        EXPECT_TRUE(ReleaseMutex(m));
        // One of two holds is left, so other threads are still shut out. The second release frees
        // the mutex and a third has nothing to release.
        EXPECT_EQ(OnOtherThread(tryFromOther), WAIT_TIMEOUT);
        EXPECT_TRUE(ReleaseMutex(m));
        EXPECT_FALSE(ReleaseMutex(m));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));

        // Free now: another thread takes and releases it.
        EXPECT_EQ(OnOtherThread([m] { return WaitForSingleObject(m, 0) == WAIT_OBJECT_0 && ReleaseMutex(m); }),
                  true);
        EXPECT_TRUE(CloseHandle(m));
    }
}

// Ends without releasing the mutex and hands the wait's result on as the exit code, by which the
// test knows that the thread did own it.
DWORD WINAPI TakeAndEnd(LPVOID mutex) { return WaitForSingleObject(static_cast<HANDLE>(mutex), 0); }

TEST(Mutex, AbandonedWhenTheOwningThreadEnds) {
    mfptest::TempRoot root;
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.what);
        HANDLE m = CreateMutexA(nullptr, FALSE, k.name);
        ASSERT_NE(m, nullptr);
        HANDLE t = CreateThread(nullptr, 0, TakeAndEnd, m, 0, nullptr);
        ASSERT_NE(t, nullptr);
        // The thread must have ended before the mutex is tried, since its end is what abandons the
        // mutex.
        ASSERT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
        DWORD code = 1;
        ASSERT_TRUE(GetExitCodeThread(t, &code));
        EXPECT_EQ(code, WAIT_OBJECT_0);  // the thread took it

        // WAIT_ABANDONED still grants ownership, hence the release after it. The state is reported
        // once: the next wait gives plain WAIT_OBJECT_0.
        EXPECT_EQ(WaitForSingleObject(m, 5000), WAIT_ABANDONED);
        EXPECT_TRUE(ReleaseMutex(m));
        EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // consistent again
        EXPECT_TRUE(ReleaseMutex(m));
        EXPECT_TRUE(CloseHandle(t));
        EXPECT_TRUE(CloseHandle(m));
    }
}

TEST(Mutex, CreateOpensAnExistingNameAndSetsTheLastError) {
    mfptest::TempRoot root;
    // Opening never creates: an unused name fails, and the creation below still finds the name
    // free.
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "M"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    SetLastError(ERROR_ALREADY_EXISTS);  // a stale value must not survive a creation
    HANDLE first = CreateMutexA(nullptr, TRUE, "M");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));

    HANDLE second = CreateMutexA(nullptr, FALSE, "M");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    HANDLE third = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "M");
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));

    // One object behind all three handles: held through the first, it blocks
    // another thread waiting through the second; released through the third.
    EXPECT_EQ(OnOtherThread([second] { return WaitForSingleObject(second, 0); }), WAIT_TIMEOUT);
    // Ownership belongs to the thread, not to the handle it was taken through, so this thread may
    // release through a handle that only opened the mutex.
    EXPECT_TRUE(ReleaseMutex(third));
    EXPECT_EQ(OnOtherThread([second] { return WaitForSingleObject(second, 0) == WAIT_OBJECT_0 && ReleaseMutex(second); }),
              true);

    for (HANDLE h : {first, second}) EXPECT_TRUE(CloseHandle(h));
    HANDLE fourth = OpenMutexA(SYNCHRONIZE, FALSE, "M");  // the third handle keeps it
    EXPECT_NE(fourth, nullptr);
    for (HANDLE h : {third, fourth}) EXPECT_TRUE(CloseHandle(h));
    // The name ends with the last handle, whether that handle came from a create or an open.
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "M"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Mutex, NamesAreCaseSensitiveAndStayInsideTheRoot) {
    mfptest::TempRoot root;
    HANDLE upper = CreateMutexA(nullptr, FALSE, "Case");
    ASSERT_NE(upper, nullptr);
    HANDLE lower = CreateMutexA(nullptr, FALSE, "case");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // The "Global\\" prefix does not make a separate name: this opens the mutex "Case" created
    // above.
    HANDLE global = CreateMutexA(nullptr, FALSE, "Global\\Case");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

    // Names that look like paths stay names: each is one file in the folder
    // of mutexes, and nothing appears anywhere else.
    std::vector<HANDLE> pathLike;
    // Each name must give a new object, so no two may end up as the same file. The last is the
    // percent-encoded form of "..", which is in the list as well.
    for (const char* name : {"../../escape", "a/b", "..", ".", "/", "%2E%2E"}) {
        SCOPED_TRACE(name);
        pathLike.push_back(CreateMutexA(nullptr, FALSE, name));
        ASSERT_NE(pathLike.back(), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    }
    // "guard.lock" is left out of the count because it stands for none of the mutexes created
    // here. "Global\\Case" adds no file of its own, so 6 and 2 make 8.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root.path() / "run/sync"))
        if (entry.path().filename() != "guard.lock") ++files;
    EXPECT_EQ(files, 8);  // the six above, "Case" and "case"
    // Taken as a path from run/sync, "../../escape" would land exactly here.
    EXPECT_FALSE(std::filesystem::exists(root.path() / "escape"));
    for (HANDLE h : pathLike) EXPECT_TRUE(CloseHandle(h));

    // A name of 300 characters is refused with an error of its own, not shortened.
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, std::string(300, 'n').c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    for (HANDLE h : {upper, lower, global}) EXPECT_TRUE(CloseHandle(h));
}

TEST(Mutex, FileLeftByEndedProcessesIsReplaced) {
    mfptest::TempRoot root;
    // What a crash can leave: a file that nobody holds, even a broken one.
    std::filesystem::create_directories(root.path() / "run/sync");
    // No process holds this file, so opening the name must fail as if the file were not there.
    std::ofstream(root.path() / "run/sync/Left") << "garbage";
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "Left"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // Written again so that the creation meets a leftover file whatever the failed open did with
    // the first one.
    std::ofstream(root.path() / "run/sync/Left") << "garbage";
    HANDLE m = CreateMutexA(nullptr, FALSE, "Left");
    ASSERT_NE(m, nullptr);
    // Success rather than ERROR_ALREADY_EXISTS: the leftover does not count as an existing mutex,
    // and the new one works normally.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(CloseHandle(m));
}

TEST(Mutex, ClosingTheLastHandleWhileOwnedEndsTheName) {
    mfptest::TempRoot root;
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.what);
        // A thread that owns the mutex when its handle goes away (a library
        // unloaded in the middle of a scan) and then ends.
        std::thread owner([&] {
            // An assertion that fails here leaves only this lambda, not the test. The join below
            // keeps k valid for as long as the thread uses it.
            HANDLE m = CreateMutexA(nullptr, TRUE, k.name);
            ASSERT_NE(m, nullptr);
            // Closing must succeed although this thread still owns the mutex and never releases
            // it.
            EXPECT_TRUE(CloseHandle(m));
            if (k.name != nullptr) {
                HANDLE again = CreateMutexA(nullptr, FALSE, k.name);
                ASSERT_NE(again, nullptr);
                EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));  // a new object
                // Another thread gets the new mutex at once, so the ownership of the closed one
                // has not passed to it. That thread ends while owning it, and the handle is then
                // closed without another wait.
                EXPECT_EQ(OnOtherThread([again] { return WaitForSingleObject(again, 0); }), WAIT_OBJECT_0);
                EXPECT_TRUE(CloseHandle(again));
            }
        });
        owner.join();
    }
}

TEST(Mutex, BadHandles) {
    mfptest::TempRoot root;
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // An event is a valid handle but not a mutex, so the release must fail on its type.
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_FALSE(ReleaseMutex(event));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(CloseHandle(event));
    // A null name is an error for an open, while for a create it asks for an unnamed mutex.
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Mutex, AcceptsANullAccessListDescriptor) {
    mfptest::TempRoot root;
    SECURITY_DESCRIPTOR sd;
    ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
    // TRUE with a null list means that an access list is present but empty of restrictions, which
    // differs from a descriptor without a list.
    ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, nullptr, FALSE));
    SECURITY_ATTRIBUTES sa{sizeof sa, &sd, TRUE};
    HANDLE m = CreateMutexA(&sa, FALSE, "PreventSynchronism");
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(CloseHandle(m));
    // Only the revision passed above is accepted: another number fails, and so does a null
    // descriptor with the right one.
    EXPECT_FALSE(InitializeSecurityDescriptor(&sd, 2));
    EXPECT_FALSE(InitializeSecurityDescriptor(nullptr, SECURITY_DESCRIPTOR_REVISION));
}

}  // namespace
