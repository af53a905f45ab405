// Finding, starting and closing the status monitor program's window (class
// and title of statuslink). Every call looks the window up afresh and posts
// only to a window it found itself.
#pragma once

#include <string>

#include "win/types.h"

namespace langmon {

// The window when it exists; otherwise starts the status monitor hidden
// with the job's command line and looks once more without waiting. TRUE
// when the window existed or the start succeeded; *window is what this call
// found (null when none yet). The status is posted only to that window.
BOOL EnsureStatusMonitor(HWND* window);
// EnsureStatusMonitor, then WM_LM2SM_STATUS with lParam (value << 16) |
// state to the window it found; skipped when there is none.
void PostStatus(DWORD state, DWORD value);
// Posts WM_LM2SM_CLOSE when the window exists (TRUE), else FALSE.
BOOL CloseStatusMonitor();
// TRUE when there is no window, or it is gone within 20 looks 100 ms apart
// after WM_LM2SM_CLOSE; FALSE when it is still there after 2 seconds.
BOOL CloseStatusMonitorAndWait();

// The command line that starts the status monitor: the program's path in
// the system folder, quoted, a blank and the launch token.
std::string StatusMonitorCommandLine(const std::string& systemFolder, const std::string& token);

}  // namespace langmon
