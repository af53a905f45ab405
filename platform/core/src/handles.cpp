/*
 * Maps HANDLE values to shared kernel objects in one table for the process, and keeps the last
 * error code of each thread. InsertHandle gives out a number, LookupHandle turns it into a shared
 * reference, and RemoveHandle, used by CloseHandle, drops the table's reference. The base class
 * methods here are the failing defaults for objects that do not support an operation.
 */
#include <mutex>
#include <unordered_map>

#include "core/kernel_object.h"
#include "win/handles.h"

namespace plat {

namespace {

struct HandleTable {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
    std::uintptr_t next = 0x1000;
};

HandleTable& Table() {
    static HandleTable* table = new HandleTable;  // outlives static destructors of other modules
    return *table;
}

}  // namespace

// Fails at once whatever the timeout.
DWORD KernelObject::Wait(DWORD) {
    SetLastError(ERROR_INVALID_HANDLE);
    return kWaitFailed;
}

bool StreamObject::IoControl(DWORD, const void*, DWORD, void*, DWORD, DWORD*) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return false;
}

bool StreamObject::Seek(LONGLONG, DWORD, ULONGLONG*) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return false;
}

bool StreamObject::Size(ULONGLONG*) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return false;
}

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    std::uintptr_t value = t.next;
    // Numbers only go up and are not reused after removal, so a stale handle fails the lookup
    // instead of reaching a newer object.
    t.next += 4;
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

// The reference is copied under the lock, so the object survives a CloseHandle on another thread
// while the caller uses it.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

bool RemoveHandle(HANDLE handle) {
    // Declared before the lock so that it is destroyed after it: an object whose destructor closes
    // another handle would otherwise block on the mutex.
    std::shared_ptr<KernelObject> doomed;  // destroyed outside the table lock
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == t.objects.end()) return false;
    doomed = std::move(it->second);
    t.objects.erase(it);
    return true;
}

}  // namespace plat

namespace {
thread_local DWORD g_lastError = 0;
}

extern "C" {

DWORD WINAPI GetLastError() { return g_lastError; }
void WINAPI SetLastError(DWORD code) { g_lastError = code; }

BOOL WINAPI CloseHandle(HANDLE handle) {
    if (!plat::RemoveHandle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

}
