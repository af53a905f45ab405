// The owner's side of a window: publishes its socket and answers queries,
// posted messages and show commands on a service thread of its own.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "win/codepage.h"
#include "win/error.h"
#include "win/window.h"
#include "processes/window_protocol.h"
#include "window_registry.h"

namespace plat {
namespace {

using namespace window_wire;

// Publishes a window as a listening socket in the run folder and answers other processes from one
// service thread. The constructor calls Publish, which binds, listens, renames the socket into
// place and starts Serve; Serve accepts one connection at a time and Answer handles its single
// request. Callbacks run on that thread before the reply is sent, so a slow one delays the sender
// and whoever is queued behind it. A joinable thread is the mark of a valid host, and the
// destructor stops it through a pipe.
std::atomic<std::uint32_t> g_nextSerial{1};
constexpr long kRequestTimeoutMs = 1000;

}  // namespace

struct WindowHost::Impl {
    // className and callbacks are set before the thread starts and not changed afterwards, so the
    // thread reads them without a lock; title and onForeground can change later and have a lock
    // each.
    std::string className;
    WindowCallbacks callbacks;
    std::mutex foregroundLock;
    std::function<void()> onForeground;
    WindowId id;
    std::filesystem::path socketPath;
    mutable std::mutex titleLock;
    std::string title;
    std::atomic<bool> visible{false};
    std::atomic<bool> iconic{false};
    int listenFd = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    std::thread thread;

    bool Publish();
    void Serve();
    void Answer(int fd);
    std::uint8_t Flags() const {
        return static_cast<std::uint8_t>((visible ? kFlagVisible : 0) | (iconic ? kFlagIconic : 0));
    }
};

bool WindowHost::Impl::Publish() {
    // GetText on the client side refuses texts over kMaxName, so a longer name would make every
    // query of this window fail.
    if (className.size() > kMaxName || title.size() > kMaxName) return false;
    // Serials start at 1 because FromHandle takes 0 for an invalid handle.
    id = WindowId{static_cast<long>(::getpid()), g_nextSerial.fetch_add(1)};
    std::error_code ec;
    std::filesystem::create_directories(RunFolder(), ec);
    socketPath = SocketPath(id);
    std::filesystem::path staging = socketPath;
    staging += ".new";
    std::string s = staging.string();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (s.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
    listenFd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (listenFd < 0) return false;
    // bind fails on a path that exists, such as one left by an ended process that had the same
    // pid.
    std::filesystem::remove(staging, ec);
    if (::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd, 64) != 0) {
        std::filesystem::remove(staging, ec);
        return false;
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        std::filesystem::remove(staging, ec);
        return false;
    }
    wakeRead = pipeFds[0];
    wakeWrite = pipeFds[1];
    // Listening before the name appears: a finder never sees a socket that
    // refuses it while its window is being made.
    std::filesystem::rename(staging, socketPath, ec);
    if (ec) {
        std::filesystem::remove(staging, ec);
        return false;
    }
    // Started last, since Valid tests the thread: an earlier return leaves the host invalid, and
    // the constructor closes the descriptors opened so far.
    thread = std::thread([this] { Serve(); });
    return true;
}

void WindowHost::Impl::Serve() {
    for (;;) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeRead, POLLIN, 0}};
        int r = ::poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the socket, so clients still queued cannot hold up the destructor's join.
        if (fds[1].revents != 0) return;
        if ((fds[0].revents & POLLIN) == 0) continue;
        int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        Answer(fd);
        ::close(fd);
    }
}

void WindowHost::Impl::Answer(int fd) {
    // Requests from other users are dropped unanswered.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()) return;
    timeval tv{kRequestTimeoutMs / 1000, (kRequestTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    char buffer[64];
    ssize_t got;
    do {
        // MSG_TRUNC makes recv return the packet's real length, so a 100-byte packet gives 100
        // rather than 64 and the check below can drop it.
        got = ::recv(fd, buffer, sizeof buffer, MSG_TRUNC);
    } while (got < 0 && errno == EINTR);
    // Every request fits the buffer; a longer packet is not one of ours.
    if (got <= 0 || static_cast<size_t>(got) > sizeof buffer) return;
    std::string_view in(buffer, static_cast<size_t>(got));
    std::string out;
    auto kind = static_cast<std::uint8_t>(in[0]);
    in.remove_prefix(1);
    if (kind == kQuery && in.empty()) {
        out.push_back(0);
        out.push_back(static_cast<char>(Flags()));
        PutText(out, className);
        std::lock_guard lock(titleLock);
        PutText(out, title);
    } else if (kind == kPost && in.size() == 20) {
        // The 20 bytes are a 4-byte message and two 8-byte parameters, so the size test lets the
        // three reads below go unchecked.
        std::uint32_t message = 0;
        std::uint64_t wParam = 0, lParam = 0;
        GetU32(in, message);
        GetU64(in, wParam);
        GetU64(in, lParam);
        if (callbacks.onMessage)
            callbacks.onMessage(message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(static_cast<std::int64_t>(lParam)));
        out.push_back(0);
    } else if (kind == kShow && in.size() == 4) {
        std::uint32_t command = 0;
        GetU32(in, command);
        out.push_back(0);
        // Read before onShow runs, so the sender learns the state from before its command.
        out.push_back(static_cast<char>(Flags()));
        if (callbacks.onShow) callbacks.onShow(static_cast<int>(static_cast<std::int32_t>(command)));
    } else if (kind == kForeground && in.empty()) {
        out.push_back(0);
        std::function<void()> onForeground;
        {
            std::lock_guard lock(foregroundLock);
            // Copied out so that the handler runs unlocked and may itself call
            // SetForegroundHandler.
            onForeground = this->onForeground;
        }
        if (onForeground) onForeground();
    } else {
        out.push_back(1);
    }
    ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
}

WindowHost::WindowHost(std::string className, std::string title, WindowCallbacks callbacks)
    : impl_(std::make_unique<Impl>()) {
    impl_->className = std::move(className);
    impl_->title = std::move(title);
    impl_->callbacks = std::move(callbacks);
    if (!impl_->Publish()) {
        if (impl_->listenFd >= 0) ::close(impl_->listenFd);
        if (impl_->wakeRead >= 0) ::close(impl_->wakeRead);
        if (impl_->wakeWrite >= 0) ::close(impl_->wakeWrite);
        impl_->listenFd = impl_->wakeRead = impl_->wakeWrite = -1;
        SetLastError(ERROR_INVALID_PARAMETER);
        return;
    }
    window::RegisterWindow(Handle(), impl_->className);
}

void WindowHost::SetForegroundHandler(std::function<void()> onForeground) {
    std::lock_guard lock(impl_->foregroundLock);
    impl_->onForeground = std::move(onForeground);
}

// Must not run on the service thread, that is from a callback, because the join would wait for
// itself. The descriptors are closed only after the join, as Serve polls them until then.
WindowHost::~WindowHost() {
    if (!Valid()) return;
    window::ForgetWindow(Handle());
    std::error_code ec;
    // The name goes first, so that no finder reaches a window being withdrawn.
    std::filesystem::remove(impl_->socketPath, ec);
    char wake = 1;
    ssize_t ignored = ::write(impl_->wakeWrite, &wake, 1);
    (void)ignored;
    impl_->thread.join();
    ::close(impl_->listenFd);
    ::close(impl_->wakeRead);
    ::close(impl_->wakeWrite);
}

bool WindowHost::Valid() const { return impl_->thread.joinable(); }

HWND WindowHost::Handle() const { return Valid() ? ToHandle(impl_->id) : nullptr; }

const std::string& WindowHost::ClassName() const { return impl_->className; }

std::string WindowHost::Title() const {
    std::lock_guard lock(impl_->titleLock);
    return impl_->title;
}

void WindowHost::SetTitle(std::string title) {
    // Cut here, where Publish would refuse: a window already published has to keep a title that
    // clients can read back.
    if (title.size() > kMaxName) title.resize(FitAnsiBytes(title, kMaxName));
    std::lock_guard lock(impl_->titleLock);
    impl_->title = std::move(title);
}

// Only this changes the flags that clients see; a show command merely calls onShow, and the owner
// has to report the outcome here.
void WindowHost::SetState(bool visible, bool iconic) {
    impl_->visible = visible;
    impl_->iconic = iconic;
}

bool WindowHost::Visible() const { return impl_->visible; }
bool WindowHost::Iconic() const { return impl_->iconic; }

}  // namespace plat
