// The language monitor's records: one per open port (the handle the spooler
// passes back to every slot) and one per started document, the lock that
// guards their lists, and the busy flag that lets one job run at a time
// across all ports of the process.
#pragma once

#include <atomic>

#include "win/monitor.h"
#include "win/sync.h"
#include "win/types.h"

namespace langmon {

inline constexpr DWORD kPortSignature = 0x4F4A;
// Port flags.
inline constexpr DWORD kDocumentOpen = 0x001;  // from StartDocPort to EndDocPort or ClosePort
inline constexpr DWORD kWriteFailed = 0x100;   // the last write through the port monitor failed

struct JOB_RECORD {
    JOB_RECORD* next;
    HANDLE printer;  // the job's printer, for the last-page report; closed with the record
    DWORD jobId;
    DWORD flags;  // bit 0: the document started
};

struct PORT_RECORD {
    DWORD signature;
    PORT_RECORD* next;
    // The name given to OpenPortEx: UTF-16, or on Windows 9x the spooler's
    // 8-bit text carried unchanged; either way ended by two zero units.
    LPWSTR portName;
    DWORD flags;
    JOB_RECORD* jobs;  // newest first
    HANDLE portMonitorHandle;
    // Auto-reset, created signalled: StartDocPort waits on it at its end,
    // EndDocPort sets it.
    HANDLE portEvent;
    MONITOR portMonitor;  // a copy of all 13 slots of the port monitor's table
};

// Library lock: made on process attach; EnsureLibraryLock makes it for a
// library whose attach entry did not run.
void CreateLibraryLock();
void EnsureLibraryLock();

// Holds the lock around the port list and the job lists for its life; never
// held across a call into the port monitor or the spooler.
class ListLock {
public:
    ListLock();
    ~ListLock();
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;
};

// The port list head (newest first); only under ListLock.
PORT_RECORD*& PortList();

// The record behind a handle the spooler passed: null unless it is a port
// record of this library's list with its signature. A null, stale or foreign
// handle is never dereferenced.
PORT_RECORD* FindPort(HANDLE handle);

// Port flags, read and changed under the lock.
DWORD PortFlags(PORT_RECORD* port);
void SetPortFlags(PORT_RECORD* port, DWORD set, DWORD clear);

// Frees a job record, closing its printer handle when it is set.
void FreeJob(JOB_RECORD* job);
// EndDocPort's cut of the port's job list, under the lock: the record of the
// newest job id (its last one in list order) and every older record behind
// it, unlinked, as a chain for the caller to report and free.
JOB_RECORD* TakeFinishedJobs(PORT_RECORD* port);

// The busy flag, with the port that took it: only that port's EndDocPort,
// its failing StartDocPort or its ClosePort while a document is open give it
// back, so that a bad handle or another port cannot free the running job's
// flag.
class BusyFlag {
public:
    // One atomic test-and-set: true when the flag was free and is now owner's.
    bool TryTake(const void* owner);
    // Frees the flag when owner holds it.
    void Release(const void* owner);
    const void* Owner() const { return owner_.load(); }

private:
    std::atomic<const void*> owner_{nullptr};
};
BusyFlag& Busy();

}  // namespace langmon
