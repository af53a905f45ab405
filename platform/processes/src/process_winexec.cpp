// WinExec: a program started by its command line, waited for until it shows
// its first window.
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "processes/process_start.h"
#include "win/codepage.h"
#include "win/error.h"
#include "win/process.h"
#include "win/window.h"

namespace {

UINT Fail(DWORD error) {
    SetLastError(error);
    return static_cast<UINT>(error);
}

}  // namespace

extern "C" UINT WINAPI WinExec(LPCSTR commandLine, UINT /*showCommand*/) {
    if (commandLine == nullptr) return Fail(ERROR_FILE_NOT_FOUND);
    std::vector<std::string> words = plat::SplitCommandLine(plat::AnsiToUtf8(commandLine));
    if (words.empty()) return Fail(ERROR_FILE_NOT_FOUND);
    plat::process::ProgramLookup lookup = plat::process::FindProgram(words[0]);
    if (!lookup.program) {
        if (lookup.notRunnable) return Fail(ERROR_BAD_FORMAT);
        return Fail(lookup.folderMissing ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND);
    }
    std::vector<std::string> argv{lookup.program->string()};
    for (std::size_t i = 1; i < words.size(); ++i) argv.push_back(plat::process::RealArgument(words[i]));
    plat::process::StartResult started = plat::process::Start(argv[0], argv, std::nullopt, false);
    if (started.pid < 0) return Fail(started.error == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_BAD_FORMAT);

    // As Windows waits for a started program to become idle: until its first
    // window is published, it ends, or the wait's bound.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(plat::kWinExecWaitMs);
    for (;;) {
        int status = 0;
        if (::waitpid(started.pid, &status, WNOHANG) == started.pid) return 33;  // ended, and collected
        if (!plat::WindowsOfProcess(started.pid).empty() || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    plat::process::ReapInBackground(started.pid);
    return 33;
}
