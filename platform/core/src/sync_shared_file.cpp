#include "sync_shared_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>

#include "host/host_files.h"
#include "win/error.h"

namespace plat {

namespace {

DWORD ErrorFromErrno(int error) {
    switch (error) {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS: return ERROR_ACCESS_DENIED;
        case ENOSPC:
        case EDQUOT: return ERROR_DISK_FULL;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        default: return ERROR_GEN_FAILURE;
    }
}

bool FailErrno(int error) {
    SetLastError(ErrorFromErrno(error));
    return false;
}

// Every live object of this process, for the fork handler.
struct LiveObjects {
    std::mutex mutex;
    std::set<SharedFile*> objects;
};

LiveObjects& Live() {
    static LiveObjects* live = new LiveObjects;  // outlives static destructors of other modules
    return *live;
}

void InstallForkHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        ::pthread_atfork([] { Live().mutex.lock(); }, [] { Live().mutex.unlock(); },
                         [] {
                             for (SharedFile* f : Live().objects) f->TakeShareInChild();
                             Live().mutex.unlock();
                         });
    });
}

// One holder's open file with its shared lock, released unless handed on.
struct OpenFile {
    int fd = -1;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
    int Release() {
        int f = fd;
        fd = -1;
        return f;
    }
};

// Called with the guard held. Opens the live object at path; fd stays -1
// when there is none (a file that nobody holds is removed).
bool OpenLive(const std::string& path, std::size_t size, OpenFile& file) {
    file.fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (file.fd < 0) return errno == ENOENT || FailErrno(errno);
    if (::flock(file.fd, LOCK_EX | LOCK_NB) == 0) {
        // Nobody holds it: left behind by processes that ended.
        ::unlink(path.c_str());
        ::close(file.Release());
        return true;
    }
    if (errno != EWOULDBLOCK) return FailErrno(errno);
    if (::flock(file.fd, LOCK_SH) != 0) return FailErrno(errno);
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return FailErrno(errno);
    if (static_cast<std::size_t>(st.st_size) != size) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    return true;
}

// Called with the guard held and no live object at path.
bool CreateFresh(const std::string& path, std::size_t size, OpenFile& file) {
    file.fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file.fd < 0) return FailErrno(errno);
    // Reserve the blocks now: a full disk fails here, not as a fault on first touch.
    int rc = ::posix_fallocate(file.fd, 0, static_cast<off_t>(size));
    if (rc == 0 && ::flock(file.fd, LOCK_SH) != 0) rc = errno;
    if (rc != 0) {
        ::unlink(path.c_str());
        return FailErrno(rc);
    }
    return true;
}

}  // namespace

std::unique_ptr<SharedFile> SharedFile::Open(const std::filesystem::path& dir, const std::string& fileName,
                                             std::size_t size, Mode mode, const Initializer& init, bool* created) {
    if (size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    InstallForkHandler();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    FileLock guard(dir / "guard");
    if (!guard.Held()) {
        SetLastError(ERROR_TIMEOUT);
        return nullptr;
    }
    std::string path = (dir / fileName).string();
    OpenFile file;
    if (!OpenLive(path, size, file)) return nullptr;
    bool fresh = file.fd < 0;
    if (fresh) {
        if (mode == Mode::OpenExisting) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        if (!CreateFresh(path, size, file)) return nullptr;
    }
    void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file.fd, 0);
    if (memory == MAP_FAILED) {
        SetLastError(ErrorFromErrno(errno));
        if (fresh) ::unlink(path.c_str());
        return nullptr;
    }
    if (fresh && init && !init(memory)) {
        DWORD error = GetLastError();
        ::munmap(memory, size);
        ::unlink(path.c_str());
        SetLastError(error);
        return nullptr;
    }
    std::unique_ptr<SharedFile> result(new SharedFile);
    result->dir_ = dir;
    result->path_ = std::move(path);
    result->fd_ = file.Release();
    result->holderPid_ = ::getpid();
    result->memory_ = memory;
    result->size_ = size;
    {
        std::lock_guard lock(Live().mutex);
        Live().objects.insert(result.get());
    }
    if (created) *created = fresh;
    return result;
}

SharedFile::~SharedFile() {
    {
        std::lock_guard lock(Live().mutex);
        Live().objects.erase(this);
    }
    if (!keepMapped_) ::munmap(memory_, size_);
    if (holderPid_ == ::getpid()) {
        // Under the guard no other process can open or create the name while
        // this holder looks whether it was the last one.
        FileLock guard(dir_ / "guard");
        if (guard.Held()) {
            ::flock(fd_, LOCK_UN);
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) ::unlink(path_.c_str());
        }
        // Without the guard the file may stay behind; as nobody holds it, the
        // next opener starts afresh.
    }
    ::close(fd_);
}

void SharedFile::TakeShareInChild() {
    // Runs in a forked child: only async-signal-safe calls. The inherited
    // descriptor shares its lock with the parent; a descriptor of our own
    // on the same file, locked shared, makes the child a holder in its own
    // right. Should the parent have removed the file meanwhile, the child
    // keeps using what it inherited without a share.
    int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    struct stat mine {}, theirs {};
    bool same = ::fstat(fd, &mine) == 0 && ::fstat(fd_, &theirs) == 0 && mine.st_dev == theirs.st_dev &&
                mine.st_ino == theirs.st_ino;
    if (same && ::flock(fd, LOCK_SH | LOCK_NB) == 0 && ::dup3(fd, fd_, O_CLOEXEC) >= 0) holderPid_ = ::getpid();
    ::close(fd);
}

}  // namespace plat
