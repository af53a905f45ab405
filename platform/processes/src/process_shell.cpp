// ShellExecuteA: programs started directly, documents and folders handed to
// the desktop's opener.
#include <cstdint>
#include <system_error>

#include "processes/process_start.h"
#include "win/codepage.h"
#include "win/error.h"
#include "win/paths.h"
#include "win/process.h"
#include "win/root.h"

namespace {

namespace fs = std::filesystem;

// Callers of ShellExecuteA take a result above 32 as success, and Result relies on the same limit.
constexpr std::intptr_t kStarted = 42;

HINSTANCE Result(std::intptr_t code) {
    if (code <= 32) SetLastError(code == SE_ERR_PNF ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND);
    return reinterpret_cast<HINSTANCE>(code);
}

// Null and empty text become the same, so the functions below test only for empty.
std::string Utf8(LPCSTR text) { return text != nullptr ? plat::AnsiToUtf8(text) : std::string(); }

// The failure for a file or folder that is not there.
std::intptr_t Missing(const std::optional<fs::path>& real) {
    std::error_code ec;
    // The parent folder decides: if it exists, only the file is missing; otherwise the path is
    // wrong. A name that could not be resolved counts as a wrong path.
    if (!real || !fs::is_directory(real->parent_path(), ec)) return SE_ERR_PNF;
    return SE_ERR_FNF;
}

// The working directory named by the call: nothing when none is given.
bool WorkingDirectory(LPCSTR directory, std::optional<fs::path>& out) {
    std::string text = Utf8(directory);
    if (text.empty()) return true;
    out = plat::process::RealPath(text);
    std::error_code ec;
    return out && fs::is_directory(*out, ec);
}

// The opener (a root setting) started on a document or folder.
std::intptr_t HandToOpener(const fs::path& target, const std::optional<fs::path>& directory) {
    const std::string opener = plat::RootSetting("shell.opener", "xdg-open");
    if (opener.empty()) return SE_ERR_NOASSOC;
    // A bare name such as "xdg-open" is looked up along PATH; one with a slash is run from that
    // place.
    const bool searchPath = opener.find('/') == std::string::npos;
    // The target is one element of the argument list and no shell parses it, so blanks in its path
    // need no quoting.
    plat::process::StartResult started = plat::process::Start(opener, {opener, target.string()}, directory, searchPath);
    if (started.pid < 0) return SE_ERR_NOASSOC;
    // An ended child stays a zombie until it is waited for, and waiting here would hold up the
    // caller.
    plat::process::ReapInBackground(started.pid);
    return kStarted;
}

std::intptr_t Explore(const std::string& file, const std::optional<fs::path>& directory) {
    // No folder named: the user's documents folder.
    std::string windowsPath = file.empty() ? plat::AnsiToUtf8(plat::SpecialFolderPath(CSIDL_PERSONAL)) : file;
    std::optional<fs::path> real = plat::process::RealPath(windowsPath);
    std::error_code ec;
    if (real && fs::is_directory(*real, ec)) return HandToOpener(*real, directory);
    // Something is there, but it is a file, not a folder to show.
    if (real && fs::exists(*real, ec)) return SE_ERR_NOASSOC;
    return Missing(real);
}

// A program is looked for first, and only a name that gives none is treated as a document or
// folder. So a bare name is searched for in the standard folders as a program, but not as a
// document.
std::intptr_t Open(const std::string& file, LPCSTR parameters, const std::optional<fs::path>& directory) {
    if (file.empty()) return SE_ERR_FNF;
    plat::process::ProgramLookup lookup = plat::process::FindProgram(file);
    if (lookup.program) {
        std::vector<std::string> argv{lookup.program->string()};
        // The parameters are split before drive paths are turned into Linux paths, so a blank in a
        // converted path cannot split an argument.
        for (const std::string& arg : plat::SplitArguments(Utf8(parameters)))
            argv.push_back(plat::process::RealArgument(arg));
        plat::process::StartResult started = plat::process::Start(argv[0], argv, directory, false);
        if (started.pid < 0) return SE_ERR_ACCESSDENIED;
        plat::process::ReapInBackground(started.pid);
        return kStarted;
    }
    // A program's name that names no runnable file; any other file is a document.
    if (lookup.notRunnable && plat::process::IsProgramName(file)) return SE_ERR_ACCESSDENIED;
    // Reached also by a file that exists but cannot be executed, such as a text document, which
    // goes to the opener.
    std::optional<fs::path> real = plat::process::RealPath(file);
    std::error_code ec;
    if (real && fs::exists(*real, ec)) return HandToOpener(*real, directory);
    return Missing(real);
}

}  // namespace

extern "C" HINSTANCE WINAPI ShellExecuteA(HWND /*owner*/, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                                          LPCSTR directory, int /*showCommand*/) {
    // A null or empty verb means "open".
    std::string action = verb != nullptr && verb[0] != '\0' ? std::string(verb) : std::string("open");
    std::optional<fs::path> workingDirectory;
    // Checked before the verb, so a bad directory fails the call whatever the action is.
    if (!WorkingDirectory(directory, workingDirectory)) return Result(SE_ERR_PNF);
    if (plat::EqualNoCaseUtf8(action, "open")) return Result(Open(Utf8(file), parameters, workingDirectory));
    if (plat::EqualNoCaseUtf8(action, "explore")) return Result(Explore(Utf8(file), workingDirectory));
    // Other verbs, "print" for example, are answered as having no program for them.
    return Result(SE_ERR_NOASSOC);
}
