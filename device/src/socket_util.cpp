/*
 * Wraps Unix-domain sockets for the device's endpoints and packs integers in little-endian byte
 * order. Listen turns a path into a listening descriptor that the caller must close, after probing
 * whether an existing socket file still has a live owner. The send and receive calls retry when a
 * signal interrupts them and report other failures through their return value. RecvPacket leans on
 * PeerGone to tell an empty packet from a closed peer.
 */
#include "socket_util.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mfpsim::net {

namespace {

bool MakeAddress(const std::filesystem::path& path, sockaddr_un& addr, std::string* error) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const std::string& s = path.native();
    // The terminating zero needs room too, so a length equal to the array size is already refused:
    // with Linux's 108 bytes, 107 characters fit.
    if (s.size() >= sizeof addr.sun_path) {
        if (error) *error = "socket path too long: " + s;
        return false;
    }
    std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
    return true;
}

}  // namespace

int Listen(const std::filesystem::path& path, int type, std::string* error) {
    sockaddr_un addr;
    if (!MakeAddress(path, addr, error)) return -1;
    std::error_code ec;
    // symlink_status looks at the name itself, so a dangling link also counts as present; bind
    // would fail on any name already taken.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
        int probe = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
        bool answered = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (probe >= 0) ::close(probe);
        if (answered) {
            if (error) *error = "another device already serves " + path.string();
            return -1;
        }
        std::filesystem::remove(path, ec);
    }
    int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error) *error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
        // The message is built before close, which may overwrite errno.
        if (error) *error = "cannot listen on " + path.string() + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

std::optional<std::vector<std::uint8_t>> RecvPacket(int fd) {
    for (;;) {
        // MSG_TRUNC with MSG_PEEK gives the whole packet's length.
        ssize_t size = ::recv(fd, nullptr, 0, MSG_PEEK | MSG_TRUNC);
        if (size < 0 && errno == EINTR) continue;
        if (size < 0) return std::nullopt;
        std::vector<std::uint8_t> packet(static_cast<std::size_t>(size));
        // The peek left the packet queued; this call takes it off. The buffer must hold it whole,
        // because a seqpacket socket discards what does not fit.
        ssize_t got = ::recv(fd, packet.data(), packet.size(), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // A zero-length packet and the peer's end look alike on a
            // seqpacket socket; a closed peer also reports hang-up.
            if (got == 0 && !PeerGone(fd)) return std::vector<std::uint8_t>{};
            return std::nullopt;
        }
        packet.resize(static_cast<std::size_t>(got));
        return packet;
    }
}

bool SendPacket(int fd, std::span<const std::uint8_t> bytes) {
    for (;;) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the process.
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        return n == static_cast<ssize_t>(bytes.size());
    }
}

SendNow SendPacketNow(int fd, std::span<const std::uint8_t> bytes) {
    for (;;) {
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return SendNow::Busy;
        return n == static_cast<ssize_t>(bytes.size()) ? SendNow::Sent : SendNow::Failed;
    }
}

bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // A stream socket may take only part of the bytes, so the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool PeerGone(int fd) {
    // POLLRDHUP also reports a peer that shut down only its sending side. Unread data may still be
    // queued when this returns true.
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    int r = ::poll(&p, 1, 0);
    return r > 0 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0;
}

// The caller must make sure that four bytes exist from o on. Bytes 18 20 00 80 give 0x80002018.
std::uint32_t GetU32(std::span<const std::uint8_t> b, std::size_t o) {
    return std::uint32_t{b[o]} | (std::uint32_t{b[o + 1]} << 8) | (std::uint32_t{b[o + 2]} << 16) |
           (std::uint32_t{b[o + 3]} << 24);
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

}  // namespace mfpsim::net
