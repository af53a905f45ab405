// The Win32 calls on windows of any process of the root.
#include <memory>

#include "host/host_files.h"
#include "win/codepage.h"
#include "win/error.h"
#include "win/window.h"
#include "processes/window_protocol.h"

using namespace plat::window_wire;

namespace {

// Turns window calls on a handle into one request to the socket of the process that owns the
// window. FromHandle recovers the owner's id, Exchange or Query sends the request and waits, and
// the reply becomes the result. FindWindowA and WindowsOfProcess start from ListWindows instead
// and query the candidates, so a socket left by an ended process is not reported. Exchange sets
// the last error for transport failures; the calls here set it for a bad handle or a refusing
// status.
bool Matches(LPCSTR wanted, const std::string& actual) {
    return wanted == nullptr || plat::EqualNoCaseAnsi(wanted, actual);
}

std::optional<QueryAnswer> QueryHandle(HWND window) {
    auto id = FromHandle(window);
    if (!id) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return std::nullopt;
    }
    return Query(*id);
}

}  // namespace

extern "C" {

HWND WINAPI FindWindowA(LPCSTR className, LPCSTR windowName) {
    for (const WindowId& id : ListWindows()) {
        // Ids come sorted by pid, then serial, so of several matches the lowest wins. A window
        // that ends between listing and query is skipped.
        auto q = Query(id);
        if (q && Matches(className, q->className) && Matches(windowName, q->title)) return ToHandle(id);
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

BOOL WINAPI IsWindow(HWND window) { return QueryHandle(window) ? TRUE : FALSE; }

BOOL WINAPI IsIconic(HWND window) {
    auto q = QueryHandle(window);
    return q && q->iconic ? TRUE : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND window) {
    auto q = QueryHandle(window);
    return q && q->visible ? TRUE : FALSE;
}

BOOL WINAPI ShowWindow(HWND window, int command) {
    auto id = FromHandle(window);
    if (!id) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    std::string request(1, static_cast<char>(kShow));
    PutU32(request, static_cast<std::uint32_t>(command));
    auto answer = Exchange(*id, request);
    if (!answer) return FALSE;
    // The reply is a status byte, then the flags as they were before the host ran its show
    // callback; that gives the earlier visibility ShowWindow has to return.
    if (answer->size() != 2 || (*answer)[0] != 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return (static_cast<std::uint8_t>((*answer)[1]) & kFlagVisible) != 0 ? TRUE : FALSE;
}

BOOL WINAPI SetForegroundWindow(HWND window) {
    auto id = FromHandle(window);
    if (!id) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    auto answer = Exchange(*id, std::string(1, static_cast<char>(kForeground)));
    if (!answer) return FALSE;
    if (answer->size() != 1 || (*answer)[0] != 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto id = FromHandle(window);
    if (!id) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    std::string request(1, static_cast<char>(kPost));
    PutU32(request, message);
    PutU64(request, static_cast<std::uint64_t>(wParam));
    // Going through int64 sign-extends a narrower lParam, so -1 travels as eight FF bytes and the
    // host casts it back to -1.
    PutU64(request, static_cast<std::uint64_t>(static_cast<std::int64_t>(lParam)));
    auto answer = Exchange(*id, request);
    if (!answer) return FALSE;
    if (answer->size() != 1 || (*answer)[0] != 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

}  // extern "C"

namespace plat {

// The lock's name does not begin with win-, so ListWindows would pass over it in the run folder.
struct WindowNameLock::Impl {
    // Long enough for a program to make its first window under sanitizers.
    FileLock lock{RunFolder() / "windows", std::chrono::milliseconds(30000)};
};

WindowNameLock::WindowNameLock() : impl_(std::make_unique<Impl>()) {}
WindowNameLock::~WindowNameLock() = default;
bool WindowNameLock::Held() const { return impl_->lock.Held(); }

std::vector<HWND> WindowsOfProcess(long pid) {
    std::vector<HWND> found;
    for (const WindowId& id : ListWindows()) {
        // The pid is compared first, so only windows of that process cost a round trip.
        if (id.pid == pid && Query(id)) found.push_back(ToHandle(id));
    }
    return found;
}

}  // namespace plat
