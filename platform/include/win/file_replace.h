// A file replaced whole: for the files a program writes at once (exports,
// calibration and debug dumps), with the same guarantees as the stored
// files of the system.
#pragma once

#include <filesystem>
#include <functional>
#include <span>

#include "win/types.h"

namespace plat {

// Replaces the file `name` (a Windows path) whole with the pieces, written one
// after the other: into a temporary file beside it, flushed, and renamed over
// it under the file's lock, so a reader, or a process killed meanwhile, finds
// the old content or the new one, never half of it; the temporary file of a
// writer killed in between is removed when the lock is next taken. The
// folder must exist. False with the last error set, the old file kept and no
// temporary file left, when any step fails: ERROR_PATH_NOT_FOUND (no such
// folder), ERROR_ACCESS_DENIED (a read-only file or a folder in the way),
// ERROR_DISK_FULL (disk.full), ERROR_SHARING_VIOLATION (the lock is not free
// within seconds).
bool ReplaceFileWhole(LPCSTR name, std::span<const std::span<const BYTE>> pieces);

// The replacement under ReplaceFileWhole and the stored files, for a path of
// this machine: `fill` writes the new content through the descriptor of a
// new temporary file beside `path` ("<name>.tmp<pid>-<n>", mode 0644, which
// `fill` may change), which is then closed and renamed over `path`. A file
// at `path` is replaced, never written through, so a process that has it
// open or mapped keeps the old one. While a FileLock of `path` is held by
// this thread, its lock file names the temporary file, for the next holder to
// remove should this process die before the rename. Flushing is up to
// `fill`; the folder must exist. False with errno set (by `fill` or the step
// that failed), the old file kept and no temporary file left, when `fill`
// or any step fails.
bool ReplaceThroughTemporary(const std::filesystem::path& path, const std::function<bool(int fd)>& fill);

}  // namespace plat
