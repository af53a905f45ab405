/*
 * Writes a file under a temporary name beside its target and gives it the real name only in
 * Commit, so a save that fails while writing leaves the older file alone. Open must come first;
 * Write, Seek and Read then work on the one handle, and a failed write sticks until the next Open.
 * Without a Commit, the destructor deletes the temporary file. Free functions below read, write or
 * flush a whole file in one call.
 */
#include "imaging/output_file.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "win/error.h"
#include "win/files.h"
#include "win/handles.h"
#include "win/thread.h"

namespace plat::imaging {

namespace {

// "~<pid>-<n>.tmp" beside the target, so the rename stays on one drive.
std::string TemporaryBeside(const std::string& target) {
    // Shared by the whole process, so two files open for the same target, even on different
    // threads, get different names.
    static std::atomic<unsigned> counter{0};
    const auto slash = target.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    return folder + "~" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter) + ".tmp";
}

}  // namespace

// The temporary name is built from target_ because `target` has been moved from; target_ must
// therefore be declared before temporary_.
OutputFile::OutputFile(std::string target) : target_(std::move(target)), temporary_(TemporaryBeside(target_)) {}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open() {
    Discard();
    failed_ = false;
    position_ = size_ = 0;
    handle_ = CreateFileA(temporary_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    // Both failure values become null, so the other methods need to test only for null.
    if (handle_ == INVALID_HANDLE_VALUE || handle_ == nullptr) {
        handle_ = nullptr;
        failed_ = true;
        return false;
    }
    return true;
}

bool OutputFile::Write(const void* data, std::size_t size) {
    if (failed_ || handle_ == nullptr) return false;
    const auto* bytes = static_cast<const BYTE*>(data);
    while (size > 0) {
        // WriteFile takes a 32-bit count, so larger data goes out in pieces of at most 1 GiB: 2.5
        // GiB takes three calls.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle_, bytes, chunk, &written, nullptr) || written != chunk) {
            failed_ = true;
            return false;
        }
        bytes += chunk;
        size -= chunk;
        position_ += chunk;
    }
    // After a Seek back, rewriting earlier bytes must not shrink the size.
    size_ = std::max(size_, position_);
    return true;
}

// At the end of the file this succeeds with `got` smaller than `size`, or 0, so callers must check
// `got`.
bool OutputFile::Read(void* data, std::size_t size, std::size_t& got) {
    got = 0;
    if (handle_ == nullptr) return false;
    DWORD read = 0;
    if (!ReadFile(handle_, data, static_cast<DWORD>(size), &read, nullptr)) return false;
    got = read;
    position_ += read;
    return true;
}

bool OutputFile::Seek(std::uint64_t position) {
    if (handle_ == nullptr) return false;
    LONG high = static_cast<LONG>(position >> 32);
    const DWORD low = SetFilePointer(handle_, static_cast<LONG>(position & 0xFFFFFFFFu), &high, FILE_BEGIN);
    // 0xFFFFFFFF can also be the low half of a valid position, so only the error code tells a
    // failure apart.
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return false;
    position_ = position;
    return true;
}

bool OutputFile::Commit(bool flush) {
    if (handle_ == nullptr || failed_) {
        Discard();
        return false;
    }
    const bool flushed = !flush || FlushFileBuffers(handle_) != FALSE;
    // The handle was opened without sharing, so it must be closed before the rename. From here on
    // Discard would do nothing, which is why each failure below deletes the temporary file itself.
    CloseHandle(handle_);
    handle_ = nullptr;
    if (!flushed) {
        DeleteFileA(temporary_.c_str());
        return false;
    }
    // The older file goes only once the new one is whole on disk.
    if (GetFileAttributesA(target_.c_str()) != INVALID_FILE_ATTRIBUTES && !DeleteFileA(target_.c_str())) {
        DeleteFileA(temporary_.c_str());
        return false;
    }
    // MoveFileA does not replace an existing file, hence the delete before it.
    if (!MoveFileA(temporary_.c_str(), target_.c_str())) {
        DeleteFileA(temporary_.c_str());
        return false;
    }
    return true;
}

void OutputFile::Discard() {
    if (handle_ != nullptr) {
        CloseHandle(handle_);
        handle_ = nullptr;
        DeleteFileA(temporary_.c_str());
    }
}

bool WriteWholeFile(const std::string& target, const void* data, std::size_t size, bool flush) {
    OutputFile file(target);
    return file.Open() && file.Write(data, size) && file.Commit(flush);
}

bool FlushWholeFile(const std::string& windowsPath) {
    // FlushFileBuffers needs a handle with write access, although nothing is written.
    HANDLE h = CreateFileA(windowsPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE || h == nullptr) return false;
    const bool flushed = FlushFileBuffers(h) != FALSE;
    CloseHandle(h);
    return flushed;
}

// An empty file gives true with no data. After a read error the result is false and `data` keeps
// what was read so far.
bool ReadWholeFile(const std::string& windowsPath, std::vector<BYTE>& data) {
    data.clear();
    HANDLE h = CreateFileA(windowsPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE || h == nullptr) return false;
    BYTE buffer[65536];
    bool ok = true;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(h, buffer, sizeof buffer, &read, nullptr)) {
            ok = false;
            break;
        }
        if (read == 0) break;
        data.insert(data.end(), buffer, buffer + read);
    }
    CloseHandle(h);
    return ok;
}

}  // namespace plat::imaging
