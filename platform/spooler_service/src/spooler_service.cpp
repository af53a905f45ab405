/*
 * Runs a print spooler as a process of its own: clients connect over a Unix-domain socket, and
 * each accepted connection gets a detached thread and a Session. A request packet holds an
 * operation byte and its operands; Handle decodes them in order and returns an answer that starts
 * with an error code, 0 for success. Printers, forms, drivers and monitors live in stored tables,
 * reached through Read and Change under one mutex, while documents go to the job functions. A
 * connection stands for at most one printer handle, so adding or opening a printer comes before
 * the operations that need one.
 */
#include "spooler_service/spooler_service.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "config/registry_store.h"
#include "spooler_service/spooler_ports.h"
#include "spooler_service/spooler_queue.h"
#include "spooler_service/spooler_store.h"
#include "spooler_client/spooler_records_wire.h"
#include "win/codepage.h"
#include "win/error.h"
#include "win/registry.h"
#include "win/root.h"
#include "win/spooler.h"

namespace plat::spool {

namespace {

using namespace wire;

// One table change at a time within the service; the file lock keeps any
// other writer of the file out.
std::mutex g_tables;

// A standard user's view: the print key of HKEY_LOCAL_MACHINE is read-only.
bool MachineWritable() {
    return !reg::IsReadOnlyKey(reg::KeyPath{reg::Hive::LocalMachine, {"SYSTEM", "CurrentControlSet", "Control", "Print"}},
                               SystemCodePage());
}

// State of one connection. Only the thread in Serve touches it, so it needs no lock.
struct Session {
    // Stays set after the printer is deleted; PrinterOfSession then finds no entry for it.
    std::optional<std::string> printer;  // the handle's printer, as stored
    // True for the handle that added the printer, otherwise what the open request asked for.
    // Deleting or setting the printer and changing forms test it together with MachineWritable().
    bool admin = false;
    // The open document, null between documents. StartJob refuses a second one while this is set.
    std::shared_ptr<Job> job;
    // Set by kClosePrinter: Serve still sends the answer, then leaves without aborting.
    bool closed = false;
};

Writer Fail(DWORD error) {
    Writer w;
    w.U32(error);
    return w;
}

Writer Ok() { return Fail(0); }

// Runs a table change; the error when it is refused or cannot be stored.
DWORD Change(const std::function<DWORD(Tables&)>& change) {
    // Held for the whole update, so a check and the edit after it in one callback see the same
    // tables. The mutex is not recursive: a callback must not call Read or Change.
    std::lock_guard lock(g_tables);
    DWORD error = 0;
    // The callback's own code wins: adding a duplicate printer makes the lambda false and returns
    // ERROR_PRINTER_ALREADY_EXISTS. A failed Update with error still 0 means that the callback
    // refused nothing, which becomes ERROR_ACCESS_DENIED.
    if (Update([&](Tables& t) { return (error = change(t)) == 0; })) return 0;
    return error != 0 ? error : static_cast<DWORD>(ERROR_ACCESS_DENIED);
}

// Returns a snapshot that can be out of date once the lock is released, so conditions for a change
// are tested inside Change instead.
Tables Read() {
    std::lock_guard lock(g_tables);
    return Load();
}

PrinterRecord RecordOf(const PrinterEntry& e) { return {e, PrinterStatus(e.name), PrinterJobCount(e.name)}; }

Writer OpenHandle(Session& s, const PrinterEntry& e, bool admin) {
    s.printer = e.name;
    s.admin = admin;
    return Ok();
}

// An empty datatype is accepted because StartJob replaces it with RAW.
bool KnownDatatype(const std::string& datatype) { return datatype.empty() || EqualNoCaseUtf8(datatype, "RAW"); }

// The handle's printer as stored now; nothing once it was deleted.
std::optional<PrinterEntry> PrinterOfSession(const Session& s) {
    if (!s.printer) return std::nullopt;
    return FindPrinter(Read(), *s.printer);
}

// Returns 0 or the error. The checks come before BeginJob, so a refused start leaves the session
// without a job.
DWORD StartJob(Session& s, const std::string& document, const std::string& datatype,
               process::DisplayEnvironment display) {
    if (s.job) return ERROR_INVALID_PRINTER_STATE;
    if (!KnownDatatype(datatype)) return ERROR_INVALID_DATATYPE;
    auto p = PrinterOfSession(s);
    if (!p) return ERROR_INVALID_HANDLE;
    s.job = BeginJob(p->name, p->port, p->attributes, document, datatype.empty() ? "RAW" : datatype,
                     std::move(display));
    // The last error is read straight after BeginJob, before another call can overwrite it.
    return s.job ? 0 : GetLastError();
}

Writer Handle(Session& s, std::uint8_t op, Reader& in) {
    // The cases below dereference *s.printer without a test of their own. A new operation that
    // uses the handle has to be added here.
    const bool needsHandle = op == kClosePrinter || op == kDeletePrinter || op == kGetPrinter || op == kSetPrinter ||
                             op == kStartDoc || op == kWrite || op == kStartPage || op == kEndPage ||
                             op == kEndDoc || op == kAbort || op == kListJobs || op == kSetJob ||
                             op == kListForms || op == kAddForm || op == kSetForm || op == kDeleteForm;
    if (needsHandle && !s.printer) return Fail(ERROR_INVALID_HANDLE);
    switch (op) {
    case kAddPrinter: {
        if (s.printer) return Fail(ERROR_INVALID_PARAMETER);
        PrinterEntry e;
        e.name = in.Text();
        e.port = in.Text();
        e.driver = in.Text();
        e.attributes = in.U32();
        e.record = in.Text();
        if (!Storable(e.name) || !Storable(e.port) || !Storable(e.driver)) return Fail(ERROR_INVALID_PRINTER_NAME);
        if (!MachineWritable()) return Fail(ERROR_ACCESS_DENIED);
        // The duplicate test sits inside the change, so two clients adding the same name at once
        // cannot both pass it.
        DWORD error = Change([&](Tables& t) -> DWORD {
            if (FindPrinter(t, e.name)) return ERROR_PRINTER_ALREADY_EXISTS;
            t.printers.push_back(e);
            return 0;
        });
        if (error != 0) return Fail(error);
        return OpenHandle(s, e, true);
    }
    case kOpenPrinter: {
        if (s.printer) return Fail(ERROR_INVALID_PARAMETER);
        const std::string name = in.Text();
        const bool admin = in.U32() != 0;
        auto e = FindPrinter(Read(), name);
        if (!e) return Fail(ERROR_INVALID_PRINTER_NAME);
        return OpenHandle(s, *e, admin);
    }
    case kClosePrinter:
        // An orderly close finishes the open document; a connection lost without one has it
        // aborted in Serve.
        if (s.job) EndJob(*s.job);
        s.job.reset();
        s.closed = true;
        return Ok();
    case kDeletePrinter: {
        if (!s.admin || !MachineWritable()) return Fail(ERROR_ACCESS_DENIED);
        const std::string name = *s.printer;
        DWORD error = Change([&](Tables& t) -> DWORD {
            // Erasing nothing is no error here, so a second handle on an already deleted printer
            // also gets success.
            std::erase_if(t.printers, [&](const PrinterEntry& e) { return EqualNoCaseUtf8(e.name, name); });
            return 0;
        });
        // The printer's remaining state is dropped only after the table without it has been
        // stored.
        if (error != 0) return Fail(error);
        // Jobs already queued still print: they keep their port.
        ForgetPrinter(name);
        return Ok();
    }
    case kGetPrinter: {
        auto p = PrinterOfSession(s);
        if (!p) return Fail(ERROR_INVALID_HANDLE);
        Writer w = Ok();
        Put(w, RecordOf(*p));
        return w;
    }
    case kListPrinters: {
        const auto printers = Read().printers;
        Writer w = Ok();
        // The count goes ahead of the records so that the reader knows how many follow; the other
        // lists do the same.
        w.U32(static_cast<std::uint32_t>(printers.size()));
        for (const auto& p : printers) Put(w, RecordOf(p));
        return w;
    }
    case kSetPrinter: {
        // Declarators in one declaration are evaluated left to right, so the reads follow the
        // packet's order. As arguments of one call their order would be unspecified.
        const DWORD level = in.U32(), command = in.U32(), status = in.U32();
        const std::string record = in.Text();
        const bool hasRecord = in.U32() != 0;
        if (!s.admin || !MachineWritable()) return Fail(ERROR_ACCESS_DENIED);
        const std::string name = *s.printer;
        if (level == 2) {
            // The flag tells a missing record from an empty one: without a record there is nothing
            // to change, and the call succeeds.
            if (!hasRecord) return Ok();
            DWORD error = Change([&](Tables& t) -> DWORD {
                for (auto& e : t.printers)
                    if (EqualNoCaseUtf8(e.name, name)) {
                        e.record = record;
                        return 0;
                    }
                // Reached when the printer was deleted after this handle was opened.
                return ERROR_INVALID_HANDLE;
            });
            return error != 0 ? Fail(error) : Ok();
        }
        // Level 0 carries a control command, and status matters only for
        // PRINTER_CONTROL_SET_STATUS. Level 2 above ignores both.
        if (level != 0) return Fail(ERROR_INVALID_LEVEL);
        switch (command) {
        case PRINTER_CONTROL_PAUSE: PausePrinter(name, true); break;
        case PRINTER_CONTROL_RESUME: PausePrinter(name, false); break;
        case PRINTER_CONTROL_PURGE: PurgePrinter(name); break;
        case PRINTER_CONTROL_SET_STATUS: SetPrinterStatus(name, status); break;
        default: return Fail(ERROR_INVALID_PRINTER_COMMAND);
        }
        return Ok();
    }
    case kStartDoc: {
        const std::string document = in.Text(), datatype = in.Text();
        std::optional<process::DisplayEnvironment> display = GetDisplay(in);
        if (!display) return Fail(ERROR_INVALID_PARAMETER);
        const DWORD error = StartJob(s, document, datatype, std::move(*display));
        if (error != 0) return Fail(error);
        Writer w = Ok();
        w.U32(JobId(*s.job));
        return w;
    }
    case kWrite: {
        const std::string_view data = in.Bytes();
        // Checked before a document is started, so a malformed packet does not leave an empty job
        // behind.
        if (!in.Ok()) return Fail(ERROR_INVALID_PARAMETER);
        if (!s.job) {
            // Data without a document: a RAW one that the handle's close
            // ends. Its owner's display is not known: what its monitors start
            // gets no display.
            const DWORD error = StartJob(s, "", "RAW", {});
            if (error != 0) return Fail(error);
        }
        DWORD taken = 0;
        const BOOL ok = AppendJob(*s.job, data.data(), static_cast<DWORD>(data.size()), &taken);
        // A partial write counts as success: if 1000 of 4096 bytes were taken before the failure,
        // the answer is 0 with 1000. Only a failure that took nothing is reported as an error.
        if (!ok && taken == 0) return Fail(GetLastError());
        Writer w = Ok();
        // The job id is sent with each write because a document started here had no kStartDoc
        // answer to carry it.
        w.U32(taken).U32(JobId(*s.job));
        return w;
    }
    case kStartPage:
    case kEndPage:
        if (!s.job) return Fail(ERROR_SPL_NO_STARTDOC);
        if (JobCancelled(*s.job)) return Fail(ERROR_PRINT_CANCELLED);
        // Pages are counted at their end, so one that was started but not ended does not count.
        if (op == kEndPage) CountPage(*s.job);
        return Ok();
    case kEndDoc:
        if (!s.job) return Fail(ERROR_SPL_NO_STARTDOC);
        EndJob(*s.job);
        // Dropping the job lets the same handle start another document.
        s.job.reset();
        return Ok();
    case kAbort:
        if (!s.job) return Fail(ERROR_SPL_NO_STARTDOC);
        AbortJob(*s.job);
        s.job.reset();
        return Ok();
    case kListJobs: {
        const auto jobs = ListJobs(*s.printer);
        Writer w = Ok();
        w.U32(static_cast<std::uint32_t>(jobs.size()));
        for (const auto& j : jobs) Put(w, j);
        return w;
    }
    case kSetJob: {
        const DWORD id = in.U32(), command = in.U32();
        const DWORD error = ControlJob(*s.printer, id, command);
        return error != 0 ? Fail(error) : Ok();
    }
    case kListForms: {
        auto forms = BuiltinForms();
        const auto added = Read().forms;
        forms.insert(forms.end(), added.begin(), added.end());
        Writer w = Ok();
        w.U32(static_cast<std::uint32_t>(forms.size()));
        for (const auto& f : forms) Put(w, f);
        return w;
    }
    case kAddForm:
    case kSetForm: {
        const FormEntry f = GetForm(in);
        if (f.name.empty()) return Fail(ERROR_INVALID_PARAMETER);
        if (!Storable(f.name)) return Fail(ERROR_INVALID_FORM_NAME);
        // Built-in forms are not in the stored tables, so their names are compared separately:
        // adding one reports that it exists, setting one is denied.
        for (const auto& b : BuiltinForms())
            if (EqualNoCaseUtf8(b.name, f.name)) return Fail(op == kAddForm ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
        if (!s.admin || !MachineWritable()) return Fail(ERROR_ACCESS_DENIED);
        const DWORD error = Change([&](Tables& t) -> DWORD {
            for (auto& e : t.forms)
                if (EqualNoCaseUtf8(e.name, f.name)) {
                    if (op == kAddForm) return ERROR_FILE_EXISTS;
                    e = f;
                    // Must follow the copy, which brings the flags the client sent; a stored form
                    // is marked as a user form whatever the request said.
                    e.flags = FORM_USER;
                    return 0;
                }
            // No stored form matched: that is an error for a set, but what an add needs.
            if (op == kSetForm) return ERROR_INVALID_FORM_NAME;
            t.forms.push_back(f);
            t.forms.back().flags = FORM_USER;
            return 0;
        });
        return error != 0 ? Fail(error) : Ok();
    }
    case kDeleteForm: {
        const std::string name = in.Text();
        if (!s.admin || !MachineWritable()) return Fail(ERROR_ACCESS_DENIED);
        const DWORD error = Change([&](Tables& t) -> DWORD {
            // Unlike deleting a printer, removing a form that is not there is an error.
            return std::erase_if(t.forms, [&](const FormEntry& e) { return EqualNoCaseUtf8(e.name, name); }) > 0
                       ? 0
                       : ERROR_INVALID_FORM_NAME;
        });
        return error != 0 ? Fail(error) : Ok();
    }
    case kAddDriver: {
        const DriverEntry d = GetDriver(in);
        // Pointers, because an initializer list of the strings themselves would copy each one.
        for (const auto* field : {&d.name, &d.environment, &d.driverPath, &d.dataFile, &d.configFile, &d.monitorName,
                                  &d.defaultDatatype, &d.dependentFiles})
            if (!Storable(*field)) return Fail(ERROR_INVALID_PARAMETER);
        if (d.name.empty()) return Fail(ERROR_INVALID_PARAMETER);
        if (!MachineWritable()) return Fail(ERROR_ACCESS_DENIED);
        const DWORD error = Change([&](Tables& t) -> DWORD {
            // Name and environment together identify a driver, so one name may be installed once
            // for each environment.
            for (const auto& e : t.drivers)
                if (EqualNoCaseUtf8(e.name, d.name) && EqualNoCaseUtf8(e.environment, d.environment))
                    return ERROR_PRINTER_DRIVER_ALREADY_INSTALLED;
            t.drivers.push_back(d);
            return 0;
        });
        return error != 0 ? Fail(error) : Ok();
    }
    case kListDrivers: {
        const std::string env = in.Text();
        std::vector<DriverEntry> list;
        // The range binds to a member of the temporary, which keeps the whole Tables alive for the
        // loop. An empty environment lists the drivers of all environments.
        for (const auto& d : Read().drivers)
            if (env.empty() || EqualNoCaseUtf8(d.environment, env)) list.push_back(d);
        Writer w = Ok();
        w.U32(static_cast<std::uint32_t>(list.size()));
        for (const auto& d : list) Put(w, d);
        return w;
    }
    case kDeleteDriver: {
        const std::string env = in.Text(), name = in.Text();
        if (!MachineWritable()) return Fail(ERROR_ACCESS_DENIED);
        const DWORD error = Change([&](Tables& t) -> DWORD {
            auto found = std::find_if(t.drivers.begin(), t.drivers.end(), [&](const DriverEntry& d) {
                return EqualNoCaseUtf8(d.name, name) && EqualNoCaseUtf8(d.environment, env);
            });
            if (found == t.drivers.end()) return ERROR_UNKNOWN_PRINTER_DRIVER;
            // Use is judged by driver name alone, so a printer with that driver blocks its removal
            // for every environment.
            for (const auto& p : t.printers)
                if (EqualNoCaseUtf8(p.driver, name)) return ERROR_PRINTER_DRIVER_IN_USE;
            t.drivers.erase(found);
            return 0;
        });
        return error != 0 ? Fail(error) : Ok();
    }
    case kAddMonitor: {
        MonitorEntry m;
        m.name = in.Text();
        m.environment = in.Text();
        m.library = in.Text();
        // The library is loaded from the system directory: a bare file name only.
        if (m.name.empty() || m.library.empty() || m.library.find_first_of("/\\:") != std::string::npos ||
            m.library == "." || m.library == ".." || !Storable(m.name) || !Storable(m.library) ||
            !Storable(m.environment))
            return Fail(ERROR_INVALID_PARAMETER);
        if (!MachineWritable()) return Fail(ERROR_ACCESS_DENIED);
        const DWORD error = Change([&](Tables& t) -> DWORD {
            // Monitors are identified by name only; the same name for another environment is
            // refused.
            for (const auto& e : t.monitors)
                if (EqualNoCaseUtf8(e.name, m.name)) return ERROR_PRINT_MONITOR_ALREADY_INSTALLED;
            t.monitors.push_back(m);
            return 0;
        });
        if (error != 0) return Fail(error);
        // The monitor's own key, which InitializeMonitorEx is given as its
        // registry root, with the library it was added with.
        HKEY key = nullptr;
        const std::string path = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\" + Utf8ToAnsi(m.name);
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) == ERROR_SUCCESS) {
            const std::string library = Utf8ToAnsi(m.library);
            // The size includes the terminating NUL, as REG_SZ data should: "mon.dll" has 7
            // characters and is stored as 8 bytes.
            RegSetValueExA(key, "Driver", 0, REG_SZ, reinterpret_cast<const BYTE*>(library.c_str()),
                           static_cast<DWORD>(library.size() + 1));
            RegCloseKey(key);
        }
        return Ok();
    }
    case kWaitPrinted: {
        // A request for 90000 ms waits at most 60000.
        const DWORD ms = std::min<DWORD>(in.U32(), 60000);
        // Without an open document there is nothing to wait for, so the answer is immediate
        // success.
        return !s.job || WaitPrinted(s.job, ms) ? Ok() : Fail(ERROR_TIMEOUT);
    }
    case kWaitIdle: {
        const DWORD ms = std::min<DWORD>(in.U32(), 60000);
        return WaitIdle(ms) ? Ok() : Fail(ERROR_TIMEOUT);
    }
    default:
        return Fail(ERROR_INVALID_FUNCTION);
    }
}

// Owns fd. Requests of one connection are handled strictly one after another, each answered before
// the next is received.
void Serve(int fd) {
    Session s;
    // Kept for the connection: a job's data packets reuse it.
    std::unique_ptr<char[]> buffer;
    std::size_t capacity = 0;
    for (;;) {
        auto packet = ReceivePacket(fd, buffer, capacity);
        // An empty packet ends the connection like a failed receive, which also keeps the read of
        // byte 0 in bounds.
        if (!packet || packet->empty()) break;
        const auto op = static_cast<std::uint8_t>((*packet)[0]);
        // Stops the whole service without an answer. The name goes first so that new clients stop
        // finding it; _Exit then skips static destructors, which other threads' data may still
        // depend on.
        if (op == kStop) {
            std::error_code ec;
            std::filesystem::remove(ServiceSocket(), ec);
            std::_Exit(0);
        }
        Reader in(packet->substr(1));
        Writer answer = Handle(s, op, in);
        if (!SendPacket(fd, answer.Data()) || s.closed) break;
    }
    // A handle that ends without its close: its client vanished, and the
    // document it had open is aborted.
    if (s.job && !s.closed) AbortJob(*s.job);
    ::close(fd);
}

// The service's socket as it was published; the service ends when the name
// no longer leads to it.
bool StillPublished(const std::filesystem::path& socket, ino_t inode) {
    // Existence is not enough: another instance may have renamed its own socket over the name,
    // which shows as a different inode.
    struct stat st {};
    return ::stat(socket.c_str(), &st) == 0 && st.st_ino == inode;
}

}  // namespace

// Returns 2 when setup fails and 3 when accepting fails for good; otherwise it keeps accepting
// until the process is ended by kStop or the watcher thread.
int RunService() {
    // The service was started with the environment of whichever client came
    // first; a program started for a job gets that job's owner's display.
    process::DropOwnDisplay();
    const auto socket = ServiceSocket();
    std::error_code ec;
    std::filesystem::create_directories(socket.parent_path(), ec);
    // Two appends: a literal put in front of a temporary string trips GCC 12's
    // false -Wrestrict warning in optimised builds.
    auto staging = socket;
    // The process id keeps instances that start together from sharing a staging name, and staying
    // in the same directory lets the rename be atomic.
    staging += ".";
    staging += std::to_string(::getpid());
    const std::string s = staging.string();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path needs room for its NUL: with Linux's 108-byte sun_path, 107 characters fit and 108
    // are refused.
    if (s.size() >= sizeof addr.sun_path) return 2;
    std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
    // SOCK_SEQPACKET keeps message boundaries, so one packet is one request. Close-on-exec keeps
    // the socket out of programs the service starts.
    int listenFd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (listenFd < 0) return 2;
    // A file left by an earlier process with the same id would make bind fail.
    std::filesystem::remove(staging, ec);
    ::umask(077);
    // bind creates the socket file under the mask just set, so group and others get no access to
    // it.
    if (::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd, 64) != 0) return 2;
    RemoveStaleSpoolFiles();
    // Listening before the name appears, so no client finds a socket that refuses it.
    struct stat st {};
    // The inode is taken before the rename, which preserves it. Afterwards the name might already
    // lead to another instance's socket, and the watcher would compare against the wrong one.
    if (::stat(s.c_str(), &st) != 0) return 2;
    // Replaces an existing name in one step. An older instance then sees a foreign inode and ends
    // itself.
    std::filesystem::rename(staging, socket, ec);
    if (ec) return 2;
    const ino_t inode = st.st_ino;
    // Polls because the main thread is blocked in accept4. The captures are copies, so the
    // detached thread does not depend on this function's locals.
    std::thread([socket, inode] {
        while (StillPublished(socket, inode)) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::_Exit(0);
    }).detach();
    for (;;) {
        int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // With descriptors exhausted the connection stays pending and an immediate retry would
            // spin; the pause gives other connections time to close theirs.
            if (errno == EMFILE || errno == ENFILE) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            return 3;
        }
        // Only processes of the service's own user are served.
        ucred cred{};
        socklen_t len = sizeof cred;
        // A failed credential query is treated like a foreign user.
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()) {
            ::close(fd);
            continue;
        }
        // Serve takes over fd and closes it; a slow client holds up only its own thread.
        std::thread(Serve, fd).detach();
    }
}

}  // namespace plat::spool
