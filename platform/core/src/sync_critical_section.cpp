// Critical sections: a std::mutex built in the section's own storage, plus
// the owner and recursion count, so the owning thread can enter again.
// Building it in place lets InitializeCriticalSection run again on a section
// without leaking anything.
#include <atomic>
#include <mutex>
#include <new>

#include "win/sync.h"
#include "win/thread.h"

namespace {

static_assert(sizeof(std::mutex) <= sizeof(CRITICAL_SECTION::Lock));
static_assert(alignof(std::mutex) <= alignof(CRITICAL_SECTION));

std::mutex& LockOf(LPCRITICAL_SECTION section) {
    return *std::launder(reinterpret_cast<std::mutex*>(section->Lock));
}

std::atomic_ref<DWORD> Owner(LPCRITICAL_SECTION section) { return std::atomic_ref<DWORD>(section->OwningThread); }

}  // namespace

extern "C" {

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section) {
    if (section == nullptr) return;
    new (section->Lock) std::mutex;
    section->OwningThread = 0;
    section->RecursionCount = 0;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section) {
    if (section == nullptr) return;
    DWORD self = GetCurrentThreadId();
    if (Owner(section).load(std::memory_order_relaxed) != self) {
        LockOf(section).lock();
        Owner(section).store(self, std::memory_order_relaxed);
    }
    ++section->RecursionCount;
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION section) {
    if (section == nullptr) return FALSE;
    DWORD self = GetCurrentThreadId();
    if (Owner(section).load(std::memory_order_relaxed) != self) {
        if (!LockOf(section).try_lock()) return FALSE;
        Owner(section).store(self, std::memory_order_relaxed);
    }
    ++section->RecursionCount;
    return TRUE;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section) {
    // A thread that does not own the section leaves it untouched.
    if (section == nullptr || Owner(section).load(std::memory_order_relaxed) != GetCurrentThreadId()) return;
    if (--section->RecursionCount == 0) {
        Owner(section).store(0, std::memory_order_relaxed);
        LockOf(section).unlock();
    }
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section) {
    if (section == nullptr) return;
    LockOf(section).~mutex();
    section->OwningThread = 0;
    section->RecursionCount = 0;
}

}
