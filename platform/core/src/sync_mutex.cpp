// Mutexes: a robust, recursive pthread mutex (process-shared for a named
// mutex, in a shared file under Root()/run/sync). The kernel marks a robust
// mutex whose owner thread ends; the next waiter gets EOWNERDEAD, which is
// Windows' abandoned wait, and makes the mutex consistent again.
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "core/kernel_object.h"
#include "sync_shared_file.h"
#include "win/root.h"
#include "win/sync.h"
#include "win/thread.h"

namespace plat {

namespace {

constexpr std::uint32_t kMutexMagic = 0x584D7470;  // "ptMX"

// Lives in memory shared by all holders. The owner fields are written only
// by the owning thread while it holds the lock.
struct MutexBlock {
    std::uint32_t magic;
    std::uint32_t ownerPid;  // 0 when free
    std::uint32_t ownerTid;
    std::uint32_t recursion;
    pthread_mutex_t mutex;
};

std::uint32_t Load(std::uint32_t& field) { return std::atomic_ref<std::uint32_t>(field).load(std::memory_order_relaxed); }
void Store(std::uint32_t& field, std::uint32_t value) {
    std::atomic_ref<std::uint32_t>(field).store(value, std::memory_order_relaxed);
}

bool OwnedByCaller(MutexBlock& b) {
    return Load(b.ownerTid) == GetCurrentThreadId() && Load(b.ownerPid) == GetCurrentProcessId();
}

void NoteAcquired(MutexBlock& b, bool abandoned) {
    if (!abandoned && OwnedByCaller(b)) {
        ++b.recursion;
        return;
    }
    Store(b.ownerPid, GetCurrentProcessId());
    Store(b.ownerTid, GetCurrentThreadId());
    b.recursion = 1;
}

bool InitBlock(MutexBlock& b, bool processShared, bool initialOwner) {
    pthread_mutexattr_t attr;
    ::pthread_mutexattr_init(&attr);
    ::pthread_mutexattr_setpshared(&attr, processShared ? PTHREAD_PROCESS_SHARED : PTHREAD_PROCESS_PRIVATE);
    ::pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    ::pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    int rc = ::pthread_mutex_init(&b.mutex, &attr);
    ::pthread_mutexattr_destroy(&attr);
    if (rc != 0) {
        SetLastError(rc == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_GEN_FAILURE);
        return false;
    }
    b.magic = kMutexMagic;
    if (initialOwner) {
        ::pthread_mutex_lock(&b.mutex);  // new and free: taken at once
        NoteAcquired(b, false);
    }
    return true;
}

class MutexObject : public KernelObject {
public:
    // A named mutex in a shared file.
    explicit MutexObject(std::unique_ptr<SharedFile> file)
        : file_(std::move(file)), block_(static_cast<MutexBlock*>(file_->data())) {}
    // A mutex of this process only, in memory of its own.
    explicit MutexObject(MutexBlock* privateBlock) : block_(privateBlock) {}

    ~MutexObject() override {
        // While a thread of this process owns it, the kernel's list of robust
        // locks of that thread points into the block: keep it mapped.
        bool keep = Load(block_->ownerPid) == GetCurrentProcessId();
        if (file_) {
            if (keep) file_->KeepMappedAfterClose();
        } else if (!keep) {
            ::pthread_mutex_destroy(&block_->mutex);
            ::munmap(block_, sizeof(MutexBlock));
        }
    }

    DWORD Wait(DWORD timeoutMs) override {
        int rc;
        if (timeoutMs == 0) {
            rc = ::pthread_mutex_trylock(&block_->mutex);
        } else if (timeoutMs == INFINITE) {
            rc = ::pthread_mutex_lock(&block_->mutex);
        } else {
            timespec deadline{};
            ::clock_gettime(CLOCK_MONOTONIC, &deadline);
            deadline.tv_sec += timeoutMs / 1000;
            deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
            if (deadline.tv_nsec >= 1000000000L) {
                deadline.tv_sec += 1;
                deadline.tv_nsec -= 1000000000L;
            }
            rc = ::pthread_mutex_clocklock(&block_->mutex, CLOCK_MONOTONIC, &deadline);
        }
        switch (rc) {
            case 0:
                NoteAcquired(*block_, false);
                return kWaitObject0;
            case EOWNERDEAD:
                ::pthread_mutex_consistent(&block_->mutex);
                NoteAcquired(*block_, true);
                return kWaitAbandoned;
            case EBUSY:
            case ETIMEDOUT:
                return kWaitTimeout;
            default:
                SetLastError(ERROR_GEN_FAILURE);
                return kWaitFailed;
        }
    }

    bool Release() {
        MutexBlock& b = *block_;
        if (!OwnedByCaller(b)) {
            SetLastError(ERROR_NOT_OWNER);
            return false;
        }
        if (--b.recursion == 0) {
            Store(b.ownerTid, 0);
            Store(b.ownerPid, 0);
        }
        if (::pthread_mutex_unlock(&b.mutex) != 0) {
            SetLastError(ERROR_NOT_OWNER);
            return false;
        }
        return true;
    }

private:
    std::unique_ptr<SharedFile> file_;
    MutexBlock* block_;
};

std::filesystem::path MutexFolder() { return Root() / "run" / "sync"; }

HANDLE CreatePrivateMutex(bool initialOwner) {
    void* memory = ::mmap(nullptr, sizeof(MutexBlock), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* block = static_cast<MutexBlock*>(memory);
    if (!InitBlock(*block, false, initialOwner)) {
        ::munmap(memory, sizeof(MutexBlock));
        return nullptr;
    }
    HANDLE h = InsertHandle(std::make_shared<MutexObject>(block));
    SetLastError(ERROR_SUCCESS);
    return h;
}

HANDLE OpenNamedMutex(LPCSTR name, SharedFile::Mode mode, bool initialOwner) {
    auto fileName = ObjectFileName(name);
    if (!fileName) return nullptr;
    bool created = false;
    auto file = SharedFile::Open(
        MutexFolder(), *fileName, sizeof(MutexBlock), mode,
        [initialOwner](void* memory) { return InitBlock(*static_cast<MutexBlock*>(memory), true, initialOwner); },
        &created);
    if (!file) return nullptr;
    if (static_cast<MutexBlock*>(file->data())->magic != kMutexMagic) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    HANDLE h = InsertHandle(std::make_shared<MutexObject>(std::move(file)));
    SetLastError(created ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return h;
}

}  // namespace

}  // namespace plat

extern "C" {

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
    if (name == nullptr || *name == '\0') return plat::CreatePrivateMutex(initialOwner != FALSE);
    return plat::OpenNamedMutex(name, plat::SharedFile::Mode::CreateOrOpen, initialOwner != FALSE);
}

HANDLE WINAPI OpenMutexA(DWORD, BOOL, LPCSTR name) {
    if (name == nullptr || *name == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HANDLE h = plat::OpenNamedMutex(name, plat::SharedFile::Mode::OpenExisting, false);
    if (h != nullptr) SetLastError(ERROR_SUCCESS);
    return h;
}

BOOL WINAPI ReleaseMutex(HANDLE mutex) {
    auto object = plat::LookupHandleAs<plat::MutexObject>(mutex);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return object->Release() ? TRUE : FALSE;
}

}
