/*
 * Keeps the port list, its lock and the busy flag. The lock must have been made before a ListLock
 * is taken, and whoever walks or changes the lists holds one.
 */
#include "monitor_records.h"

#include "win/handles.h"
#include "win/memory.h"
#include "win/spooler.h"

namespace langmon {

namespace {

CRITICAL_SECTION g_lock;
std::atomic<bool> g_lockMade{false};
PORT_RECORD* g_ports = nullptr;

}  // namespace

void CreateLibraryLock() {
    // The exchange lets just one caller initialise the lock, however often this runs.
    if (g_lockMade.exchange(true)) return;
    InitializeCriticalSection(&g_lock);
}

void EnsureLibraryLock() { CreateLibraryLock(); }

ListLock::ListLock() { EnterCriticalSection(&g_lock); }
ListLock::~ListLock() { LeaveCriticalSection(&g_lock); }

PORT_RECORD*& PortList() { return g_ports; }

PORT_RECORD* FindPort(HANDLE handle) {
    if (handle == nullptr) return nullptr;
    ListLock lock;
    // The handle is only compared with listed records; the signature is read from a match, never
    // through an unknown pointer.
    for (PORT_RECORD* p = g_ports; p != nullptr; p = p->next)
        if (p == handle) return p->signature == kPortSignature ? p : nullptr;
    return nullptr;
}

DWORD PortFlags(PORT_RECORD* port) {
    ListLock lock;
    return port->flags;
}

void SetPortFlags(PORT_RECORD* port, DWORD set, DWORD clear) {
    ListLock lock;
    // Clearing comes first, so a bit in both masks ends up set.
    port->flags = (port->flags & ~clear) | set;
}

void FreeJob(JOB_RECORD* job) {
    if (job == nullptr) return;
    if (job->printer != nullptr) ClosePrinter(job->printer);
    GlobalFree(job);
}

JOB_RECORD* TakeFinishedJobs(PORT_RECORD* port) {
    ListLock lock;
    if (port->jobs == nullptr) return nullptr;
    const DWORD newest = port->jobs->jobId;
    JOB_RECORD** link = nullptr;
    // The last match wins: with ids 7, 5, 7, 3 the chain 7, 3 is taken and 7, 5 stay.
    for (JOB_RECORD** at = &port->jobs; *at != nullptr; at = &(*at)->next)
        if ((*at)->jobId == newest) link = at;
    JOB_RECORD* taken = *link;
    *link = nullptr;
    return taken;
}

bool BusyFlag::TryTake(const void* owner) {
    const void* expected = nullptr;
    return owner_.compare_exchange_strong(expected, owner);
}

void BusyFlag::Release(const void* owner) {
    const void* expected = owner;
    // Does nothing when another owner holds the flag or it is free.
    owner_.compare_exchange_strong(expected, nullptr);
}

BusyFlag& Busy() {
    static BusyFlag flag;
    return flag;
}

}  // namespace langmon
