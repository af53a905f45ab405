/*
 * Defines how a window is named and reached between processes. A window id is a pid and a serial,
 * packed into the HWND by ToHandle and spelled out in the socket's file name by SocketName;
 * FromHandle and ParseSocketName undo these and refuse ids out of range. Exchange opens a fresh
 * connection for one request and one answer, and returns nothing, with the last error set, when
 * that fails. Query builds on it and decodes the answer with the Get functions, which mirror the
 * Put ones.
 */
#include "processes/window_protocol.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "win/error.h"
#include "win/root.h"

namespace plat::window_wire {
namespace {

constexpr int kSerialBits = 24;
// Applies to sending and to receiving separately, so one call can wait longer than this in total.
constexpr long kAnswerTimeoutMs = 3000;

bool ParseNumber(std::string_view text, unsigned long& value) {
    // Accepts only the spelling that to_string produces, so an id has a single file name: 12
    // passes, 012 and an empty text do not.
    if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

void SetTimeout(int fd, int option, long ms) {
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

// Signal 0 only tests for the process. An error other than ESRCH, such as EPERM, means that it
// still exists.
bool ProcessGone(long pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

HWND ToHandle(WindowId id) {
    // Pid 1234 (0x4D2) with serial 5 gives 0x4D2000005: the serial fills the low 24 bits and the
    // pid sits above them.
    auto v = (static_cast<std::uint64_t>(id.pid) << kSerialBits) | (id.serial & ((1u << kSerialBits) - 1));
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(v));
}

std::optional<WindowId> FromHandle(HWND window) {
    auto v = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window));
    WindowId id{static_cast<long>(v >> kSerialBits), static_cast<std::uint32_t>(v & ((1u << kSerialBits) - 1))};
    // Null and small values have no pid part and stop here, without a socket being tried. The
    // range also matters to ProcessGone, because kill gives zero and negative pids another
    // meaning.
    if (id.pid <= 0 || id.serial == 0 || id.pid > 0x7FFFFFFF) return std::nullopt;
    return id;
}

std::string SocketName(WindowId id) {
    return "win-" + std::to_string(id.pid) + "-" + std::to_string(id.serial);
}

std::optional<WindowId> ParseSocketName(std::string_view name) {
    if (name.substr(0, 4) != "win-") return std::nullopt;
    name.remove_prefix(4);
    size_t dash = name.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    unsigned long pid = 0, serial = 0;
    // The number must reach the end of the text, so win-12-3.new, a socket still being set up, is
    // not listed.
    if (!ParseNumber(name.substr(0, dash), pid) || !ParseNumber(name.substr(dash + 1), serial)) return std::nullopt;
    if (pid == 0 || pid > 0x7FFFFFFF || serial == 0 || serial >= (1u << kSerialBits)) return std::nullopt;
    return WindowId{static_cast<long>(pid), static_cast<std::uint32_t>(serial)};
}

std::filesystem::path RunFolder() { return Root() / "run"; }

std::filesystem::path SocketPath(WindowId id) { return RunFolder() / SocketName(id); }

std::vector<WindowId> ListWindows() {
    std::vector<WindowId> ids;
    std::error_code ec;
    // A missing run folder sets ec and so yields an empty list, not a failure.
    for (auto it = std::filesystem::directory_iterator(RunFolder(), ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        if (auto id = ParseSocketName(it->path().filename().string())) ids.push_back(*id);
    }
    std::sort(ids.begin(), ids.end(), [](const WindowId& a, const WindowId& b) {
        return a.pid != b.pid ? a.pid < b.pid : a.serial < b.serial;
    });
    return ids;
}

void PutU32(std::string& out, std::uint32_t v) {
    // Lowest byte first: 258 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutU64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool GetU32(std::string_view& in, std::uint32_t& v) {
    if (in.size() < 4) return false;
    v = 0;
    // The step through unsigned char keeps a byte such as 0xFF from being sign-extended over the
    // higher bytes.
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])) << (8 * i);
    in.remove_prefix(4);
    return true;
}

bool GetU64(std::string_view& in, std::uint64_t& v) {
    if (in.size() < 8) return false;
    v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[i])) << (8 * i);
    in.remove_prefix(8);
    return true;
}

void PutText(std::string& out, std::string_view text) {
    PutU32(out, static_cast<std::uint32_t>(text.size()));
    out.append(text);
}

bool GetText(std::string_view& in, std::string& text) {
    std::uint32_t n = 0;
    // The length comes from the other process, so it is checked against both kMaxName and the
    // bytes left before it is used.
    if (!GetU32(in, n) || n > kMaxName || in.size() < n) return false;
    text.assign(in.substr(0, n));
    in.remove_prefix(n);
    return true;
}

std::optional<std::string> Exchange(WindowId id, std::string_view request) {
    std::filesystem::path path = SocketPath(id);
    std::string p = path.string();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (p.size() >= sizeof addr.sun_path) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return std::nullopt;
    }
    std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
    Fd s{::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0)};
    if (s.fd < 0) {
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return std::nullopt;
    }
    SetTimeout(s.fd, SO_SNDTIMEO, kAnswerTimeoutMs);
    SetTimeout(s.fd, SO_RCVTIMEO, kAnswerTimeoutMs);
    int r;
    do {
        r = ::connect(s.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        // Saved at once, since later calls may overwrite errno.
        int err = errno;
        // On a Unix socket EAGAIN from connect means that the owner's queue stayed full for the
        // send timeout: the window exists but is busy, so its socket is kept.
        if (err == EAGAIN || err == ETIMEDOUT) {
            SetLastError(ERROR_TIMEOUT);
        } else {
            // A socket nobody listens on any more: its owner ended without
            // withdrawing it. Remove it once its process is really gone.
            if (err == ECONNREFUSED && ProcessGone(id.pid)) {
                std::error_code ec;
                std::filesystem::remove(path, ec);
            }
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        }
        return std::nullopt;
    }
    // Only a window of our own user is talked to.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(s.fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return std::nullopt;
    }
    ssize_t sent;
    do {
        sent = ::send(s.fd, request.data(), request.size(), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent != static_cast<ssize_t>(request.size())) {
        SetLastError(errno == EAGAIN ? ERROR_TIMEOUT : ERROR_INVALID_WINDOW_HANDLE);
        return std::nullopt;
    }
    std::string answer(kMaxPacket, '\0');
    ssize_t got;
    do {
        got = ::recv(s.fd, answer.data(), answer.size(), 0);
    } while (got < 0 && errno == EINTR);
    // Zero means that the owner closed the connection without answering, as it does for a request
    // it drops.
    if (got <= 0) {
        SetLastError(got < 0 && errno == EAGAIN ? ERROR_TIMEOUT : ERROR_INVALID_WINDOW_HANDLE);
        return std::nullopt;
    }
    answer.resize(static_cast<size_t>(got));
    return answer;
}

std::optional<QueryAnswer> ParseQueryAnswer(std::string_view in) {
    QueryAnswer q;
    // An answer is a status byte, a flags byte, then class name and title, both with their length
    // in front.
    if (in.size() < 2 || in[0] != 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return std::nullopt;
    }
    auto flags = static_cast<std::uint8_t>(in[1]);
    in.remove_prefix(2);
    if (!GetText(in, q.className) || !GetText(in, q.title)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return std::nullopt;
    }
    q.visible = (flags & kFlagVisible) != 0;
    q.iconic = (flags & kFlagIconic) != 0;
    return q;
}

std::optional<QueryAnswer> Query(WindowId id) {
    std::string request(1, static_cast<char>(kQuery));
    auto answer = Exchange(id, request);
    if (!answer) return std::nullopt;
    return ParseQueryAnswer(*answer);
}

}  // namespace plat::window_wire
