// Printer handles, documents, raw output and jobs: the client side of the
// spooler service.
#include "win/spooler.h"
#include "win/testing/spooler.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "spooler_client.h"
#include "spooler_client/spooler_devmode.h"
#include "spooler_pack.h"
#include "spooler_client/spooler_records_wire.h"
#include "win/codepage.h"
#include "win/error.h"

namespace plat {

namespace {

using namespace spool;

// Counts the coming writes still to be cut short: ShortPrinterWrites sets it and WritePrinter uses
// one up through Take.
std::atomic<int> g_shortWrites{0};
// Upper limit in bytes for each of those writes; 0 makes the write fail with ERROR_WRITE_FAULT
// instead.
std::atomic<DWORD> g_shortAccept{0};
std::atomic<int> g_failDeletePrinter{0};
// Needed because a string, unlike the atomic counters above, can't be read while another thread
// replaces it.
std::mutex g_refusedLock;
std::string g_refusedPrinter;  // UTF-8; empty: none

// The case of letters doesn't matter: with "Laser" set, opening "laser" is refused too.
bool Refused(const std::string& name) {
    std::lock_guard lock(g_refusedLock);
    return !g_refusedPrinter.empty() && EqualNoCaseUtf8(g_refusedPrinter, name);
}

// Uses up one of a counter's remaining uses and says whether there was one. With a count of 2 and
// three threads calling at once, two get true and the third gets false.
bool Take(std::atomic<int>& counter) {
    int n = counter.load();
    // A failed exchange reloads n with the current count, so the test runs again on fresh data and
    // ends once other threads have used up the rest.
    while (n > 0)
        if (counter.compare_exchange_weak(n, n - 1)) return true;
    return false;
}

// Null becomes empty text in both overloads, so the optional strings of the A and W calls can be
// passed on without a test of their own.
std::string Utf8(LPCWSTR s) { return s == nullptr ? std::string() : WideToUtf8(std::u16string_view(s)); }
std::string Utf8(LPCSTR s) { return s == nullptr ? std::string() : AnsiToUtf8(s); }

// Opens a handle with the request that makes a connection one (add or open).
HANDLE HandleFrom(const wire::Writer& request) {
    // Each handle gets a connection of its own, which moves into the printer object only after the
    // service has accepted the request. On failure no handle is made.
    auto connection = wire::Connection::Open();
    if (!connection) return nullptr;
    if (!connection->Call(request)) return nullptr;
    return InsertHandle(std::make_shared<PrinterObject>(std::move(*connection)));
}

// A settings record's size from its header: dmSize + dmDriverExtra, read at
// the offsets of the wide or the narrow device mode.
std::string RecordBytes(const void* devmode, bool wide) {
    if (devmode == nullptr) return {};
    const auto* p = static_cast<const BYTE*>(devmode);
    // The device name in front takes 32 units, 64 bytes wide or 32 narrow, and two 16-bit version
    // words follow. That puts dmSize at 64 + 4 = 68 or 32 + 4 = 36, with dmDriverExtra two bytes
    // further on.
    const size_t at = wide ? 68 : 36;
    // Both words are little-endian: the bytes DC 00 64 00 mean 220 + 100, so 320 bytes are copied.
    // No length comes with the pointer, so the caller's memory must hold as much as its header
    // says.
    const size_t size = p[at] | (p[at + 1] << 8), extra = p[at + 2] | (p[at + 3] << 8);
    return std::string(reinterpret_cast<const char*>(p), size + extra);
}

// Common end of AddPrinterA and AddPrinterW; the record must already be in the wide form, or empty
// when the caller gave none.
HANDLE AddPrinter(const std::string& name, const std::string& port, const std::string& driver, DWORD attributes,
                  const std::string& record) {
    if (name.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    wire::Writer w(wire::kAddPrinter);
    w.Text(name).Text(port).Text(driver).U32(attributes).Text(record);
    return HandleFrom(w);
}

HANDLE OpenByName(const std::string& name, bool admin) {
    // Tested before a connection is opened, so a refused name never gets to the service.
    if (Refused(name)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    wire::Writer w(wire::kOpenPrinter);
    w.Text(name).U32(admin ? 1 : 0);
    return HandleFrom(w);
}

// A handle opened without defaults, or asking for more than use, may administer.
bool AdminAccess(bool hasDefaults, DWORD access) {
    // PRINTER_ACCESS_USE alone leaves no bit after the mask and gives false;
    // PRINTER_ACCESS_ADMINISTER, alone or with it, leaves one and gives true.
    return !hasDefaults || access == 0 || (access & ~PRINTER_ACCESS_USE) != 0;
}

// For requests without operands: the handle's own connection tells the service which printer is
// meant. A bad handle and a failed request both give false.
bool Simple(HANDLE printer, wire::Op op) {
    auto p = PrinterOf(printer);
    return p && p->Call(wire::Writer(op));
}

template <typename Record, typename Char>
BOOL PackJobs(const std::vector<JobView>& jobs, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned) {
    return PackRecordsWith<Record, Char>(
        jobs.size(),
        [&](size_t i) {
            // The position in this list is the index into t below, so a string added or moved here
            // must be moved there as well.
            const auto& j = jobs[i];
            return std::vector<std::basic_string<Char>>{Out<Char>(j.printer), Out<Char>(""), Out<Char>(j.user),
                                                        Out<Char>(j.document), Out<Char>(j.datatype), Out<Char>("")};
        },
        [](size_t) { return std::string(); },
        [&](size_t i, Record& r, const std::vector<Char*>& t, LPBYTE) {
            const auto& j = jobs[i];
            r.JobId = j.id;
            r.pPrinterName = t[0];
            r.pMachineName = t[1];
            r.pUserName = t[2];
            r.pDocument = t[3];
            r.pDatatype = t[4];
            r.pStatus = t[5];
            r.Status = j.status;
            r.Priority = 1;
            r.Position = j.position;
            r.TotalPages = j.totalPages;
            r.PagesPrinted = j.pagesPrinted;
            r.Submitted = j.submitted;
        },
        buffer, size, needed, returned);
}

// Fetches the printer's whole job list; EnumJobsOf and GetJobOf pick from it on this side. No
// value means failure, while a printer without jobs gives an empty list.
std::optional<std::vector<JobView>> Jobs(HANDLE printer) {
    auto p = PrinterOf(printer);
    if (!p) return std::nullopt;
    auto answer = p->Call(wire::Writer(wire::kListJobs));
    if (!answer) return std::nullopt;
    wire::Reader r(*answer);
    auto jobs = wire::GetList(r, wire::GetJob);
    if (!jobs) SetLastError(ERROR_INVALID_DATA);
    return jobs;
}

template <typename Record, typename Char>
BOOL EnumJobsOf(HANDLE printer, DWORD first, DWORD count, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                LPDWORD returned) {
    if (needed == nullptr || returned == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *needed = *returned = 0;
    if (level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    auto jobs = Jobs(printer);
    if (!jobs) return FALSE;
    std::vector<JobView> part;
    // first is a position in the list, not a job id. With 4 jobs, first 2 and count 3, the jobs at
    // 2 and 3 are taken. Comparing part.size() with count avoids the sum first + count, which
    // could overflow; a first past the end leaves the part empty.
    for (size_t i = first; i < jobs->size() && part.size() < count; ++i) part.push_back((*jobs)[i]);
    return PackJobs<Record, Char>(part, buffer, size, needed, returned);
}

template <typename Record, typename Char>
BOOL GetJobOf(HANDLE printer, DWORD id, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed) {
    if (needed == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *needed = 0;
    if (level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    auto jobs = Jobs(printer);
    if (!jobs) return FALSE;
    // The job is found by filtering the full list, so an id that has left the queue ends in
    // ERROR_INVALID_PARAMETER below.
    std::erase_if(*jobs, [&](const JobView& j) { return j.id != id; });
    if (jobs->empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // GetJob has no count to report, but the shared packing code wants somewhere to put one.
    DWORD returned = 0;
    return PackJobs<Record, Char>(*jobs, buffer, size, needed, &returned);
}

BOOL SetJobOf(HANDLE printer, DWORD id, DWORD level, DWORD command) {
    auto p = PrinterOf(printer);
    if (!p) return FALSE;
    // Only commands are taken: level 0 is the one level without a job record, which is why SetJobA
    // and SetJobW drop their record pointer.
    if (level != 0) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    wire::Writer w(wire::kSetJob);
    w.U32(id).U32(command);
    return p->Call(w) ? TRUE : FALSE;
}

// Returns the new job's id, or 0 on failure. A and W callers have already turned their strings
// into UTF-8.
DWORD StartDoc(HANDLE printer, DWORD level, const std::string& document, const std::string& datatype) {
    auto p = PrinterOf(printer);
    if (!p) return 0;
    if (level != 1 && level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return 0;
    }
    // The job carries its owner's display: what a monitor starts for it
    // appears there.
    wire::Writer w(wire::kStartDoc);
    w.Text(document).Text(datatype);
    wire::Put(w, process::OwnDisplayEnvironment());
    auto answer = p->Call(w);
    if (!answer) return 0;
    wire::Reader r(*answer);
    const DWORD id = r.U32();
    // Ties the handle to the job, which maps the job's cancel word and clears an earlier job's
    // cancelled mark. From here WritePrinter can notice a cancel without a request.
    p->SetJob(id);
    return id;
}

}  // namespace

namespace spool {

// The returned pointer shares ownership, so the object outlives a ClosePrinter on another thread
// for as long as the caller holds it.
std::shared_ptr<PrinterObject> PrinterOf(HANDLE h) {
    auto p = LookupHandleAs<PrinterObject>(h);
    if (!p) SetLastError(ERROR_INVALID_HANDLE);
    return p;
}

}  // namespace spool

}  // namespace plat

using namespace plat;
using namespace plat::spool;

extern "C" {

HANDLE WINAPI AddPrinterW(LPWSTR serverName, DWORD level, LPBYTE printer) {
    if (level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return nullptr;
    }
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(printer);
    // Only the local machine is served, hence no server name. Printer and port are required; the
    // driver name and settings record may be null.
    if (serverName != nullptr || info == nullptr || info->pPrinterName == nullptr || info->pPortName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return AddPrinter(Utf8(info->pPrinterName), Utf8(info->pPortName), Utf8(info->pDriverName), info->Attributes,
                      RecordBytes(info->pDevMode, true));
}

HANDLE WINAPI AddPrinterA(LPSTR serverName, DWORD level, LPBYTE printer) {
    if (level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return nullptr;
    }
    auto* info = reinterpret_cast<PRINTER_INFO_2A*>(printer);
    if (serverName != nullptr || info == nullptr || info->pPrinterName == nullptr || info->pPortName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The service keeps the wide form of the settings record.
    std::string record;
    if (info->pDevMode != nullptr) {
        // The result is empty when the header can't be right, for instance with a dmSize below 40,
        // which would end before the two size words do.
        record = plat::spool::WideDevmode(RecordBytes(info->pDevMode, false));
        if (record.empty()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    }
    return AddPrinter(Utf8(info->pPrinterName), Utf8(info->pPortName), Utf8(info->pDriverName), info->Attributes,
                      record);
}

BOOL WINAPI DeletePrinter(HANDLE printer) {
    auto p = PrinterOf(printer);
    if (!p) return FALSE;
    // Comes after the handle check, so a call with a bad handle doesn't use up one of the arranged
    // failures.
    if (Take(g_failDeletePrinter)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The handle stays in the table; the caller still has to close it with ClosePrinter.
    return p->Call(wire::Writer(wire::kDeletePrinter)) ? TRUE : FALSE;
}

BOOL WINAPI OpenPrinterW(LPWSTR printerName, HANDLE* printer, PRINTER_DEFAULTSW* defaults) {
    // Checked before the output is touched. After this, a failed open stores a null handle there.
    if (printer == nullptr || printerName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *printer = OpenByName(Utf8(printerName), AdminAccess(defaults != nullptr, defaults ? defaults->DesiredAccess : 0));
    return *printer != nullptr;
}

BOOL WINAPI OpenPrinterA(LPSTR printerName, HANDLE* printer, PRINTER_DEFAULTSA* defaults) {
    if (printer == nullptr || printerName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *printer = OpenByName(Utf8(printerName), AdminAccess(defaults != nullptr, defaults ? defaults->DesiredAccess : 0));
    return *printer != nullptr;
}

BOOL WINAPI ClosePrinter(HANDLE printer) {
    auto p = PrinterOf(printer);
    if (!p) return FALSE;
    // Ends the document the handle has open; the connection goes with the handle.
    const bool ok = p->Call(wire::Writer(wire::kClosePrinter)).has_value();
    // Runs even when the request failed, so the handle is gone after a FALSE too. The local
    // pointer keeps the object alive until this function returns.
    RemoveHandle(printer);
    return ok ? TRUE : FALSE;
}

BOOL WINAPI WritePrinter(HANDLE printer, LPVOID buffer, DWORD count, LPDWORD written) {
    DWORD dummy = 0;
    // Lets the rest of the function count through written without testing for null.
    if (written == nullptr) written = &dummy;
    *written = 0;
    auto p = PrinterOf(printer);
    if (!p) return FALSE;
    if (buffer == nullptr && count != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Answered from the handle's own state and the shared cancel word, before anything is sent. A
    // cancelled write also leaves the arranged short writes unused.
    if (p->Cancelled()) {
        SetLastError(ERROR_PRINT_CANCELLED);
        return FALSE;
    }
    if (Take(g_shortWrites)) {
        // Limited by count, so a generous setting can't stretch the write past the caller's
        // buffer.
        const DWORD accept = std::min(g_shortAccept.load(), count);
        if (accept == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return FALSE;
        }
        count = accept;
    }
    const auto* data = static_cast<const char*>(buffer);
    // The body runs once even for a count of 0, which sends one empty piece. Otherwise a count of
    // two full pieces plus 10 bytes takes three requests.
    do {
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(count - *written, wire::kPiece));
        // The piece goes behind its length without a copy.
        wire::Writer w(wire::kWrite);
        w.U32(piece);
        auto answer = p->Call(w, std::string_view(data + *written, piece));
        // Once some pieces have gone through, the call succeeds with the shorter count in written;
        // only a failure on the first piece gives FALSE.
        if (!answer) return *written > 0 ? TRUE : FALSE;
        wire::Reader r(*answer);
        // Capped at the piece sent, so written can't run past count whatever the answer says. The
        // answer holds the bytes taken first and the job id second, and must be read in that
        // order.
        const DWORD taken = std::min(r.U32(), piece);
        // The same id again changes nothing, so a cancelled mark survives; a new id replaces the
        // mapped cancel word.
        p->SetJob(r.U32());
        *written += taken;
        // A partly taken piece ends the loop, and the caller learns from written where to go on.
        if (taken < piece) break;
    } while (*written < count);
    return TRUE;
}

DWORD WINAPI StartDocPrinterW(HANDLE printer, DWORD level, LPBYTE docInfo) {
    auto* info = reinterpret_cast<DOC_INFO_1W*>(docInfo);
    if (info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Levels 1 and 2 start with the same fields, so one cast serves both; StartDoc rejects the
    // other levels.
    return StartDoc(printer, level, Utf8(info->pDocName), Utf8(info->pDatatype));
}

DWORD WINAPI StartDocPrinterA(HANDLE printer, DWORD level, LPBYTE docInfo) {
    auto* info = reinterpret_cast<DOC_INFO_1A*>(docInfo);
    if (info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return StartDoc(printer, level, Utf8(info->pDocName), Utf8(info->pDatatype));
}

BOOL WINAPI StartPagePrinter(HANDLE printer) { return Simple(printer, wire::kStartPage) ? TRUE : FALSE; }
BOOL WINAPI EndPagePrinter(HANDLE printer) { return Simple(printer, wire::kEndPage) ? TRUE : FALSE; }

BOOL WINAPI EndDocPrinter(HANDLE printer) {
    const bool ok = Simple(printer, wire::kEndDoc);
    // Lets go of the job's cancel word and clears the cancelled mark, but only on success: after a
    // failure the handle still belongs to its job.
    if (ok) PrinterOf(printer)->SetJob(0);
    return ok ? TRUE : FALSE;
}

BOOL WINAPI AbortPrinter(HANDLE printer) {
    const bool ok = Simple(printer, wire::kAbort);
    // As in EndDocPrinter, a cancelled mark doesn't carry over to the handle's next document.
    if (ok) PrinterOf(printer)->SetJob(0);
    return ok ? TRUE : FALSE;
}

BOOL WINAPI EnumJobsA(HANDLE printer, DWORD firstJob, DWORD count, DWORD level, LPBYTE jobs, DWORD size,
                      LPDWORD needed, LPDWORD returned) {
    return EnumJobsOf<JOB_INFO_1A, char>(printer, firstJob, count, level, jobs, size, needed, returned);
}

BOOL WINAPI EnumJobsW(HANDLE printer, DWORD firstJob, DWORD count, DWORD level, LPBYTE jobs, DWORD size,
                      LPDWORD needed, LPDWORD returned) {
    return EnumJobsOf<JOB_INFO_1W, char16_t>(printer, firstJob, count, level, jobs, size, needed, returned);
}

BOOL WINAPI GetJobA(HANDLE printer, DWORD jobId, DWORD level, LPBYTE job, DWORD size, LPDWORD needed) {
    return GetJobOf<JOB_INFO_1A, char>(printer, jobId, level, job, size, needed);
}

BOOL WINAPI GetJobW(HANDLE printer, DWORD jobId, DWORD level, LPBYTE job, DWORD size, LPDWORD needed) {
    return GetJobOf<JOB_INFO_1W, char16_t>(printer, jobId, level, job, size, needed);
}

BOOL WINAPI SetJobA(HANDLE printer, DWORD jobId, DWORD level, LPBYTE, DWORD command) {
    return SetJobOf(printer, jobId, level, command);
}

BOOL WINAPI SetJobW(HANDLE printer, DWORD jobId, DWORD level, LPBYTE, DWORD command) {
    return SetJobOf(printer, jobId, level, command);
}

}  // extern "C"

namespace plat {

bool PrinterJobCancelled(HANDLE printer) {
    // Looks the handle up directly instead of through PrinterOf, so a bad handle is just "not
    // cancelled" and doesn't raise ERROR_INVALID_HANDLE here.
    auto p = LookupHandleAs<spool::PrinterObject>(printer);
    return p && p->Cancelled();
}

}  // namespace plat

namespace plat::test {

void ShortPrinterWrites(DWORD accept, int count) {
    // Stored before the count: a write that sees the new count then also sees the new limit.
    g_shortAccept = accept;
    g_shortWrites = count;
}

void RefusePrinterOpen(std::string_view printerName) {
    std::lock_guard lock(g_refusedLock);
    // Holds one name at a time; a new call replaces the last one, and an empty name ends the
    // refusal.
    g_refusedPrinter = AnsiToUtf8(printerName);
}

// Replaces what is left of an earlier count rather than adding to it; 0 disarms it.
void FailDeletePrinter(int count) { g_failDeletePrinter = count; }

bool WaitForPrinterCaughtUp(HANDLE printer, DWORD ms) {
    auto p = PrinterOf(printer);
    if (!p) return false;
    wire::Writer w(wire::kWaitPrinted);
    w.U32(ms);
    // The request holds the handle's connection until it is answered, so other threads' requests
    // on the same handle wait as well.
    return p->Call(w).has_value();
}

bool WaitForIdleSpooler(DWORD ms) {
    wire::Writer w(wire::kWaitIdle);
    w.U32(ms);
    // Concerns the whole service rather than one printer, so it needs no handle.
    return wire::CallOnce(w).has_value();
}

void StopSpooler() {
    auto c = wire::Connection::OpenExisting();
    // Without a connection there is nothing to stop, and the answer is of no interest.
    if (c) c->Call(wire::Writer(wire::kStop));
}

}  // namespace plat::test
