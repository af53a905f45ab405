// Putting one built file into the root as an installer does.
#pragma once

#include <filesystem>
#include <system_error>

namespace veltoinstall {

// Copies `from` to `to` (mode bits with it) through a temporary file beside
// `to` that is then renamed over it (plat::ReplaceThroughTemporary; the copy
// is not flushed to disk). A file already standing at `to` is replaced,
// never written through: a process that has it loaded or mapped (the
// spooler with the language monitor, the status monitor with the platform
// library) keeps the old file's pages. On failure `to` is left as it was,
// no temporary file is left, and the error is set.
bool InstallFile(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error);

}  // namespace veltoinstall
