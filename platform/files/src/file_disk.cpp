// Disk files behind CreateFileA handles.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>

#include "file_common.h"
#include "core/kernel_object.h"
#include "win/files.h"
#include "win/root.h"

namespace plat {

namespace {

// The fault knobs apply to a file whose name (its last component) begins
// with disk.fault.name, without regard to case; to every disk file when the
// setting is empty.
bool FaultApplies(std::string_view name) {
    const std::string prefix = RootSetting("disk.fault.name");
    if (prefix.empty()) return true;
    const size_t slash = name.find_last_of("\\/");
    // Only the last component counts: with the prefix "app", "C:\Logs\App.log" is compared from
    // "App.log" on and matches.
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    // Also keeps the loop below from indexing past the end of the name.
    if (name.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(name[i]) != lower(prefix[i])) return false;
    }
    return true;
}

// The number of a handle's call (from 1) that the knob makes fail, or 0.
long FaultAt(bool applies, std::string_view knob) { return applies ? RootSettingInt(knob, 0) : 0; }

// An open regular file. It owns the descriptor, and the kernel's file offset serves as the one
// position that Read, Write and Seek share. The access flags are kept separately because the
// descriptor can allow more than the handle was granted. The call counters belong to this handle,
// so opening the file again starts them from zero.
class DiskFile final : public StreamObject {
public:
    DiskFile(int fd, bool canRead, bool canWrite, bool faults)
        : fd_(fd), canRead_(canRead), canWrite_(canWrite), faults_(faults) {}
    ~DiskFile() override { ::close(fd_); }
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;

    bool Read(void* buffer, DWORD count, DWORD* got) override {
        *got = 0;
        if (!canRead_) return Fail(ERROR_ACCESS_DENIED);
        // The count rises before the comparison, so the first read is 1 and a knob of 0 never
        // matches. With 3, the third call fails and the fourth goes through. Calls refused for
        // access are not counted.
        if (++reads_ == FaultAt(faults_, "disk.read.error.at")) return Fail(ERROR_READ_FAULT);
        auto* p = static_cast<char*>(buffer);
        // One read may return less than asked for: 100 bytes can arrive as 60 and then 40, and the
        // loop joins them. If a later part fails, the call fails but *got keeps the bytes already
        // read.
        while (*got < count) {
            ssize_t n = ::read(fd_, p + *got, count - *got);
            if (n < 0) {
                if (errno == EINTR) continue;
                return Fail(Win32ErrorFromErrno(errno));
            }
            if (n == 0) break;  // end of file: success with what was read
            *got += static_cast<DWORD>(n);
        }
        return true;
    }

    bool Write(const void* buffer, DWORD count, DWORD* put) override {
        *put = 0;
        if (!canWrite_) return Fail(ERROR_ACCESS_DENIED);
        // Applies to every disk file, whatever disk.fault.name says, and is read afresh on each
        // call, so it can change while a handle is open. Writes refused here do not advance the
        // counter below.
        if (RootSettingInt("disk.full", 0) == 1) return Fail(ERROR_DISK_FULL);
        if (++writes_ == FaultAt(faults_, "disk.full.at.write")) return Fail(ERROR_DISK_FULL);
        const auto* p = static_cast<const char*>(buffer);
        while (*put < count) {
            ssize_t n = ::write(fd_, p + *put, count - *put);
            if (n < 0) {
                if (errno == EINTR) continue;
                return Fail(Win32ErrorFromErrno(errno));
            }
            *put += static_cast<DWORD>(n);
        }
        return true;
    }

    bool Seek(LONGLONG distance, DWORD method, ULONGLONG* newPosition) override {
        static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
        // Must come before the table lookup, which method indexes directly.
        if (method > FILE_END) return Fail(ERROR_INVALID_PARAMETER);
        off_t pos = ::lseek(fd_, static_cast<off_t>(distance), kWhence[method]);
        // The whence value is known to be valid here, so EINVAL is taken to mean a resulting
        // position before the start of the file.
        if (pos < 0) return Fail(errno == EINVAL ? ERROR_NEGATIVE_SEEK : Win32ErrorFromErrno(errno));
        *newPosition = static_cast<ULONGLONG>(pos);
        return true;
    }

    bool Size(ULONGLONG* size) override {
        struct stat st{};
        if (::fstat(fd_, &st) != 0) return Fail(Win32ErrorFromErrno(errno));
        *size = static_cast<ULONGLONG>(st.st_size);
        return true;
    }

    bool Flush() override {
        if (!canWrite_) return Fail(ERROR_ACCESS_DENIED);
        // EINVAL means that the descriptor does not support syncing, which counts as a successful
        // flush.
        if (::fsync(fd_) != 0 && errno != EINVAL) return Fail(Win32ErrorFromErrno(errno));
        return true;
    }

private:
    static bool Fail(DWORD error) {
        SetLastError(error);
        return false;
    }

    int fd_;
    bool canRead_;
    bool canWrite_;
    bool faults_;    // the fault knobs apply to this file
    long reads_ = 0;
    long writes_ = 0;
};

HANDLE OpenDevice(std::string_view deviceName) {
    auto device = OpenDeviceEndpoint(deviceName);
    if (!device) return INVALID_HANDLE_VALUE;
    SetLastError(ERROR_SUCCESS);
    return InsertHandle(std::move(device));
}

}  // namespace

}  // namespace plat

extern "C" {

HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition,
                          DWORD flagsAndAttributes, HANDLE) {
    using namespace plat;
    // Device names are taken out first because path mapping rejects them. Skipping four characters
    // turns "\\.\hid0" into "hid0"; access and disposition play no part on this route.
    if (name != nullptr && std::string_view(name).starts_with("\\\\.\\")) return OpenDevice(name + 4);
    auto path = ResolveFileName(name);
    if (!path) return INVALID_HANDLE_VALUE;

    bool wantRead = (access & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA)) != 0;
    bool wantWrite = (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
    // TRUNCATE_EXISTING demands write access from the caller, while CREATE_ALWAYS may empty a file
    // through a handle that only reads.
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
        (disposition == TRUNCATE_EXISTING && !wantWrite)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    bool truncate = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    bool mayCreate = disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
    const bool faults = FaultApplies(name);
    if ((mayCreate || truncate) && faults && RootSettingInt("disk.refuse.create", 0) == 1) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // Truncation needs a writable descriptor even when the handle only reads.
    bool openForWrite = wantWrite || truncate;
    // CREATE_ALWAYS with GENERIC_READ alone opens O_RDWR, and DiskFile then refuses writes because
    // wantWrite is false. With neither access the file opens O_RDONLY, and both reads and writes
    // are refused.
    int mode = openForWrite ? (wantRead ? O_RDWR : O_WRONLY) : O_RDONLY;
    mode_t permissions = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;

    int fd = -1;
    bool existed = false;
    // Looking and opening are separate steps, so another process can create or remove the file in
    // between. Such a lost race starts over, at most eight times in all.
    for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
        struct stat st{};
        if (::stat(path->c_str(), &st) == 0) {
            existed = true;
            if (disposition == CREATE_NEW) {
                SetLastError(ERROR_FILE_EXISTS);
                return INVALID_HANDLE_VALUE;
            }
            // The mode bits are checked here because open alone would let a privileged process
            // write to a read-only file.
            if (S_ISDIR(st.st_mode) || ((FileAttributes(st) & FILE_ATTRIBUTE_READONLY) && openForWrite)) {
                SetLastError(ERROR_ACCESS_DENIED);
                return INVALID_HANDLE_VALUE;
            }
            // O_TRUNC is left out on purpose: the content is cut only once the descriptor is known
            // to be a regular file.
            fd = ::open(path->c_str(), mode | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT && mayCreate) continue;  // removed meanwhile: create it
        } else {
            existed = false;
            if (errno != ENOENT || !mayCreate) {
                SetLastErrorFromErrno(errno, *path);
                return INVALID_HANDLE_VALUE;
            }
            // O_EXCL makes success mean that this call created the file, which keeps existed
            // correct for the last error. A file made with mode 0444 can still be written through
            // this first descriptor.
            fd = ::open(path->c_str(), mode | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
            if (fd < 0 && errno == EEXIST && disposition != CREATE_NEW) continue;  // made meanwhile: open it
            if (fd < 0 && errno == EEXIST) {
                SetLastError(ERROR_FILE_EXISTS);
                return INVALID_HANDLE_VALUE;
            }
        }
        if (fd < 0) {
            SetLastErrorFromErrno(errno, *path);
            return INVALID_HANDLE_VALUE;
        }
    }
    // Reached only when every attempt lost the race; other failures have returned already.
    if (fd < 0) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    struct stat opened{};
    // Asks the descriptor, not the path, so the answer holds for what was really opened even if
    // the name has since been replaced.
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (truncate && existed && ::ftruncate(fd, 0) != 0) {
        // Saved first, since close may overwrite errno.
        int err = errno;
        ::close(fd);
        SetLastErrorFromErrno(err, *path);
        return INVALID_HANDLE_VALUE;
    }
    // From here the DiskFile owns the descriptor and closes it when it is destroyed.
    HANDLE handle = InsertHandle(std::make_shared<DiskFile>(fd, wantRead, wantWrite, faults));
    // An existing file is still a success for these two dispositions; the last error is how the
    // caller learns that it was there before. OPEN_EXISTING and TRUNCATE_EXISTING report plain
    // success.
    bool reportExisting = existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
    SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

}
