// Internal: file helpers for state shared between processes.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// An exclusive advisory lock on "<target>.lock", held for the object's life.
// Protects read-modify-write of files shared by processes. A waiter gets its
// turn within `timeout` even against a process that takes the lock again the
// moment it releases it. A writer killed
// between creating its temporary file and renaming it leaves that file
// named in the lock file; the next holder removes it.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& target,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Whole content of a file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// What is left to read of an open file, `sizeHint` its size as fstat gave
// it (the read goes on past it when the file grew meanwhile); nothing when a
// read fails.
std::optional<std::string> ReadRest(int fd, size_t sizeHint);

// Writes a temporary file beside the target, flushed, and renames it into
// place (ReplaceThroughTemporary, win/file_replace.h), making the folder
// first, so no reader ever sees half a file and a failure leaves the old
// content intact.
// The root setting disk.full=1 makes it fail (errno ENOSPC) with the old
// content kept, as it does WriteFile.
bool AtomicWriteFile(const std::filesystem::path& path, std::string_view content);

// AtomicWriteFile without the disk.full knob: for platform.conf, which holds
// the knob and must stay writable to clear it.
bool AtomicReplaceFile(const std::filesystem::path& path, std::string_view content);

}  // namespace plat
