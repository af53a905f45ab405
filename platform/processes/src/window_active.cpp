// The active window of the process, the parents of its windows and their
// class names: a process-wide table of the windows it has published.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "win/error.h"
#include "win/window.h"
#include "window_registry.h"

namespace plat {

namespace {

// Keeps one mutex-guarded table from window handle to class name and parent, plus the active
// handle. RegisterWindow and ForgetWindow add and drop entries as hosts publish and withdraw
// windows; Activate and SetParent touch only windows already in the table. GetActiveWindow,
// GetParent and GetClassNameA answer from this table alone, so they know nothing of other
// processes' windows.
struct Entry {
    std::string className;
    HWND parent = nullptr;
};

struct Registry {
    std::mutex mutex;
    std::map<HWND, Entry> windows;
    HWND active = nullptr;
};

// Allocated once and never freed, so a window torn down during static destruction can still lock
// the table.
Registry& TheRegistry() {
    static Registry* r = new Registry;
    return *r;
}

}  // namespace

namespace window {

void RegisterWindow(HWND window, const std::string& className) {
    if (window == nullptr) return;
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.windows[window] = {className, nullptr};
}

void ForgetWindow(HWND window) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.windows.erase(window);
    if (r.active == window) r.active = nullptr;
    // Children outlive their parent here; clearing the link keeps GetParent from returning a dead
    // handle.
    for (auto& [handle, entry] : r.windows)
        if (entry.parent == window) entry.parent = nullptr;
}

}  // namespace window

void WindowHost::Activate() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    if (r.windows.count(Handle()) != 0) r.active = Handle();
}

void WindowHost::SetParent(HWND parent) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.windows.find(Handle());
    // A null parent detaches the window, while its own handle is ignored and leaves the old parent
    // in place.
    if (it != r.windows.end() && parent != Handle()) it->second.parent = parent;
}

}  // namespace plat

using namespace plat;

extern "C" {

HWND WINAPI GetActiveWindow() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return r.active;
}

HWND WINAPI GetParent(HWND window) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.windows.find(window);
    if (it == r.windows.end()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return it->second.parent;
}

int WINAPI GetClassNameA(HWND window, LPSTR name, int size) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.windows.find(window);
    if (it == r.windows.end() || name == nullptr || size <= 0) {
        SetLastError(it == r.windows.end() ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Cut to the buffer, which always ends with a terminator.
    const size_t n = std::min(it->second.className.size(), static_cast<size_t>(size - 1));
    // With size 5 the class Button gives n = min(6, 4) = 4, so the caller gets Butt and a return
    // value of 4.
    std::memcpy(name, it->second.className.data(), n);
    name[n] = 0;
    return static_cast<int>(n);
}

}  // extern "C"
