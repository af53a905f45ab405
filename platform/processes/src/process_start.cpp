// The start core: program lookup, real-path arguments and posix_spawn.
#include "processes/process_start.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "module_search.h"
#include "files/path_resolve.h"
#include "processes/display_environment.h"
#include "win/codepage.h"

namespace plat::process {

namespace fs = std::filesystem;

namespace {

bool IsExecutableFile(const fs::path& file) {
    std::error_code ec;
    // A folder can pass the X_OK test as well, hence the test for a regular file.
    return fs::is_regular_file(file, ec) && ::access(file.c_str(), X_OK) == 0;
}

// True for "C:\x" and "c:/x", but not for "C:x", which has no separator after the colon.
bool IsDrivePath(std::string_view text) {
    return text.size() >= 3 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) &&
           text[1] == ':' && (text[2] == '\\' || text[2] == '/');
}

// Takes the first executable of the candidates; notes one that exists but cannot run.
void Consider(const std::optional<fs::path>& candidate, ProgramLookup& lookup) {
    // Once a program is found, later candidates are ignored, so the order of the calls is the
    // order of preference.
    if (lookup.program || !candidate) return;
    std::error_code ec;
    if (IsExecutableFile(*candidate)) {
        lookup.program = *candidate;
        // An earlier candidate may have set this; it counts only while no program is found.
        lookup.notRunnable = false;
    } else if (fs::is_regular_file(*candidate, ec)) {
        lookup.notRunnable = true;
    }
}

}  // namespace

bool IsProgramName(std::string_view name) {
    // The length must exceed 4, so ".exe" alone is not a program's name.
    return name.size() > 4 && EqualNoCaseUtf8(name.substr(name.size() - 4), ".exe");
}

ProgramLookup FindProgram(std::string_view utf8Name) {
    ProgramLookup lookup;
    if (utf8Name.empty()) return lookup;
    const bool exe = IsProgramName(utf8Name);
    // A name ending in ".exe" is tried as given and then without the ending: "TOOL.EXE", then
    // "TOOL".
    const std::string_view stem = exe ? utf8Name.substr(0, utf8Name.size() - 4) : utf8Name;
    if (utf8Name.front() == '/') {  // a Linux path, taken as it is
        Consider(fs::path(utf8Name), lookup);
        if (exe) Consider(fs::path(stem), lookup);
    } else if (utf8Name.find_first_of("\\/:") != std::string_view::npos) {
        Consider(ResolveWindowsPathUtf8(utf8Name), lookup);
        if (exe) Consider(ResolveWindowsPathUtf8(stem), lookup);
        // Worked out only after a failure, so that WinExec can tell a missing folder from a
        // missing file.
        if (!lookup.program) {
            auto file = ResolveWindowsPathUtf8(utf8Name);
            std::error_code ec;
            lookup.folderMissing = !file || !fs::is_directory(file->parent_path(), ec);
        }
    } else {
        for (const fs::path& folder : StandardSearchFolders()) {
            // Both spellings are tried in one folder before the next, so "TOOL" in the program's
            // folder wins over "TOOL.EXE" in the system directory.
            Consider(FindInFolder(folder, std::string(utf8Name)), lookup);
            if (exe) Consider(FindInFolder(folder, std::string(stem)), lookup);
            if (lookup.program) break;
        }
    }
    return lookup;
}

std::optional<fs::path> RealPath(std::string_view utf8Path) {
    if (utf8Path.empty()) return std::nullopt;
    // A Linux path is returned without a look at the disk, so callers must test whether it exists.
    if (utf8Path.front() == '/') return fs::path(utf8Path);
    return ResolveWindowsPathUtf8(utf8Path);
}

// Only full drive paths are converted. Switches such as "/s", relative names and paths that cannot
// be resolved reach the program unchanged.
std::string RealArgument(std::string_view utf8Argument) {
    if (IsDrivePath(utf8Argument)) {
        if (auto real = ResolveWindowsPathUtf8(utf8Argument)) return real->string();
    }
    return std::string(utf8Argument);
}

// Starts the child without waiting for it. On success the caller has to collect the pid, through
// WaitForExit or ReapInBackground; on failure `error` holds the error number.
StartResult Start(const std::string& program, const std::vector<std::string>& argv,
                  const std::optional<fs::path>& directory, bool searchPath) {
    StartResult result;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (::posix_spawn_file_actions_init(&actions) != 0) {
        result.error = ENOMEM;
        return result;
    }
    if (::posix_spawnattr_init(&attributes) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        result.error = ENOMEM;
        return result;
    }
    // Each step runs only while this is 0, so the first failure skips the rest and is the one
    // returned, and both objects are still destroyed at the end.
    int error = 0;
    // The change of directory happens in the child; this process stays where it is.
    if (directory) error = ::posix_spawn_file_actions_addchdir_np(&actions, directory->c_str());
    // No socket or file of this process reaches the child.
    if (error == 0) error = ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The child starts with no signal blocked and every signal at its default.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // The signal mask and ignored signals would otherwise pass through exec to the new program.
    if (error == 0) error = ::posix_spawnattr_setsigmask(&attributes, &none);
    if (error == 0) error = ::posix_spawnattr_setsigdefault(&attributes, &all);
    // Without these flags the mask and the default set stored above would have no effect.
    if (error == 0) error = ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (error == 0) {
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        // The pointers refer to the strings in `argv`, which must stay unchanged until the spawn
        // returns. The list has to end with a null pointer.
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // Kept in a local variable because the pointers in `env` refer to its strings.
        const std::vector<std::string> environment = ChildEnvironment();
        std::vector<char*> env;
        env.reserve(environment.size() + 1);
        for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
        env.push_back(nullptr);
        pid_t pid = -1;
        // Both calls return the error number instead of setting errno.
        error = searchPath ? ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, args.data(), env.data())
                           : ::posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(), env.data());
        if (error == 0) result.pid = pid;
    }
    result.error = error;
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    return result;
}

void ReapInBackground(pid_t pid) {
    // waitpid takes 0 or a negative pid as a group of children or any child, and could collect one
    // that belongs to another waiter.
    if (pid <= 0) return;
    // The thread is detached, so the exit code is dropped and nobody has to join it.
    std::thread([pid] { WaitForExit(pid); }).detach();
}

int WaitForExit(pid_t pid) {
    int status = 0;
    pid_t r;
    // A signal handled by this thread can interrupt the wait, which is then simply repeated.
    while ((r = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    // -1 stands for a failed wait or a child ended by a signal; real exit codes are 0 to 255.
    if (r != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace plat::process
