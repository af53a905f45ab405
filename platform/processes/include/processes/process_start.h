// Internal: the start core shared by WinExec and ShellExecuteA (and the mail
// stand-in): programs found by their Windows names, arguments made real
// paths, and children started without a shell.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::process {

struct ProgramLookup {
    std::optional<std::filesystem::path> program;  // the executable file
    bool notRunnable = false;    // the name names a file that cannot be run
    bool folderMissing = false;  // the name's folder does not exist
};

// True for a name ending ".exe" (without regard to case).
bool IsProgramName(std::string_view utf8Name);

// The program a Windows name (UTF-8) stands for, as win/process.h describes.
ProgramLookup FindProgram(std::string_view utf8Name);

// The real file or folder a Windows path (UTF-8) names, or a Linux path as it
// is; nothing when it cannot be mapped.
std::optional<std::filesystem::path> RealPath(std::string_view utf8Path);

// An argument (UTF-8): a Windows path of a drive of the root becomes its real
// path, anything else stays as it is.
std::string RealArgument(std::string_view utf8Argument);

struct StartResult {
    pid_t pid = -1;
    int error = 0;  // errno of a failed start
};

// Starts `program` with the argument vector `argv` (argv[0] included) in
// `directory` (or the caller's working directory), without a shell. With
// `searchPath` a program name without "/" is looked for on PATH. The child
// gets the caller's environment (with the display of the thread's
// DisplayScope, display_environment.h) and standard streams and no other
// open file.
StartResult Start(const std::string& program, const std::vector<std::string>& argv,
                  const std::optional<std::filesystem::path>& directory, bool searchPath);

// Collects a started child's exit in the background, so that a program that
// is not waited for leaves no zombie.
void ReapInBackground(pid_t pid);

// Waits for a started child to end (no time limit): its exit status, or -1
// when a signal ended it or it cannot be waited for.
int WaitForExit(pid_t pid);

}  // namespace plat::process

PLAT_API_END
