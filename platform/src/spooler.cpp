// Printers, forms and raw output to a printer's port.
#include "win/spooler.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>

#include <unistd.h>

#include "kernel_object.h"
#include "path_resolve.h"
#include "spooler_store.h"
#include "win/codepage.h"
#include "win/error.h"
#include "win/root.h"

namespace plat {

namespace {

// Failures set through plat::test at the end of this code. Each count says how many coming calls
// are to fail or fall short, and Take uses up one per call.
std::atomic<int> g_shortWrites{0};
std::atomic<DWORD> g_shortAccept{0};
std::atomic<int> g_failEnumForms{0};
std::atomic<int> g_failDeletePrinter{0};
std::mutex g_refusedLock;
std::string g_refusedPrinter;  // UTF-8; empty: none

bool Refused(const std::string& name) {
    std::lock_guard lock(g_refusedLock);
    return !g_refusedPrinter.empty() && EqualNoCaseUtf8(g_refusedPrinter, name);
}

// Takes one from the counter unless it is zero. A failed exchange loads the present value into n
// and the loop tests it again, so two threads that both saw 1 cannot both succeed or push the
// counter below zero.
bool Take(std::atomic<int>& counter) {
    int n = counter.load();
    while (n > 0)
        if (counter.compare_exchange_weak(n, n - 1)) return true;
    return false;
}

// A null pointer becomes an empty string, so optional names need no test of their own.
std::string Utf8(LPCWSTR s) { return s == nullptr ? std::string() : WideToUtf8(std::u16string_view(s)); }

// Where a port's data goes: a device endpoint name, or a file.
struct PortTarget {
    std::string endpoint;               // "usbprint0", "lpt1"
    std::optional<std::filesystem::path> file;
    bool discard = false;  // the NUL: port takes everything and keeps nothing
};

// Device names match in any case, with or without one closing colon. USB001: loses the colon, its
// digits give 1, and ports count from 1 while endpoints count from 0, so the result is usbprint0.
// LPT1: keeps its number and gives lpt1.
std::optional<PortTarget> TargetOf(const std::string& port) {
    std::string upper;
    for (char c : port) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!upper.empty() && upper.back() == ':') upper.pop_back();
    auto digits = [](std::string_view s) {
        // At most three digits, so std::stoi below can neither overflow nor meet text it cannot
        // read.
        return !s.empty() && s.size() <= 3 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (upper == "NUL") return PortTarget{{}, std::nullopt, true};
    if (upper.rfind("USB", 0) == 0 && digits(std::string_view(upper).substr(3))) {
        int n = std::stoi(upper.substr(3));
        // USB000 has no endpoint; it falls through the remaining tests and ends as an unknown
        // port.
        if (n >= 1) return PortTarget{"usbprint" + std::to_string(n - 1), std::nullopt};
    }
    if (upper.rfind("LPT", 0) == 0 && digits(std::string_view(upper).substr(3)))
        return PortTarget{"lpt" + std::to_string(std::stoi(upper.substr(3))), std::nullopt};
    // Works on the port as given, because the upper-case copy would lose the spelling of the file
    // name. A name without a backslash is not taken for a file.
    if (port.find('\\') != std::string::npos) {
        auto path = ResolveWindowsPath(Utf8ToAnsi(port));
        if (path) return PortTarget{{}, *path};
    }
    return std::nullopt;
}

// Job ids are unique across the root's processes: the process id and a
// count of the process's jobs.
DWORD NewJobId() {
    static std::atomic<DWORD> count{0};
    // Runs from 1 to 4095 and then starts again at 1. It is never 0, so neither is the id, and 0
    // can mean that no document is open.
    const DWORD n = (count.fetch_add(1) % 0xFFF) + 1;
    // Nineteen bits of the process id stand above twelve bits of count. The first job of process
    // 1000 gets 1000 * 4096 + 1 = 4096001.
    return (static_cast<DWORD>(getpid()) & 0x7FFFF) << 12 | n;  // below 2^31: StartDoc answers it as an int
}

// The marker's presence is the whole message. It lies in the root's run directory, so processes
// with the same root agree on a job through its id alone.
std::filesystem::path CancelMarker(DWORD jobId) { return Root() / "run" / ("job" + std::to_string(jobId) + ".cancel"); }

// What a printer handle refers to. It keeps a copy of the printer's entry from the time of
// opening, so later changes in the store do not reach it. jobId_ tells the two states apart:
// nonzero while a document is open, when writes are collected in job_, and 0 when they go straight
// to the port. The mutex covers that state and the port.
class PrinterObject : public KernelObject {
public:
    explicit PrinterObject(spool::PrinterEntry entry) : entry_(std::move(entry)) {}
    const spool::PrinterEntry& entry() const { return entry_; }

    // Inside a document the data is kept and goes to the port at its end, so
    // an aborted document leaves nothing there.
    bool Write(const void* data, DWORD count, DWORD* written) {
        std::lock_guard lock(mutex_);
        *written = 0;
        if (jobId_ != 0) {
            // Running out of memory is turned into an error code, as WritePrinter's callers expect
            // a result and not a C++ exception.
            try {
                const BYTE* bytes = static_cast<const BYTE*>(data);
                job_.insert(job_.end(), bytes, bytes + count);
            } catch (const std::bad_alloc&) {
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return false;
            }
            *written = count;
            return true;
        }
        return WriteToPort(data, count, written);
    }

    DWORD StartJob() {
        std::lock_guard lock(mutex_);
        // One document at a time; 0 tells StartDocPrinterW that another one is still open.
        if (jobId_ != 0) return 0;
        jobId_ = NewJobId();
        job_.clear();
        return jobId_;
    }
    DWORD jobId() {
        std::lock_guard lock(mutex_);
        return jobId_;
    }
    // Sends the document's data; false when the port refused it.
    bool EndJob(bool send) {
        std::lock_guard lock(mutex_);
        if (jobId_ == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        std::error_code ec;
        // A marker left behind could cancel a later job that gets the same id. It is only removed
        // here, not consulted: with send set the data goes out even if the job was cancelled, so
        // whoever prints must ask JobCancelled and abort.
        std::filesystem::remove(CancelMarker(jobId_), ec);
        // The document is closed before anything is sent. If the port then fails, the handle is
        // free for a new document, but the data is gone and EndJob cannot be repeated.
        jobId_ = 0;
        std::vector<BYTE> data = std::move(job_);
        job_ = {};
        // An aborted or empty document succeeds without the port being opened, so a file there is
        // neither created nor cut.
        if (!send || data.empty()) return true;
        DWORD written = 0;
        if (!WriteToPort(data.data(), static_cast<DWORD>(data.size()), &written)) return false;
        // The data was promised as a whole, so a port that took only part of it makes the document
        // fail.
        if (written != data.size()) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        return true;
    }

private:
    // Expects mutex_ to be held by the caller. It must not lock again, since the mutex is not
    // recursive.
    bool WriteToPort(const void* data, DWORD count, DWORD* written) {
        auto target = TargetOf(entry_.port);
        if (!target) {
            SetLastError(ERROR_INVALID_NAME);
            return false;
        }
        if (target->discard) {
            *written = count;
            return true;
        }
        if (target->file) {
            // The first write through a handle empties the file and later ones append. Two
            // documents sent through one handle therefore follow each other in the file, while a
            // newly opened handle starts it over.
            std::ofstream out(*target->file, std::ios::binary | (started_ ? std::ios::app : std::ios::trunc));
            out.write(static_cast<const char*>(data), count);
            // Flushed before the test, because a full disk may show only when the buffered bytes
            // are written.
            out.flush();
            if (!out) {
                SetLastError(ERROR_WRITE_FAULT);
                return false;
            }
            started_ = true;
            *written = count;
            return true;
        }
        // The device is opened at the first write and stays open as long as the printer object
        // lives, so opening a printer succeeds even when its device is absent. After a failed
        // attempt the next write tries again.
        if (!endpoint_) {
            endpoint_ = OpenDeviceEndpoint(target->endpoint);
            if (!endpoint_) return false;
        }
        return endpoint_->Write(data, count, written);
    }

    std::mutex mutex_;
    spool::PrinterEntry entry_;
    DWORD jobId_ = 0;
    std::vector<BYTE> job_;
    std::shared_ptr<StreamObject> endpoint_;
    bool started_ = false;
};

// The returned pointer keeps the object alive for the length of a call, even if another thread
// closes the handle meanwhile. A handle of another kind is refused like an unknown one.
std::shared_ptr<PrinterObject> PrinterOf(HANDLE h) {
    auto p = LookupHandleAs<PrinterObject>(h);
    if (!p) SetLastError(ERROR_INVALID_HANDLE);
    return p;
}

HANDLE OpenByName(const std::string& name) {
    auto entry = spool::FindPrinter(spool::Load(), name);
    // Looked up before the refusal is tested, so an unknown name is reported as such and the
    // refusal compares the stored name.
    if (!entry) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return nullptr;
    }
    if (Refused(entry->name)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return InsertHandle(std::make_shared<PrinterObject>(*entry));
}

using spool::Storable;

// Built-in forms come first and are not part of the stored tables, which is why AddFormW checks
// them separately and DeleteFormW cannot remove them.
std::vector<spool::FormEntry> AllForms() {
    auto forms = spool::BuiltinForms();
    auto added = spool::Load().forms;
    forms.insert(forms.end(), added.begin(), added.end());
    return forms;
}

}  // namespace

bool JobCancelled(DWORD jobId) {
    std::error_code ec;
    // If the file system cannot answer, the job counts as not cancelled.
    return jobId != 0 && std::filesystem::exists(CancelMarker(jobId), ec);
}

}  // namespace plat

using namespace plat;

extern "C" {

HANDLE WINAPI AddPrinterW(LPWSTR serverName, DWORD level, LPBYTE printer) {
    if (level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return nullptr;
    }
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(printer);
    // Only local printers can be added, so a server name is refused. The driver name may be null
    // and is then stored as empty.
    if (serverName != nullptr || info == nullptr || info->pPrinterName == nullptr || info->pPrinterName[0] == 0 ||
        info->pPortName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    spool::PrinterEntry entry{Utf8(info->pPrinterName), Utf8(info->pPortName), Utf8(info->pDriverName)};
    if (!Storable(entry.name) || !Storable(entry.port) || !Storable(entry.driver)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return nullptr;
    }
    bool exists = false;
    if (!spool::Update([&](spool::Tables& t) {
            // Sets the flag and returns false in one expression. The flag later tells a name
            // already taken from a store that could not be written. The test sits inside the
            // update so that it sees the same tables the entry is added to.
            if (spool::FindPrinter(t, entry.name)) return !(exists = true);
            t.printers.push_back(entry);
            return true;
        })) {
        SetLastError(exists ? ERROR_PRINTER_ALREADY_EXISTS : ERROR_CANTWRITE);
        return nullptr;
    }
    return InsertHandle(std::make_shared<PrinterObject>(entry));
}

BOOL WINAPI DeletePrinter(HANDLE printer) {
    auto p = PrinterOf(printer);
    if (!p) return FALSE;
    // Tested after the handle, so a call with a bad handle does not use up a planned failure.
    if (Take(g_failDeletePrinter)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const std::string name = p->entry().name;
    // Answers true even when no entry matched, so deleting a printer that is already gone
    // succeeds. The handle stays open and still has to be closed.
    return spool::Update([&](spool::Tables& t) {
               std::erase_if(t.printers, [&](const spool::PrinterEntry& e) { return EqualNoCaseUtf8(e.name, name); });
               return true;
           })
               ? TRUE
               : FALSE;
}

BOOL WINAPI OpenPrinterW(LPWSTR printerName, HANDLE* printer, PRINTER_DEFAULTSW*) {
    if (printer == nullptr || printerName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *printer = OpenByName(Utf8(printerName));
    return *printer != nullptr;
}

BOOL WINAPI OpenPrinterA(LPSTR printerName, HANDLE* printer, PRINTER_DEFAULTSA*) {
    if (printer == nullptr || printerName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *printer = OpenByName(AnsiToUtf8(printerName));
    return *printer != nullptr;
}

BOOL WINAPI ClosePrinter(HANDLE printer) {
    // Checked first so that a bad handle sets the error code and a handle of another kind is not
    // removed by mistake.
    if (!PrinterOf(printer)) return FALSE;
    RemoveHandle(printer);
    return TRUE;
}

BOOL WINAPI WritePrinter(HANDLE printer, LPVOID buffer, DWORD count, LPDWORD written) {
    DWORD dummy = 0;
    if (written == nullptr) written = &dummy;
    *written = 0;
    auto p = PrinterOf(printer);
    if (!p) return FALSE;
    // A null buffer is accepted when there is nothing to write.
    if (buffer == nullptr && count != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (Take(g_shortWrites)) {
        // With a limit of 10 and 100 bytes offered, only 10 are passed on. Inside a document the
        // call then succeeds with a count of 10, and the caller must send the rest itself. If
        // nothing would be accepted, the write fails instead.
        const DWORD accept = std::min(g_shortAccept.load(), count);
        if (accept == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return FALSE;
        }
        return p->Write(buffer, accept, written) ? TRUE : FALSE;
    }
    return p->Write(buffer, count, written) ? TRUE : FALSE;
}

BOOL WINAPI EnumFormsW(HANDLE printer, DWORD level, LPBYTE forms, DWORD size, LPDWORD needed, LPDWORD returned) {
    // The order matters: a bad handle is found first and leaves the failure counter alone.
    if (!PrinterOf(printer) || Take(g_failEnumForms)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (level != 1 || needed == nullptr || returned == nullptr) {
        SetLastError(level != 1 ? ERROR_INVALID_LEVEL : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto all = AllForms();
    std::vector<std::u16string> names;
    // The buffer holds all the structures first and then all the names, each with its closing NUL.
    // "A4" needs (2 + 1) * 2 = 6 bytes beyond its structure.
    size_t bytes = all.size() * sizeof(FORM_INFO_1W);
    for (const auto& f : all) {
        names.push_back(Utf8ToWide(f.name));
        bytes += (names.back().size() + 1) * sizeof(WCHAR);
    }
    *needed = static_cast<DWORD>(bytes);
    *returned = 0;
    // The size needed has been stored by now, so a caller can ask with a null buffer, allocate
    // that much and call again.
    if (forms == nullptr || size < bytes) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* info = reinterpret_cast<FORM_INFO_1W*>(forms);
    auto* text = reinterpret_cast<WCHAR*>(forms + all.size() * sizeof(FORM_INFO_1W));
    for (size_t i = 0; i < all.size(); ++i) {
        const auto& f = all[i];
        std::memcpy(text, names[i].c_str(), (names[i].size() + 1) * sizeof(WCHAR));
        // The name pointer leads into the caller's own buffer, so the forms are usable only as
        // long as that buffer exists and is not moved.
        info[i] = FORM_INFO_1W{f.flags, text, {f.cx, f.cy}, {f.left, f.top, f.right, f.bottom}};
        text += names[i].size() + 1;
    }
    *returned = static_cast<DWORD>(all.size());
    return TRUE;
}

BOOL WINAPI AddFormW(HANDLE printer, DWORD level, LPBYTE form) {
    if (!PrinterOf(printer)) return FALSE;
    auto* f = reinterpret_cast<FORM_INFO_1W*>(form);
    if (level != 1 || f == nullptr || f->pName == nullptr || f->pName[0] == 0) {
        SetLastError(level != 1 ? ERROR_INVALID_LEVEL : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The form is always stored as FORM_USER, whatever flags the caller passed.
    spool::FormEntry entry{Utf8(f->pName), FORM_USER, f->Size.cx, f->Size.cy, f->ImageableArea.left,
                           f->ImageableArea.top, f->ImageableArea.right, f->ImageableArea.bottom};
    if (!Storable(entry.name)) {
        SetLastError(ERROR_INVALID_FORM_NAME);
        return FALSE;
    }
    bool exists = false;
    for (const auto& b : spool::BuiltinForms()) exists = exists || EqualNoCaseUtf8(b.name, entry.name);
    // A built-in name ends the attempt before the store is touched. Both kinds of duplicate give
    // ERROR_FILE_EXISTS, and names that differ only in case count as the same.
    if (!exists &&
        spool::Update([&](spool::Tables& t) {
            for (const auto& e : t.forms)
                if (EqualNoCaseUtf8(e.name, entry.name)) return !(exists = true);
            t.forms.push_back(entry);
            return true;
        }))
        return TRUE;
    SetLastError(exists ? ERROR_FILE_EXISTS : ERROR_CANTWRITE);
    return FALSE;
}

BOOL WINAPI DeleteFormW(HANDLE printer, LPWSTR formName) {
    if (!PrinterOf(printer)) return FALSE;
    const std::string name = Utf8(formName);
    bool found = false;
    spool::Update([&](spool::Tables& t) {
        // Only added forms are searched, so the name of a built-in form is answered like an
        // unknown one. A null name is searched for as an empty one.
        found = std::erase_if(t.forms, [&](const spool::FormEntry& e) { return EqualNoCaseUtf8(e.name, name); }) > 0;
        return found;
    });
    if (!found) SetLastError(ERROR_INVALID_FORM_NAME);
    return found ? TRUE : FALSE;
}

}  // extern "C"

namespace plat::test {

void ShortPrinterWrites(DWORD accept, int count) {
    // Set before the count, so a writer that sees the new count also sees the new limit.
    g_shortAccept = accept;
    g_shortWrites = count;
}

void FailEnumForms(int count) { g_failEnumForms = count; }

void RefusePrinterOpen(std::string_view printerName) {
    std::lock_guard lock(g_refusedLock);
    // Kept in UTF-8 like the stored names it is compared with. An empty name lifts the refusal.
    g_refusedPrinter = AnsiToUtf8(printerName);
}

void FailDeletePrinter(int count) { g_failDeletePrinter = count; }

}  // namespace plat::test

// Documents of a printer handle, the cancel of a job from any process, and
// the printer's driver.
extern "C" {

DWORD WINAPI StartDocPrinterW(HANDLE printer, DWORD level, LPBYTE docInfo) {
    auto p = PrinterOf(printer);
    if (!p) return 0;
    // The document info only has to be present; its fields are not read.
    if (level != 1 || docInfo == nullptr) {
        SetLastError(level != 1 ? ERROR_INVALID_LEVEL : ERROR_INVALID_PARAMETER);
        return 0;
    }
    const DWORD id = p->StartJob();
    if (id == 0) SetLastError(ERROR_INVALID_PRINTER_STATE);
    return id;
}

BOOL WINAPI EndDocPrinter(HANDLE printer) {
    auto p = PrinterOf(printer);
    // Sends what was collected since StartDocPrinterW. A false result can mean that no document
    // was open or that the port failed; the error code tells which.
    return p && p->EndJob(true) ? TRUE : FALSE;
}

BOOL WINAPI AbortPrinter(HANDLE printer) {
    auto p = PrinterOf(printer);
    // Drops the collected data, so the port receives nothing of the document.
    return p && p->EndJob(false) ? TRUE : FALSE;
}

BOOL WINAPI SetJobW(HANDLE printer, DWORD jobId, DWORD level, LPBYTE, DWORD command) {
    if (!PrinterOf(printer)) return FALSE;
    // Cancelling at level 0 is the one supported command. Job id 0 is refused because it stands
    // for no job.
    if (level != 0 || command != JOB_CONTROL_CANCEL || jobId == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Creating the file is enough and cancelling twice does no harm. The job's data is untouched;
    // the printing process learns of the cancel through JobCancelled.
    std::ofstream marker(CancelMarker(jobId));
    if (!marker) {
        SetLastError(ERROR_CANTWRITE);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI GetPrinterDriverW(HANDLE printer, LPWSTR, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed) {
    auto p = PrinterOf(printer);
    if (!p) return FALSE;
    if (level != 2 || needed == nullptr) {
        SetLastError(level != 2 ? ERROR_INVALID_LEVEL : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The local copy has to live until the end of the call, because `driver` points into it.
    const auto tables = spool::Load();
    const spool::DriverEntry* driver = nullptr;
    for (const auto& d : tables.drivers)
        if (EqualNoCaseUtf8(d.name, p->entry().driver)) {
            driver = &d;
            break;
        }
    if (driver == nullptr) {
        SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
        return FALSE;
    }
    // The order must match `fields` below, since the two arrays are paired by index.
    const std::u16string texts[5] = {Utf8ToWide(driver->name), Utf8ToWide(driver->environment),
                                     Utf8ToWide(driver->driverPath), Utf8ToWide(driver->dataFile),
                                     Utf8ToWide(driver->configFile)};
    size_t bytes = sizeof(DRIVER_INFO_2W);
    for (const auto& t : texts) bytes += (t.size() + 1) * sizeof(WCHAR);
    *needed = static_cast<DWORD>(bytes);
    // As with the forms, the needed size is reported before the buffer is judged, which allows a
    // first call just to learn it.
    if (buffer == nullptr || size < bytes) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* info = reinterpret_cast<DRIVER_INFO_2W*>(buffer);
    // The texts follow the structure directly, and its pointers lead into the same buffer. Each
    // text is copied without its end, and the loop then adds the NUL that was counted in the size.
    auto* text = reinterpret_cast<WCHAR*>(buffer + sizeof(DRIVER_INFO_2W));
    LPWSTR* fields[5] = {&info->pName, &info->pEnvironment, &info->pDriverPath, &info->pDataFile, &info->pConfigFile};
    info->cVersion = driver->version;
    for (int i = 0; i < 5; ++i) {
        *fields[i] = text;
        std::copy(texts[i].begin(), texts[i].end(), text);
        text += texts[i].size();
        *text++ = 0;
    }
    return TRUE;
}

}  // extern "C"
