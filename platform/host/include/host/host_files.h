// File helpers of this machine for state shared between processes: locks,
// whole-file reads and replacement through a temporary file. They know
// nothing of the root or its settings, so the settings reader can use them.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include "win/export.h"

PLAT_API_BEGIN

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
// place (ReplaceThroughTemporary, win/temporary_replace.h), making the folder
// first, so no reader ever sees half a file and a failure leaves the old
// content intact. The stored files of the root go through AtomicWriteFile
// (core/stored_write.h), which adds the root's disk.full setting; this one
// is for platform.conf, which holds that setting and must stay writable to
// clear it.
bool AtomicReplaceFile(const std::filesystem::path& path, std::string_view content);

}  // namespace plat

PLAT_API_END
