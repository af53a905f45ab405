// Replacing a file of this machine through a temporary file beside it: the
// step under every stored write of the platform and the files a program
// replaces whole (win/file_replace.h).
#pragma once

#include <filesystem>
#include <functional>
#include "win/export.h"

PLAT_API_BEGIN

namespace plat {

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

PLAT_API_END
