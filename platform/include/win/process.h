// Programs and their command lines: WinExec and ShellExecuteA.
//
// Nothing here goes through a shell. A command line or a parameter string is
// split into an argument vector by the Windows rules (blanks and tabs part
// arguments; double quotes group; 2n backslashes before a quote become n and
// the quote groups, 2n+1 become n and a literal quote; "" inside a group is a
// literal quote; other backslashes stay as they are), and the program is
// started directly with that vector.
//
// Program names resolve as library names do in module.h: a name with a folder
// is that file, a bare name is looked for in the program's folder, the current
// directory, the system directory and the Windows directory; a Linux path
// ("/usr/bin/x") is taken as it is. The file is the program when it is
// executable; otherwise a name ending ".exe" stands for the same name without
// it ("c:\x\VELTO.exe" for the installed "c:\x\VELTO").
//
// An argument (or a file or directory) that is a Windows path of a drive of
// the root ("c:\scans\a b.bmp") reaches the program as the real path in UTF-8;
// every other argument is converted from the system code page to UTF-8.
//
// Settings of the root (platform.conf):
//   shell.opener    the desktop's opener for documents and folders (default
//                   "xdg-open"); a Linux path, or a name found on PATH. It is
//                   started with the document's or folder's real path as its
//                   one argument.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

// ShellExecuteA results of 32 and below: failures.
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_NOASSOC 31

extern "C" {
// Starts the program named by the command line's first token (quotes group
// it; no backslash rules apply to it) with the rest as its arguments. The
// show command is not passed on: the program shows its windows itself.
// Returns 33 once the program has published its first window (window.h), has
// ended, or after kWinExecWaitMs; below 32 when it cannot start:
// ERROR_FILE_NOT_FOUND (no such program), ERROR_PATH_NOT_FOUND (its folder
// does not exist), ERROR_BAD_FORMAT (the file cannot be run).
UINT WINAPI WinExec(LPCSTR commandLine, UINT showCommand);

// verb "open" (or null): a program (see above) is started with the parameters
// split into its arguments and the directory, when given, as its working
// directory; any other existing file or folder is handed to the opener. verb
// "explore": a folder is handed to the opener; an empty or null file stands
// for the user's documents folder; anything else fails. Returns a value above
// 32 once the program or the opener has started, without waiting for it, and
// otherwise SE_ERR_FNF (no such file), SE_ERR_PNF (no such folder or
// directory), SE_ERR_ACCESSDENIED (the program cannot be run) or
// SE_ERR_NOASSOC (an unknown verb, "explore" on a file, or no opener).
HINSTANCE WINAPI ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                               int showCommand);
}

namespace plat {

// How long WinExec waits at most for the program's first window.
inline constexpr int kWinExecWaitMs = 5000;

// The command line behind the program's name, as Windows hands it to
// WinMain: the arguments joined by single blanks.
inline std::string CommandLineTail(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line;
}

// The arguments of a parameter string by the Windows rules above.
std::vector<std::string> SplitArguments(std::string_view parameters);
// A whole command line: the program's name (the first token, by its own
// rule) followed by the arguments.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);
// One argument written so that SplitArguments gives it back unchanged:
// as it is when it needs no quotes, else quoted with its backslashes and
// quotes escaped.
std::string QuoteArgument(std::string_view argument);

}  // namespace plat

PLAT_API_END
