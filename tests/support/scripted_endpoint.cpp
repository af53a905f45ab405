/*
 * Plays a device on a Unix socket from a background thread, which accepts a client, serves its
 * packets until either side ends, then accepts the next. The test's callbacks run on that thread,
 * so data they share with the test body needs its own protection. The mutex covers only the
 * current connection's descriptor, which the destructor needs to interrupt a blocked receive. The
 * byte helpers at the end keep no state.
 */
#include "scripted_endpoint.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "win/root.h"

namespace mfptest {

ScriptedEndpoint::ScriptedEndpoint(const std::filesystem::path& path, Answer answer, std::function<void()> connected)
    : answer_(std::move(answer)), connected_(std::move(connected)), path_(path.string()) {
    std::filesystem::create_directories(path.parent_path());
    listener_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    EXPECT_LT(path_.size(), sizeof addr.sun_path) << path_;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path_;
    EXPECT_EQ(::listen(listener_, 8), 0);
    // Started last, because Run uses the listening socket at once.
    thread_ = std::thread([this] { Run(); });
}

// Shutting the sockets down wakes a thread blocked in accept4 or recv while the descriptor numbers
// stay valid. The listener is closed only after the join, when nothing can use it any more.
ScriptedEndpoint::~ScriptedEndpoint() {
    ::shutdown(listener_, SHUT_RDWR);
    {
        std::lock_guard lock(mutex_);
        if (connection_ >= 0) ::shutdown(connection_, SHUT_RDWR);
    }
    thread_.join();
    ::close(listener_);
    ::unlink(path_.c_str());
}

void ScriptedEndpoint::Run() {
    for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        {
            std::lock_guard lock(mutex_);
            connection_ = fd;
        }
        if (connected_) connected_();
        Serve(fd);
        // Closing and resetting under one lock keeps the destructor from shutting down a number
        // that the system has already given to another file.
        std::lock_guard lock(mutex_);
        ::close(fd);
        connection_ = -1;
    }
}

void ScriptedEndpoint::Serve(int fd) {
    Bytes buffer(1 << 20);  // more than the largest piece the host sends
    for (;;) {
        // SOCK_SEQPACKET keeps packet boundaries, so one recv yields one whole request and no
        // reassembly is needed.
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) return;
        const Bytes request(buffer.begin(), buffer.begin() + n);
        const auto answer = answer_(request);
        // Returning is enough to hang up: Run closes the descriptor.
        if (!answer) return;
        if (::send(fd, answer->data(), answer->size(), MSG_NOSIGNAL) < 0) return;
    }
}

std::filesystem::path DevicePath(const std::string& name) { return plat::Root() / "dev" / name; }

ScriptedEndpoint::Bytes Le32(std::uint32_t v) {
    // Lowest byte first: 0x12345678 gives 78 56 34 12.
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

// The caller must make sure that four bytes exist from `at` on; the indexes are not checked.
std::uint32_t Le32At(const ScriptedEndpoint::Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

// For n = 3 the packet is 00 03 00 00 00: the status, then the count.
ScriptedEndpoint::Bytes Accepted(std::uint32_t n) { return WithStatus(0, Le32(n)); }

ScriptedEndpoint::Bytes WithStatus(std::uint8_t status, const ScriptedEndpoint::Bytes& data) {
    // Sized at once: the status byte, then the data.
    ScriptedEndpoint::Bytes out(1 + data.size());
    out[0] = status;
    std::copy(data.begin(), data.end(), out.begin() + 1);
    return out;
}

}  // namespace mfptest
