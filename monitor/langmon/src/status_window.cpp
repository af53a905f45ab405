/*
 * Finds the status monitor program by its window's class and title and speaks to it with posted
 * messages, so it never waits for an answer. PostStatus starts the program when needed and drops
 * the status if there is still no window. Closing is only a request; CloseStatusMonitorAndWait
 * watches for the window to vanish.
 */
#include "status_window.h"

#include "exchange_file.h"
#include "job_state.h"
#include "status_link.h"
#include "win/process.h"
#include "win/system.h"
#include "win/window.h"

namespace langmon {

namespace {

HWND FindStatusWindow() { return FindWindowA(statuslink::kWindowClass, statuslink::kWindowTitle); }

BOOL PostClose(HWND window) {
    return PostMessageA(window, statuslink::WM_LM2SM_CLOSE, statuslink::kFromLanguageMonitor, 0);
}

}  // namespace

std::string StatusMonitorCommandLine(const std::string& systemFolder, const std::string& token) {
    return "\"" + systemFolder + "\\" + statuslink::kStatusMonitorProgram + "\" " + token;
}

BOOL EnsureStatusMonitor(HWND* window) {
    *window = FindStatusWindow();
    if (*window != nullptr) return TRUE;
    // WinExec reports success with a value above 31. The window may not exist yet even then, so
    // TRUE can come with a null *window.
    if (WinExec(Job().statusMonitorCommand.c_str(), SW_HIDE) < 32) return FALSE;
    *window = FindStatusWindow();
    return TRUE;
}

void PostStatus(DWORD state, DWORD value) {
    // The keys the status announces are in the file before the post.
    FlushExchangeFile();
    HWND window = nullptr;
    if (!EnsureStatusMonitor(&window) || window == nullptr) return;
    // The value fills the high word and the state is cut to the low 16 bits: state 5 with value 2
    // gives 0x00020005.
    PostMessageA(window, statuslink::WM_LM2SM_STATUS, statuslink::kFromLanguageMonitor,
                 static_cast<LPARAM>((value << 16) | (state & 0xFFFFu)));
}

BOOL CloseStatusMonitor() {
    HWND window = FindStatusWindow();
    if (window == nullptr) return FALSE;
    PostClose(window);
    return TRUE;
}

BOOL CloseStatusMonitorAndWait() {
    HWND window = FindStatusWindow();
    if (window == nullptr) return TRUE;
    PostClose(window);
    for (int look = 0; look < 20; ++look) {
        Sleep(100);
        if (FindStatusWindow() == nullptr) return TRUE;
    }
    return FALSE;
}

}  // namespace langmon
