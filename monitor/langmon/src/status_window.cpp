#include "status_window.h"

#include <atomic>

#include "job_state.h"
#include "status_link.h"
#include "win/system.h"
#include "win/window.h"

namespace langmon {

namespace {

class ProcessStarter final : public StatusMonitorStarter {
public:
    UINT Start(const std::string& commandLine, UINT show) override {
        (void)commandLine, (void)show;
        return 2;  // ERROR_FILE_NOT_FOUND until a program start is available
    }
};

std::atomic<StatusMonitorStarter*> g_starter{nullptr};

StatusMonitorStarter& Starter() {
    static ProcessStarter real;
    StatusMonitorStarter* s = g_starter.load();
    return s != nullptr ? *s : real;
}

HWND FindStatusWindow() { return FindWindowA(statuslink::kWindowClass, statuslink::kWindowTitle); }

BOOL PostClose(HWND window) {
    return PostMessageA(window, statuslink::WM_LM2SM_CLOSE, statuslink::kFromLanguageMonitor, 0);
}

}  // namespace

void SetStatusMonitorStarter(StatusMonitorStarter* starter) { g_starter.store(starter); }

std::string StatusMonitorCommandLine(const std::string& systemFolder, const std::string& token) {
    return "\"" + systemFolder + "\\" + statuslink::kStatusMonitorProgram + "\" " + token;
}

BOOL EnsureStatusMonitor(HWND* window) {
    *window = FindStatusWindow();
    if (*window != nullptr) return TRUE;
    if (Starter().Start(Job().statusMonitorCommand, SW_HIDE) < 32) return FALSE;
    *window = FindStatusWindow();
    return TRUE;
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
