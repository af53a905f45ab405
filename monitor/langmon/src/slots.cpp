/*
 * Fills the spooler's function table and puts a port record between the spooler and the underlying
 * port monitor. OpenPortEx stores a copy of that monitor's functions in the record, and the
 * record's address is the handle that later calls look up with FindPort. A document runs
 * StartDocPort, WritePort and EndDocPort: the start takes a busy flag shared by the ports, and
 * EndDocPort or ClosePort gives it back, so a job on a second port waits for the first. Ports and
 * jobs are linked in under ListLock.
 */
#include "slots.h"

#include <cctype>
#include <cstring>

#include "job_start.h"
#include "job_state.h"
#include "monitor_records.h"
#include "win/error.h"
#include "win/handles.h"
#include "win/memory.h"
#include "win/spooler.h"
#include "win/sync.h"
#include "win/system.h"
#include "write_core.h"

namespace langmon {

namespace {

// A waiting StartDocPort tries the busy flag again at this interval, so a job can start up to half
// a second after the flag is free.
constexpr DWORD kBusyPollMs = 500;
// The busy flag's owner for a StartDocPort with a null handle.
const char kNoPort = 0;

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// The length in bytes of a port name as the spooler of the family passes
// it: 8-bit text on Windows 9x, UTF-16 otherwise (terminator not counted).
std::size_t NameBytes(LPCWSTR name, bool nt) {
    if (!nt) return std::strlen(reinterpret_cast<const char*>(name));
    std::size_t units = 0;
    while (name[units] != 0) ++units;
    return units * sizeof(WCHAR);
}

// The record's copy of the name, ended by two zero units whatever its form,
// so that no reader of three characters runs past it.
LPWSTR CopyName(LPCWSTR name, std::size_t bytes) {
    // GPTR zeroes the block, and the odd extra byte covers 8-bit names of odd length: 5 bytes get
    // a block of 10, so bytes 6 to 9 still form two whole zero units.
    auto* copy = static_cast<BYTE*>(GlobalAlloc(GPTR, bytes + 2 * sizeof(WCHAR) + 1));
    if (copy != nullptr) std::memcpy(copy, name, bytes);
    return reinterpret_cast<LPWSTR>(copy);
}

// Compares without regard to case. The end needs testing in one string only, because a shorter
// name has already failed the comparison at its terminator. The UTF-16 form folds just a to z, so
// accented letters must match exactly.
bool SameName(LPCWSTR a, LPCWSTR b, bool nt) {
    if (!nt) {
        const auto* x = reinterpret_cast<const unsigned char*>(a);
        const auto* y = reinterpret_cast<const unsigned char*>(b);
        for (;; ++x, ++y) {
            if (std::toupper(*x) != std::toupper(*y)) return false;
            if (*x == 0) return true;
        }
    }
    auto fold = [](WCHAR c) { return c >= u'a' && c <= u'z' ? static_cast<WCHAR>(c - u'a' + u'A') : c; };
    for (;; ++a, ++b) {
        if (fold(*a) != fold(*b)) return false;
        if (*a == 0) return true;
    }
}

// Frees the record with its event, its name and the jobs still chained to it. The record must be
// out of the port list, or never have been in it; a half-built one is fine, since its unset fields
// are null.
void FreePort(PORT_RECORD* port) {
    if (port->portEvent != nullptr) CloseHandle(port->portEvent);
    for (JOB_RECORD* job = port->jobs; job != nullptr;) {
        JOB_RECORD* next = job->next;
        FreeJob(job);
        job = next;
    }
    if (port->portName != nullptr) GlobalFree(port->portName);
    port->signature = 0;
    GlobalFree(port);
}

void Unlink(PORT_RECORD* port) {
    ListLock lock;
    // Walks the links rather than the records, so removing the head needs no special case; a
    // record that is not in the list changes nothing.
    for (PORT_RECORD** at = &PortList(); *at != nullptr; at = &(*at)->next)
        if (*at == port) {
            *at = port->next;
            return;
        }
}

// The job's printer, opened by the name StartDocPort got, so that the
// last-page report of EndDocPort reaches the spooler; null when it cannot
// be opened (the report then goes nowhere).
HANDLE OpenJobPrinter(LPWSTR printerName, bool nt) {
    HANDLE printer = nullptr;
    // The last error is put back after the attempt, so a printer that cannot be opened leaves no
    // trace in a StartDocPort that succeeds.
    const DWORD error = GetLastError();
    const BOOL ok = nt ? OpenPrinterW(printerName, &printer, nullptr)
                       : OpenPrinterA(reinterpret_cast<LPSTR>(printerName), &printer, nullptr);
    SetLastError(error);
    return ok ? printer : nullptr;
}

BOOL WINAPI OpenPortEx(LPWSTR portName, LPWSTR printerName, PHANDLE port, MONITOR* portMonitor) {
    (void)printerName;
    // These five functions are required here because later calls use most of them without a test.
    // pfnEndDocPort and pfnGetPrinterDataFromPort may be null and are tested where this file calls
    // them.
    if (portMonitor == nullptr || portMonitor->pfnOpenPort == nullptr || portMonitor->pfnStartDocPort == nullptr ||
        portMonitor->pfnWritePort == nullptr || portMonitor->pfnReadPort == nullptr ||
        portMonitor->pfnClosePort == nullptr)
        return Fail(ERROR_INVALID_PRINT_MONITOR);
    if (portName == nullptr || port == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    const bool nt = NtFamily();
    PORT_RECORD* record = nullptr;
    {
        // One lock spans the search and the insertion, so two threads opening the same name cannot
        // both find it free.
        ListLock lock;
        for (PORT_RECORD* p = PortList(); p != nullptr; p = p->next)
            if (SameName(p->portName, portName, nt)) return Fail(ERROR_BUSY);
        // Auto-reset and signalled at first: the first StartDocPort passes its wait at once and
        // takes the signal, which EndDocPort then sets again.
        HANDLE event = CreateEventA(nullptr, FALSE, TRUE, nullptr);
        if (event == nullptr) return FALSE;
        record = static_cast<PORT_RECORD*>(GlobalAlloc(GPTR, sizeof(PORT_RECORD)));
        if (record == nullptr) {
            CloseHandle(event);
            return FALSE;
        }
        record->portEvent = event;
        record->portName = CopyName(portName, NameBytes(portName, nt));
        if (record->portName == nullptr) {
            FreePort(record);
            return FALSE;
        }
        record->portMonitor = *portMonitor;
        record->signature = kPortSignature;
        record->next = PortList();
        PortList() = record;
    }
    // The port monitor is called outside the lock, with the record already listed, so a second
    // open of the name meanwhile gets ERROR_BUSY. On failure the record is unlinked before it is
    // freed, and the monitor's error is kept across that cleanup.
    if (!portMonitor->pfnOpenPort(portName, &record->portMonitorHandle)) {
        const DWORD error = GetLastError();
        Unlink(record);
        FreePort(record);
        SetLastError(error);
        return FALSE;
    }
    *port = record;
    return TRUE;
}

// Takes the busy flag, starts the document on the port monitor, runs the job start and chains a
// job record for EndDocPort to report. Arguments are checked only once the flag is held, so a bad
// call can also wait for a running job. Every failure after that point gives the flag back.
BOOL WINAPI StartDocPort(HANDLE port, LPWSTR printerName, DWORD jobId, DWORD level, LPBYTE docInfo) {
    PORT_RECORD* record = FindPort(port);
    // This port's open document holds the busy flag: waiting for it would
    // never end.
    if (record != nullptr && (PortFlags(record) & kDocumentOpen) != 0) return Fail(ERROR_BUSY);
    // For a valid port the owner is the record's address, the same value that EndDocPort and
    // ClosePort release with.
    const void* owner = port != nullptr ? static_cast<const void*>(port) : &kNoPort;
    while (!Busy().TryTake(owner)) Sleep(kBusyPollMs);
    // Gives the flag back before setting the error, so the release cannot overwrite it. Zero means
    // that no new error is set, as after a failed GlobalAlloc.
    auto refuse = [owner](DWORD error) {
        Busy().Release(owner);
        if (error != 0) SetLastError(error);
        return FALSE;
    };
    const bool nt = NtFamily();
    const bool noPrinter = printerName == nullptr ||
                           (nt ? printerName[0] == 0 : *reinterpret_cast<const char*>(printerName) == 0);
    if (record == nullptr || docInfo == nullptr || noPrinter) return refuse(ERROR_INVALID_PARAMETER);
    if (level != 2) return refuse(ERROR_INVALID_LEVEL);
    // Tested again because another thread may have opened a document on this port while this one
    // waited for the flag.
    if ((PortFlags(record) & kDocumentOpen) != 0) return refuse(ERROR_BUSY);
    // Allocated before the port monitor is started, so running out of memory cannot leave a
    // started document without its job record.
    auto* job = static_cast<JOB_RECORD*>(GlobalAlloc(GPTR, sizeof(JOB_RECORD)));
    if (job == nullptr) return refuse(0);

    SetPortFlags(record, kDocumentOpen, 0);
    if (!record->portMonitor.pfnStartDocPort(record->portMonitorHandle, printerName, jobId, 2, docInfo)) {
        const DWORD error = GetLastError();
        SetPortFlags(record, 0, kDocumentOpen);
        GlobalFree(job);
        Busy().Release(owner);
        SetLastError(error);
        return FALSE;
    }
    RunJobStart(record, printerName, jobId, 2, reinterpret_cast<const DOC_INFO_2W*>(docInfo));
    job->printer = OpenJobPrinter(printerName, nt);
    job->jobId = jobId;
    job->flags = 1;
    {
        ListLock lock;
        job->next = record->jobs;
        record->jobs = job;
    }
    WaitForSingleObject(record->portEvent, INFINITE);
    return TRUE;
}

// Any nonzero result of WriteCore becomes TRUE, even with *written at 0: a held or paused job is
// no error, and the spooler offers the bytes again. Only a failed pass-through write returns
// FALSE.
BOOL WINAPI WritePort(HANDLE port, LPBYTE buffer, DWORD count, LPDWORD written) {
    PORT_RECORD* record = FindPort(port);
    if (record == nullptr || written == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    return WriteCore(record, buffer, count, written) != 0;
}

BOOL WINAPI ReadPort(HANDLE port, LPBYTE buffer, DWORD count, LPDWORD read) {
    PORT_RECORD* record = FindPort(port);
    if (record == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    return record->portMonitor.pfnReadPort(record->portMonitorHandle, buffer, count, read);
}

BOOL WINAPI EndDocPort(HANDLE port) {
    // A bad handle changes nothing: the running job keeps its busy flag.
    PORT_RECORD* record = FindPort(port);
    if (record == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    // Runs before the port monitor's EndDocPort because it may still write to the port: a job cut
    // short gets its cancel sequence here.
    EndCore(record);
    if (record->portMonitor.pfnEndDocPort != nullptr) record->portMonitor.pfnEndDocPort(record->portMonitorHandle);
    // The records are cut from the list under the lock and reported outside
    // it: SetJob is a call into the spooler.
    const bool nt = Job().ntFamily;
    for (JOB_RECORD* job = TakeFinishedJobs(record); job != nullptr;) {
        JOB_RECORD* next = job->next;
        if (nt) SetJobW(job->printer, job->jobId, 0, nullptr, JOB_CONTROL_LAST_PAGE_EJECTED);
        else SetJobA(job->printer, job->jobId, 0, nullptr, JOB_CONTROL_LAST_PAGE_EJECTED);
        FreeJob(job);
        job = next;
    }
    // The open mark goes first and the busy flag last, so a StartDocPort that gets the flag next
    // finds this port closed and its event signalled.
    SetPortFlags(record, 0, kDocumentOpen);
    SetEvent(record->portEvent);
    Busy().Release(record);
    return TRUE;
}

BOOL WINAPI ClosePort(HANDLE port) {
    PORT_RECORD* record = FindPort(port);
    if (record == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    // Read before the mark is cleared, since it decides below whether this port holds the busy
    // flag.
    const bool documentOpen = (PortFlags(record) & kDocumentOpen) != 0;
    SetPortFlags(record, 0, kDocumentOpen);
    if (record->portMonitor.pfnClosePort != nullptr) record->portMonitor.pfnClosePort(record->portMonitorHandle);
    Unlink(record);
    // A port closed with its document open gives the flag back, or no other
    // job could ever start.
    if (documentOpen) Busy().Release(record);
    FreePort(record);
    return TRUE;
}

BOOL WINAPI GetPrinterDataFromPort(HANDLE port, DWORD controlId, LPWSTR valueName, LPWSTR inBuffer, DWORD inSize,
                                   LPWSTR outBuffer, DWORD outSize, LPDWORD returned) {
    PORT_RECORD* record = FindPort(port);
    // The port monitor's function is optional, so its absence is reported to the caller as an
    // invalid parameter.
    if (record == nullptr || controlId == 0 || record->portMonitor.pfnGetPrinterDataFromPort == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    return record->portMonitor.pfnGetPrinterDataFromPort(record->portMonitorHandle, controlId, valueName, inBuffer,
                                                         inSize, outBuffer, outSize, returned);
}

}  // namespace

BOOL InitializeMonitor(LPWSTR registryRoot, LPMONITOR table) {
    if (registryRoot == nullptr || registryRoot[0] == 0 || table == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    EnsureLibraryLock();
    *table = MONITOR{nullptr,     nullptr, &OpenPortEx, &StartDocPort, &WritePort, &ReadPort,
                     &EndDocPort, &ClosePort, nullptr,  nullptr,       nullptr,    &GetPrinterDataFromPort,
                     nullptr};
    return TRUE;
}

}  // namespace langmon
