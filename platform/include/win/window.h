// Top-level windows that other processes of the same root can find by class
// and title, show, hide and post messages to.
//
// Each window is one Unix-domain socket Root()/run/win-<pid>-<n>, served by a
// thread of the owning process. A program creates its windows through
// plat::WindowHost (the forms layer does this for every form); the Win32
// calls below work on any window of the root, in this process or another.
// Only processes of the same user are answered.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

// ShowWindow commands.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// Messages the system posts; WM_USER is the first private message number.
#define WM_NULL 0x0000u
#define WM_CLOSE 0x0010u
#define WM_QUIT 0x0012u
#define WM_COMMAND 0x0111u
#define WM_TIMER 0x0113u
#define WM_USER 0x0400u

extern "C" {
// The first window whose class and title equal the given ones (compared
// without regard to case; a null pointer matches any). Searches the windows
// of every process of the root. Null with ERROR_FILE_NOT_FOUND when none.
HWND WINAPI FindWindowA(LPCSTR className, LPCSTR windowName);
// TRUE while the window exists.
BOOL WINAPI IsWindow(HWND window);
// TRUE when the window exists and is minimised.
BOOL WINAPI IsIconic(HWND window);
// TRUE when the window exists and is shown (minimised windows count as shown).
BOOL WINAPI IsWindowVisible(HWND window);
// Asks the window's owner to show, hide, minimise or restore it; the owner
// applies it on its UI thread, also when that is the caller's own thread (a
// form of this process changes once its event loop runs again; call the
// form's own show and hide there instead). Returns TRUE when the window was visible
// before the call, FALSE when it was hidden or does not exist (then
// GetLastError() is ERROR_INVALID_WINDOW_HANDLE).
BOOL WINAPI ShowWindow(HWND window, int command);
// Asks the window's owner to bring it to the foreground as its process's
// active window (a hidden window stays hidden); FALSE with ERROR_INVALID_WINDOW_HANDLE when the
// window does not exist.
BOOL WINAPI SetForegroundWindow(HWND window);
// Queues the message for the window's owner and returns without waiting for
// it to be handled. FALSE with ERROR_INVALID_WINDOW_HANDLE when the window
// does not exist (any more), ERROR_TIMEOUT when its owner does not answer.
BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The window of this process last activated (null: none).
HWND WINAPI GetActiveWindow();
// The parent of a window of this process (null: none, or not one of ours).
HWND WINAPI GetParent(HWND window);
// The class name of a window of this process, cut to size - 1 characters;
// its length, 0 for a window that is not ours.
int WINAPI GetClassNameA(HWND window, LPSTR name, int size);
}

namespace plat {

// What a window's owner is asked to do; handlers run on the window's own
// service thread, so a UI program hands them on to its UI thread.
struct WindowCallbacks {
    // A posted message.
    std::function<void(UINT message, WPARAM wParam, LPARAM lParam)> onMessage;
    // A ShowWindow command from any process. The owner changes its window and
    // reports the new state with WindowHost::SetState.
    std::function<void(int command)> onShow;
};

// One top-level window of this process, published to the root for its life.
class WindowHost {
public:
    // Publishes the window at once, hidden and not minimised. Check Valid():
    // creation fails when the root's run folder cannot hold the socket.
    WindowHost(std::string className, std::string title, WindowCallbacks callbacks);
    // Withdraws the window; after it returns no callback runs any more.
    ~WindowHost();
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    bool Valid() const;
    HWND Handle() const;
    const std::string& ClassName() const;
    std::string Title() const;
    // The title that FindWindowA compares (the form's caption).
    void SetTitle(std::string title);
    // The state that IsWindowVisible, IsIconic and ShowWindow report.
    void SetState(bool visible, bool iconic);
    bool Visible() const;
    bool Iconic() const;
    // Makes this the process's active window (GetActiveWindow).
    void Activate();
    // The window GetParent answers for this one.
    void SetParent(HWND parent);
    // What a SetForegroundWindow request from any process runs (on the
    // window's service thread, as the callbacks do); none: it is answered
    // and does nothing.
    void SetForegroundHandler(std::function<void()> onForeground);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// A lock over the windows of the root, held across processes for the
// object's life. A program that must be the only one with a window of some
// class and title holds it from its FindWindowA until its own window exists,
// so two simultaneous starts cannot both miss each other.
class WindowNameLock {
public:
    WindowNameLock();
    ~WindowNameLock();
    WindowNameLock(const WindowNameLock&) = delete;
    WindowNameLock& operator=(const WindowNameLock&) = delete;
    bool Held() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The windows that process `pid` has published (for a launcher that waits
// until a started program has made its first window).
std::vector<HWND> WindowsOfProcess(long pid);

}  // namespace plat

PLAT_API_END
