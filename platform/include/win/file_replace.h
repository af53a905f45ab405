// A file replaced whole: for the files a program writes at once (exports,
// calibration and debug dumps), with the same guarantees as the stored
// files of the system.
#pragma once

#include <filesystem>
#include <functional>
#include <span>

#include "win/temporary_replace.h"
#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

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


}  // namespace plat

PLAT_API_END
