#include "spooler_service/spooler_queue.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "files/path_resolve.h"
#include "spooler_chain.h"
#include "spooler_client/spooler_job_flag.h"
#include "win/codepage.h"
#include "win/error.h"
#include "win/root.h"
#include "win/spooler.h"

namespace plat::spool {

struct Job {
    DWORD id = 0;
    std::string printer, port, document, datatype, user;
    DWORD attributes = 0;
    std::filesystem::path file;
    int fd = -1;               // the spool file, open for appending while the job spools
    bool appending = false;    // the job's handle is writing to fd outside the lock
    bool closeAfterAppend = false;  // the job left the queue meanwhile: the writer closes fd
    std::uint64_t size = 0;    // bytes spooled
    std::uint64_t printed = 0; // bytes the port took
    DWORD pages = 0, pagesPrinted = 0;
    bool complete = false;     // EndDocPrinter came
    bool paused = false;
    bool printing = false;     // the port has it
    bool error = false;
    bool restart = false;
    bool ejected = false;
    std::atomic<bool> cancelled{false};
    JobFlag flag;  // the cancel word its owner reads
    SYSTEMTIME submitted{};
    std::shared_ptr<PortChain> direct;  // a direct job's port, while it has it
    process::DisplayEnvironment display;  // its owner's, for what its monitors start

    bool Direct() const { return (attributes & PRINTER_ATTRIBUTE_DIRECT) != 0; }
};

namespace {

using namespace std::chrono_literals;

struct PrinterRuntime {
    std::string name;
    DWORD status = 0;
    bool paused = false;
};

struct QueueState {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::shared_ptr<Job>> jobs;  // submission order
    std::vector<PrinterRuntime> printers;
    std::vector<std::string> runningPorts;   // ports with a despooler
    std::vector<std::string> busyPorts;      // ports a job is printing on
    DWORD nextId = 1;
};

QueueState& State() {
    static QueueState* s = new QueueState;  // lives until the service ends
    return *s;
}

// Runs in AppendJob with the descriptor taken, before its write; set only
// while no job spools.
std::function<void()> g_beforeAppend;

// How a spool file is deleted; a test may hold a deletion to show who waits for it.
std::mutex g_deleterLock;
std::function<void(const std::filesystem::path&)> g_deleter;

void DeleteSpoolFile(const std::filesystem::path& file) {
    std::function<void(const std::filesystem::path&)> deleter;
    {
        std::lock_guard lock(g_deleterLock);
        deleter = g_deleter;
    }
    if (deleter) return deleter(file);
    std::error_code ec;
    std::filesystem::remove(file, ec);
}

// The spool files of jobs that left the queue, closed and deleted once the
// queue's lock is released: freeing a large file's blocks takes a while, and
// every other job's WritePrinter and listing needs the lock meanwhile. A
// service that ends before it gets to them leaves them to the next one, which
// removes stale spool files when it starts. Declared before the lock it
// outlives, or disposed of explicitly after unlocking.
class SpoolLeftovers {
public:
    SpoolLeftovers() = default;
    SpoolLeftovers(const SpoolLeftovers&) = delete;
    SpoolLeftovers& operator=(const SpoolLeftovers&) = delete;
    ~SpoolLeftovers() { Dispose(); }

    void Add(int fd, std::filesystem::path file) {
        if (fd >= 0) fds_.push_back(fd);
        if (!file.empty()) files_.push_back(std::move(file));
    }
    void Dispose() {
        // The name first: with a descriptor still open, the unlink is quick
        // and the blocks are freed at the last close.
        for (const auto& f : files_) DeleteSpoolFile(f);
        for (int fd : fds_) ::close(fd);
        files_.clear();
        fds_.clear();
    }

private:
    std::vector<int> fds_;
    std::vector<std::filesystem::path> files_;
};

std::filesystem::path SpoolFolder() {
    auto p = ResolveWindowsPath("c:\\windows\\system32\\spool\\PRINTERS");
    return p ? *p : Root() / "c" / "windows" / "system32" / "spool" / "PRINTERS";
}

PrinterRuntime& RuntimeOf(QueueState& s, const std::string& printer) {
    for (auto& p : s.printers)
        if (EqualNoCaseUtf8(p.name, printer)) return p;
    s.printers.push_back({printer});
    return s.printers.back();
}

bool Held(QueueState& s, const Job& j) { return j.paused || RuntimeOf(s, j.printer).paused; }

bool Ready(QueueState& s, const Job& j) {
    if (j.Direct() || j.cancelled || Held(s, j)) return false;
    if ((j.attributes & PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST) != 0) return j.complete;
    return true;
}

// Drops the job; its spool file goes to `later`, to be deleted once the
// lock is released. Caller holds the lock.
void Remove(QueueState& s, const std::shared_ptr<Job>& job, SpoolLeftovers& later) {
    if (job->appending) {
        // Its handle is inside a write on the descriptor: closed here, the
        // number could be reused by another open and the write land there.
        later.Add(-1, std::move(job->file));
        job->closeAfterAppend = true;
    } else {
        later.Add(job->fd, std::move(job->file));
        job->fd = -1;
    }
    job->file.clear();
    job->flag.Remove();
    std::erase(s.jobs, job);
    s.changed.notify_all();
}

bool PortBusy(QueueState& s, const std::string& port) {
    return std::any_of(s.busyPorts.begin(), s.busyPorts.end(),
                       [&](const std::string& p) { return EqualNoCaseUtf8(p, port); });
}

// A port prints one job at a time, a despooled or a direct one. Caller holds the lock.
void FreePort(QueueState& s, const std::string& port) {
    std::erase_if(s.busyPorts, [&](const std::string& p) { return EqualNoCaseUtf8(p, port); });
    s.changed.notify_all();
}

// Waits up to `wait` for a change; the lock is held again on return.
void Pause(QueueState& s, std::unique_lock<std::mutex>& lock, std::chrono::milliseconds wait) {
    s.changed.wait_for(lock, wait);
}

// Sends one job through the port. Returns with the lock held.
void PrintJob(QueueState& s, std::unique_lock<std::mutex>& lock, PortChain& port, const std::shared_ptr<Job>& job) {
    const process::DisplayScope ownersDisplay(job->display);
    job->printing = true;
    const std::string printer = job->printer, document = job->document;
    const DWORD id = job->id;
    lock.unlock();
    int in = ::open(job->file.c_str(), O_RDONLY | O_CLOEXEC);
    // The port's StartDoc is retried like a write until it starts or the job is cancelled.
    bool started = false;
    const auto retry = std::chrono::milliseconds(std::max(10L, RootSettingInt("spool.retry_ms", 1000)));
    lock.lock();
    while (!job->cancelled && !started) {
        lock.unlock();
        started = in >= 0 && port.StartDoc(printer, id, document);
        lock.lock();
        job->error = !started;
        if (!started) Pause(s, lock, retry);
    }
    // A port that takes the spool file's bytes straight from the file (a
    // file port, the null port) gets large pieces of it; any other gets them
    // read into the buffer, made when the first such piece is read and never
    // filled before the read. Between pieces the job may be held or cancelled.
    constexpr DWORD kFilePiece = 8 * 1024 * 1024;
    constexpr DWORD kBufferSize = 1024 * 1024;
    bool fromFile = true;
    std::unique_ptr<BYTE[]> buffer;
    std::uint64_t offset = job->printed;
    DWORD have = 0, at = 0;  // bytes in buffer, bytes of it taken
    // What the port did with what it was offered. Called with the lock held.
    auto account = [&](BOOL ok, DWORD taken) {
        if (taken > 0) s.changed.notify_all();
        if (!ok) {
            job->error = true;
            Pause(s, lock, retry);
        } else if (taken == 0) {
            // Success without progress: offer the same bytes again shortly
            // instead of spinning on the port.
            Pause(s, lock, 10ms);
        } else {
            job->error = false;
        }
    };
    while (started && !job->cancelled && !job->restart) {
        if (Held(s, *job)) {
            Pause(s, lock, 100ms);
            continue;
        }
        if (at == have) {
            if (offset + at >= job->size) {
                if (job->complete) break;
                Pause(s, lock, 100ms);
                continue;
            }
            offset += at;
            at = have = 0;
            if (fromFile) {
                const auto want = static_cast<DWORD>(std::min<std::uint64_t>(kFilePiece, job->size - offset));
                lock.unlock();
                DWORD taken = 0;
                const std::optional<BOOL> ok = port.WriteFromFile(in, offset, want, &taken);
                taken = std::min(taken, want);
                lock.lock();
                // A port that cannot, or a file that gives nothing: read and write.
                if (!ok || (*ok && taken == 0)) {
                    fromFile = false;
                    continue;
                }
                offset += taken;
                job->printed = offset;
                account(*ok, taken);
                continue;
            }
            const std::uint64_t want = std::min<std::uint64_t>(kBufferSize, job->size - offset);
            lock.unlock();
            if (!buffer) buffer = std::make_unique_for_overwrite<BYTE[]>(kBufferSize);
            ssize_t n;
            do {
                n = ::pread(in, buffer.get(), static_cast<size_t>(want), static_cast<off_t>(offset));
            } while (n < 0 && errno == EINTR);
            lock.lock();
            if (n <= 0) {
                job->error = true;
                Pause(s, lock, retry);
                continue;
            }
            have = static_cast<DWORD>(n);
        }
        lock.unlock();
        DWORD taken = 0;
        const BOOL ok = port.Write(buffer.get() + at, have - at, &taken);
        taken = std::min(taken, have - at);
        lock.lock();
        at += taken;
        job->printed = offset + at;
        account(ok, taken);
    }
    if (started) {
        lock.unlock();
        port.EndDoc();
        lock.lock();
    }
    job->printing = false;
    if (job->restart && !job->cancelled) {
        if (in >= 0) ::close(in);
        job->restart = false;
        job->printed = 0;
        job->pagesPrinted = 0;
        s.changed.notify_all();
        return;
    }
    job->pagesPrinted = job->pages;
    // The job is done once it leaves the queue; its spool file is deleted
    // after that, outside the lock, the despooler's descriptor closed last.
    SpoolLeftovers later;
    Remove(s, job, later);
    later.Add(in, {});
    lock.unlock();
    later.Dispose();
    lock.lock();
}

void Despool(std::string portName) {
    QueueState& s = State();
    std::shared_ptr<PortChain> port;
    std::unique_lock lock(s.mutex);
    for (;;) {
        std::shared_ptr<Job> next;
        bool any = false;
        for (const auto& j : s.jobs) {
            if (j->Direct() || !EqualNoCaseUtf8(j->port, portName)) continue;
            any = true;
            if (Ready(s, *j)) {
                next = j;
                break;
            }
        }
        if (!any) break;
        if (!next || PortBusy(s, portName)) {
            Pause(s, lock, 500ms);
            continue;
        }
        if (!port) {
            lock.unlock();
            port = OpenChain(portName, next->printer);
            lock.lock();
            if (!port) {
                next->error = true;
                Pause(s, lock, std::chrono::milliseconds(std::max(10L, RootSettingInt("spool.retry_ms", 1000))));
                continue;
            }
        }
        s.busyPorts.push_back(portName);
        PrintJob(s, lock, *port, next);
        FreePort(s, portName);
    }
    std::erase_if(s.runningPorts, [&](const std::string& p) { return EqualNoCaseUtf8(p, portName); });
    lock.unlock();
    port.reset();
}

// Starts the port's despooler when it has none. Caller holds the lock.
void Kick(QueueState& s, const std::string& port) {
    s.changed.notify_all();
    for (const auto& p : s.runningPorts)
        if (EqualNoCaseUtf8(p, port)) return;
    s.runningPorts.push_back(port);
    std::thread(Despool, port).detach();
}

std::shared_ptr<Job> Find(QueueState& s, const std::string& printer, DWORD id) {
    for (const auto& j : s.jobs)
        if (j->id == id && EqualNoCaseUtf8(j->printer, printer)) return j;
    return nullptr;
}

// Ends a direct job's document at its port and drops the job.
void FinishDirect(QueueState& s, std::unique_lock<std::mutex>& lock, const std::shared_ptr<Job>& job) {
    if (job->direct) {
        auto port = std::move(job->direct);
        lock.unlock();
        const process::DisplayScope ownersDisplay(job->display);
        port->EndDoc();
        port.reset();
        lock.lock();
        FreePort(s, job->port);
    }
    job->printing = false;
    SpoolLeftovers none;  // a direct job has no spool file
    Remove(s, job, none);
}

// Takes the port for a direct job, waiting while another job prints on it,
// and starts the port's document; false with the last error set.
bool StartDirect(QueueState& s, std::unique_lock<std::mutex>& lock, const std::shared_ptr<Job>& job) {
    s.changed.wait(lock, [&] { return job->cancelled || !PortBusy(s, job->port); });
    if (job->cancelled) {
        SetLastError(ERROR_PRINT_CANCELLED);
        return false;
    }
    s.busyPorts.push_back(job->port);
    job->printing = true;
    lock.unlock();
    const process::DisplayScope ownersDisplay(job->display);
    auto port = OpenChain(job->port, job->printer);
    const bool started = port && port->StartDoc(job->printer, job->id, job->document);
    const DWORD error = GetLastError();
    lock.lock();
    if (!started) {
        if (port) {
            lock.unlock();
            port.reset();
            lock.lock();
        }
        FreePort(s, job->port);
        job->printing = false;
        SetLastError(error != 0 ? error : static_cast<DWORD>(ERROR_WRITE_FAULT));
        return false;
    }
    job->direct = std::move(port);
    return true;
}

// One write of a direct job through its port: what the port took, or FALSE
// with the port's error and the job in error.
BOOL WriteDirect(Job& job, const void* data, DWORD count, DWORD* taken) {
    QueueState& s = State();
    if (!job.direct) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    SetLastError(0);
    const BOOL ok = [&] {
        const process::DisplayScope ownersDisplay(job.display);
        return job.direct->Write(static_cast<const BYTE*>(data), count, taken);
    }();
    const DWORD error = GetLastError();
    *taken = std::min(*taken, count);
    std::lock_guard lock(s.mutex);
    job.size += *taken;
    job.printed += *taken;
    job.error = !ok;
    s.changed.notify_all();
    if (!ok) SetLastError(error != 0 ? error : static_cast<DWORD>(ERROR_WRITE_FAULT));
    return ok;
}

// Cancels a job: one the port does not have goes at once, the port's
// despooler ends a printing one. Caller holds the lock.
void Cancel(QueueState& s, const std::shared_ptr<Job>& job, SpoolLeftovers& later) {
    job->cancelled = true;
    job->flag.SetCancelled();
    if (!job->printing) Remove(s, job, later);
    s.changed.notify_all();
}

}  // namespace

std::shared_ptr<Job> BeginJob(const std::string& printer, const std::string& port, DWORD attributes,
                              const std::string& document, const std::string& datatype,
                              process::DisplayEnvironment display) {
    QueueState& s = State();
    auto job = std::make_shared<Job>();
    job->display = std::move(display);
    job->printer = printer;
    job->port = port;
    job->attributes = attributes;
    job->document = document;
    job->datatype = datatype;
    job->user = RootSetting("user", "user");
    GetLocalTime(&job->submitted);
    std::error_code ec;
    std::filesystem::create_directories(SpoolFolder(), ec);
    std::unique_lock lock(s.mutex);
    job->id = s.nextId++;
    if (job->Direct()) {
        job->flag = JobFlag::Create(job->id);
        s.jobs.push_back(job);
        s.changed.notify_all();
        const bool started = StartDirect(s, lock, job);
        const DWORD error = GetLastError();
        SpoolLeftovers none;  // a direct job has no spool file
        if (!started) Remove(s, job, none);
        SetLastError(error);
        return started ? job : nullptr;
    }
    // Named after the job id only: a document name never reaches a path.
    char name[32];
    std::snprintf(name, sizeof name, "%05u.SPL", job->id);
    job->file = SpoolFolder() / name;
    job->fd = ::open(job->file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (job->fd < 0) {
        SetLastError(errno == ENOSPC ? ERROR_DISK_FULL : ERROR_CANTWRITE);
        return nullptr;
    }
    job->flag = JobFlag::Create(job->id);
    s.jobs.push_back(job);
    Kick(s, port);
    return job;
}

DWORD JobId(const Job& job) { return job.id; }

bool JobCancelled(const Job& job) { return job.cancelled; }

BOOL AppendJob(Job& job, const void* data, DWORD count, DWORD* taken) {
    *taken = 0;
    QueueState& s = State();
    if (job.cancelled) {
        SetLastError(ERROR_PRINT_CANCELLED);
        return FALSE;
    }
    if (job.Direct() && !job.complete) return WriteDirect(job, data, count, taken);
    int fd = -1;
    {
        // Only the job's own handle appends, so the write needs no lock; a
        // cancel meanwhile leaves the descriptor to this call to close.
        std::lock_guard lock(s.mutex);
        if (job.cancelled) {
            SetLastError(ERROR_PRINT_CANCELLED);
            return FALSE;
        }
        if (job.fd < 0 || job.complete) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        fd = job.fd;
        job.appending = true;
    }
    if (g_beforeAppend) g_beforeAppend();
    const char* p = static_cast<const char*>(data);
    DWORD left = count;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            SetLastError(errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
            break;
        }
        p += n;
        left -= static_cast<DWORD>(n);
    }
    std::unique_lock lock(s.mutex);
    job.appending = false;
    if (job.closeAfterAppend) {
        job.closeAfterAppend = false;
        job.fd = -1;
        lock.unlock();
        ::close(fd);
        SetLastError(ERROR_PRINT_CANCELLED);
        return FALSE;
    }
    *taken = count - left;
    job.size += *taken;
    s.changed.notify_all();
    return left == 0 ? TRUE : FALSE;
}

void CountPage(Job& job) {
    std::lock_guard lock(State().mutex);
    ++job.pages;
}

void EndJob(Job& job) {
    QueueState& s = State();
    std::unique_lock lock(s.mutex);
    if (job.Direct()) {
        job.complete = true;
        for (const auto& j : s.jobs)
            if (j.get() == &job) {
                // Held for the call, which unlocks: the element may move meanwhile.
                const std::shared_ptr<Job> held = j;
                return FinishDirect(s, lock, held);
            }
        return;
    }
    if (job.fd >= 0) {
        ::close(job.fd);
        job.fd = -1;
    }
    job.complete = true;
    s.changed.notify_all();
}

void AbortJob(Job& job) {
    QueueState& s = State();
    SpoolLeftovers later;
    std::unique_lock lock(s.mutex);
    for (const auto& j : s.jobs)
        if (j.get() == &job) {
            // Held for the call: the loop's element may be erased.
            const std::shared_ptr<Job> held = j;
            Cancel(s, held, later);
            if (held->Direct()) FinishDirect(s, lock, held);
            return;
        }
    job.cancelled = true;
}

DWORD ControlJob(const std::string& printer, DWORD jobId, DWORD command) {
    QueueState& s = State();
    SpoolLeftovers later;
    std::lock_guard lock(s.mutex);
    auto job = Find(s, printer, jobId);
    if (!job) return ERROR_INVALID_PARAMETER;
    switch (command) {
    case 0:
        return 0;
    case JOB_CONTROL_PAUSE:
        job->paused = true;
        break;
    case JOB_CONTROL_RESUME:
        job->paused = false;
        break;
    case JOB_CONTROL_CANCEL:
    case JOB_CONTROL_DELETE:
        Cancel(s, job, later);
        return 0;
    case JOB_CONTROL_RESTART:
        // A direct job's bytes are gone once the port took them.
        if (job->Direct()) return ERROR_NOT_SUPPORTED;
        if (job->printing) job->restart = true;
        else job->printed = 0;
        break;
    case JOB_CONTROL_LAST_PAGE_EJECTED:
        job->ejected = true;
        break;
    default:
        return ERROR_INVALID_PARAMETER;
    }
    s.changed.notify_all();
    return 0;
}

std::vector<JobView> ListJobs(const std::string& printer) {
    QueueState& s = State();
    std::lock_guard lock(s.mutex);
    std::vector<JobView> out;
    for (const auto& j : s.jobs) {
        if (!EqualNoCaseUtf8(j->printer, printer)) continue;
        JobView v;
        v.id = j->id;
        v.printer = j->printer;
        v.document = j->document;
        v.datatype = j->datatype;
        v.user = j->user;
        v.status = (j->paused ? JOB_STATUS_PAUSED : 0u) | (j->error ? JOB_STATUS_ERROR : 0u) |
                   (j->cancelled ? JOB_STATUS_DELETING : 0u) | (!j->complete && !j->Direct() ? JOB_STATUS_SPOOLING : 0u) |
                   (j->printing ? JOB_STATUS_PRINTING : 0u) | (j->restart ? JOB_STATUS_RESTART : 0u);
        v.position = static_cast<DWORD>(out.size() + 1);
        v.totalPages = j->pages;
        v.pagesPrinted = j->pagesPrinted;
        v.size = j->size;
        v.submitted = j->submitted;
        out.push_back(v);
    }
    return out;
}

DWORD PrinterStatus(const std::string& printer) {
    QueueState& s = State();
    std::lock_guard lock(s.mutex);
    const auto& r = RuntimeOf(s, printer);
    return r.status | (r.paused ? PRINTER_STATUS_PAUSED : 0u);
}

void SetPrinterStatus(const std::string& printer, DWORD status) {
    QueueState& s = State();
    std::lock_guard lock(s.mutex);
    RuntimeOf(s, printer).status = status;
}

void PausePrinter(const std::string& printer, bool paused) {
    QueueState& s = State();
    std::lock_guard lock(s.mutex);
    RuntimeOf(s, printer).paused = paused;
    s.changed.notify_all();
}

void PurgePrinter(const std::string& printer) {
    QueueState& s = State();
    SpoolLeftovers later;
    std::lock_guard lock(s.mutex);
    auto jobs = s.jobs;
    for (const auto& j : jobs)
        if (EqualNoCaseUtf8(j->printer, printer)) Cancel(s, j, later);
}

DWORD PrinterJobCount(const std::string& printer) {
    QueueState& s = State();
    std::lock_guard lock(s.mutex);
    return static_cast<DWORD>(std::count_if(s.jobs.begin(), s.jobs.end(), [&](const std::shared_ptr<Job>& j) {
        return EqualNoCaseUtf8(j->printer, printer);
    }));
}

void ForgetPrinter(const std::string& printer) {
    QueueState& s = State();
    std::lock_guard lock(s.mutex);
    std::erase_if(s.printers, [&](const PrinterRuntime& p) { return EqualNoCaseUtf8(p.name, printer); });
}

bool WaitPrinted(const std::shared_ptr<Job>& job, DWORD ms) {
    QueueState& s = State();
    std::unique_lock lock(s.mutex);
    return s.changed.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        return std::find(s.jobs.begin(), s.jobs.end(), job) == s.jobs.end() || job->printed >= job->size;
    });
}

bool WaitIdle(DWORD ms) {
    QueueState& s = State();
    std::unique_lock lock(s.mutex);
    return s.changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return s.jobs.empty(); });
}

namespace test {

void SetBeforeAppendWrite(std::function<void()> hook) { g_beforeAppend = std::move(hook); }

void SetSpoolFileDeleter(std::function<void(const std::filesystem::path&)> deleter) {
    std::lock_guard lock(g_deleterLock);
    g_deleter = std::move(deleter);
}

}  // namespace test

void RemoveStaleSpoolFiles() {
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(Root() / "run", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::error_code rm;
        if (it->path().filename().string().rfind("spool-job-", 0) == 0) std::filesystem::remove(it->path(), rm);
    }
    for (auto it = std::filesystem::directory_iterator(SpoolFolder(), ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::error_code rm;
        if (it->path().extension() == ".SPL") std::filesystem::remove(it->path(), rm);
    }
}

}  // namespace plat::spool
