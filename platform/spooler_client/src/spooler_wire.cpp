/*
 * Carries requests to the spooler service and brings back its answers, one packet each way over a
 * local socket. A Writer builds the request, a Connection sends it and waits, and a Reader takes
 * the answer apart. Each answer begins with a 32-bit error code, which Call strips off or turns
 * into the last error. Connection::Open starts the service when nobody answers, while OpenExisting
 * only looks for a running one. A test can set a peer that takes the place of the socket for
 * connections opened afterwards.
 */
#include "spooler_client/spooler_wire.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "host/host_files.h"
#include "win/error.h"
#include "win/root.h"
#include "win/spooler.h"
#include "win/testing/spooler_peer.h"

namespace plat::spool::wire {

namespace {

// Not owned. A Connection keeps the pointer and reports to it when destroyed, so the peer must
// outlive the connections made with it, even after another one is set.
std::atomic<test::SpoolerPeer*> thePeer{nullptr};
std::atomic<std::uint64_t> g_lastPeerConnection{0};

// A connection to the test's peer, when one is set.
std::optional<Connection> PeerConnection() {
    // Loaded once, so that the test and the use see the same peer.
    test::SpoolerPeer* peer = thePeer.load();
    if (peer == nullptr) return std::nullopt;
    return Connection(peer, ++g_lastPeerConnection);
}

constexpr long kAnswerTimeoutMs = 30000;
constexpr auto kStartWait = std::chrono::milliseconds(5000);

void SetTimeout(int fd, int option, long ms) {
    timeval tv{};
    // 1500 ms, for example, becomes 1 s and 500000 us.
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

// A connected socket to the service, or -1 (errno tells why).
int TryConnect() {
    const std::string p = ServiceSocket().string();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The comparison is >= because the terminating NUL needs a place in sun_path too.
    if (p.size() >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
    // A SEQPACKET socket keeps packet boundaries, so one send is one request and no length has to
    // go before it.
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int r;
    do {
        r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        // close may change errno, so the reason for the failed connect is kept across it.
        int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    // Only a service of our own user is talked to.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    SetTimeout(fd, SO_SNDTIMEO, kAnswerTimeoutMs);
    SetTimeout(fd, SO_RCVTIMEO, kAnswerTimeoutMs);
    return fd;
}

// The service program beside this library.
std::filesystem::path ServiceProgram() {
    Dl_info info{};
    // Looks up the address of a function in this library to learn which file the library was
    // loaded from.
    if (::dladdr(reinterpret_cast<void*>(&ServiceSocket), &info) == 0 || info.dli_fname == nullptr) return "spoolsv";
    std::error_code ec;
    auto lib = std::filesystem::weakly_canonical(info.dli_fname, ec);
    return (ec ? std::filesystem::path(info.dli_fname) : lib).parent_path() / "spoolsv";
}

// Starts the service detached from this process (no shell, its own session),
// so that it outlives its first client and never becomes its zombie.
bool StartService() {
    // The path and argv are built before the fork: in a child of a threaded process, allocating
    // memory could wait forever on a lock that another thread held.
    const std::string program = ServiceProgram().string();
    if (::access(program.c_str(), X_OK) != 0) return false;
    std::vector<char> arg0(program.begin(), program.end());
    arg0.push_back('\0');
    char* argv[] = {arg0.data(), nullptr};
    pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::setsid();
        // The middle process ends at once and the grandchild goes on as the service, no longer
        // this client's child. _exit leaves the client's exit handlers and buffered output alone.
        if (::fork() != 0) ::_exit(0);
        // Nothing of the client's: no terminal, and no pipe that a reader of
        // the client's output would wait on until the service ends.
        int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::close_range(3, ~0u, 0);
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    // Reaps the middle process only, so the wait is short.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // True says that the fork worked, not that the service runs; Open finds that out by
    // connecting.
    return true;
}

}  // namespace

Writer& Writer::U32(std::uint32_t v) {
    // Lowest byte first, whatever the machine's own order: 0x01020304 goes out as 04 03 02 01.
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
}

Writer& Writer::U64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
}

Writer& Writer::Text(std::string_view s) { return Bytes(s.data(), s.size()); }

Writer& Writer::Bytes(const void* data, std::size_t size) {
    // The length goes first as 32 bits, so "abc" takes 7 bytes and an empty text takes 4.
    U32(static_cast<std::uint32_t>(size));
    out_.append(static_cast<const char*>(data), size);
    return *this;
}

std::uint32_t Reader::U32() {
    // A short read drops the rest of the input too, so that every later read gives zero or
    // nothing. A caller can thus read a whole record and test for failure once at the end.
    if (in_.size() < 4) {
        ok_ = false;
        in_ = {};
        return 0;
    }
    std::uint32_t v = 0;
    // Without the cast to unsigned char, a byte such as 0x80 could be sign-extended and spoil the
    // higher bits.
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in_[i])) << (8 * i);
    in_.remove_prefix(4);
    return v;
}

std::uint64_t Reader::U64() {
    // The low half has its own statement because the order of two U32 calls within one expression
    // is not fixed.
    const std::uint64_t low = U32();
    return low | (static_cast<std::uint64_t>(U32()) << 32);
}

std::string Reader::Text() {
    const std::uint32_t n = U32();
    // The length comes from the packet, so it is held against what is left before anything is
    // copied.
    if (in_.size() < n) {
        ok_ = false;
        in_ = {};
        return {};
    }
    std::string s(in_.substr(0, n));
    in_.remove_prefix(n);
    return s;
}

// Like Text, but without a copy: the view points into the data being read and is valid only as
// long as that data.
std::string_view Reader::Bytes() {
    const std::uint32_t n = U32();
    if (in_.size() < n) {
        ok_ = false;
        in_ = {};
        return {};
    }
    const std::string_view s = in_.substr(0, n);
    in_.remove_prefix(n);
    return s;
}

std::filesystem::path ServiceSocket() { return Root() / "run" / "spoolsv"; }

Connection::~Connection() {
    if (fd_ >= 0) ::close(fd_);
    if (peer_ != nullptr) peer_->Closed(peerId_);
}

std::optional<Connection> Connection::Open() {
    if (auto peer = PeerConnection()) return peer;
    int fd = TryConnect();
    if (fd >= 0) return Connection(fd);
    const auto socket = ServiceSocket();
    std::error_code ec;
    std::filesystem::create_directories(socket.parent_path(), ec);
    // One starter at a time: a second client waits here and then finds the
    // service the first one started.
    FileLock lock(socket, kStartWait);
    if (lock.Held()) {
        // Tried again under the lock, since another client may have started the service while this
        // one waited. Only after this failure is the socket file removed; without the second try,
        // a live service could lose its socket.
        fd = TryConnect();
        if (fd >= 0) return Connection(fd);
        // Nobody answers on it: a service that ended without withdrawing it.
        std::filesystem::remove(socket, ec);
        if (StartService()) {
            const auto deadline = std::chrono::steady_clock::now() + kStartWait;
            // The new service needs time to create its socket, so connecting is tried about every
            // 5 ms for up to 5 s. The lock stays held meanwhile, which keeps other clients from
            // starting a second service.
            while (std::chrono::steady_clock::now() < deadline) {
                fd = TryConnect();
                if (fd >= 0) return Connection(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }
    SetLastError(RPC_S_SERVER_UNAVAILABLE);
    return std::nullopt;
}

std::optional<Connection> Connection::OpenExisting() {
    if (auto peer = PeerConnection()) return peer;
    int fd = TryConnect();
    if (fd >= 0) return Connection(fd);
    SetLastError(RPC_S_SERVER_UNAVAILABLE);
    return std::nullopt;
}

std::optional<std::string> Connection::Call(const Writer& request) { return Call(request, {}); }

// The tail follows the request in the same packet, so that large data need not be copied into the
// Writer first. A peer gets the two joined into one string.
std::optional<std::string> Connection::Call(const Writer& request, std::string_view tail) {
    std::optional<std::string> answer;
    if (peer_ != nullptr) {
        std::string packet;
        packet.reserve(request.Data().size() + tail.size());
        packet.append(request.Data()).append(tail);
        answer = peer_->Answer(peerId_, packet);
        if (answer && answer->size() > kMaxPacket) answer.reset();
    } else {
        if (fd_ < 0 || !SendPacket(fd_, request.Data(), tail)) {
            SetLastError(RPC_S_SERVER_UNAVAILABLE);
            return std::nullopt;
        }
        answer = ReceivePacket(fd_);
    }
    // Anything under 4 bytes can't hold the error code and counts as no answer.
    if (!answer || answer->size() < 4) {
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return std::nullopt;
    }
    Reader r(*answer);
    const DWORD error = r.U32();
    if (error != 0) {
        SetLastError(error);
        return std::nullopt;
    }
    // Success without further data gives an empty string, not nullopt, so callers must test the
    // optional and not its length.
    return answer->substr(4);
}

std::optional<std::string> CallOnce(const Writer& request) {
    auto c = Connection::Open();
    if (!c) return std::nullopt;
    return c->Call(request);
}

bool SendPacket(int fd, std::string_view data, std::string_view tail) {
    iovec parts[2] = {{const_cast<char*>(data.data()), data.size()}, {const_cast<char*>(tail.data()), tail.size()}};
    msghdr message{};
    message.msg_iov = parts;
    // MSG_NOSIGNAL on the send below turns a closed connection into an error return; otherwise
    // SIGPIPE could end the client's process.
    message.msg_iovlen = tail.empty() ? 1 : 2;
    for (;;) {
        ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (n == static_cast<ssize_t>(data.size() + tail.size())) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

namespace {

// The next packet's length, or nothing at the end of the connection, on a
// timeout or for a packet too large for any request or answer (which is
// then taken off the socket unread).
std::optional<std::size_t> NextPacketSize(int fd) {
    ssize_t n;
    do {
        // MSG_PEEK leaves the packet in the queue, and MSG_TRUNC returns its full length although
        // no buffer is given.
        n = ::recv(fd, nullptr, 0, MSG_PEEK | MSG_TRUNC);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return std::nullopt;
    if (static_cast<std::size_t>(n) > kMaxPacket) {
        ::recv(fd, nullptr, 0, MSG_TRUNC);
        return std::nullopt;
    }
    return static_cast<std::size_t>(n);
}

bool ReceiveInto(int fd, char* buffer, std::size_t size) {
    ssize_t n;
    do {
        n = ::recv(fd, buffer, size, MSG_TRUNC);
    } while (n < 0 && errno == EINTR);
    // MSG_TRUNC reports the real length, so a packet that is not the one measured fails here
    // instead of being cut. Only one thread may receive on a socket at a time.
    return n > 0 && static_cast<std::size_t>(n) == size;
}

}  // namespace

// Keeps the buffer for the next call and replaces it only when a packet is larger than capacity.
// The returned view points into it, so the next call with the same buffer overwrites or frees what
// it shows.
std::optional<std::string_view> ReceivePacket(int fd, std::unique_ptr<char[]>& buffer, std::size_t& capacity) {
    const auto size = NextPacketSize(fd);
    if (!size) return std::nullopt;
    if (*size > capacity || !buffer) {
        buffer.reset(new char[*size]);
        capacity = *size;
    }
    if (!ReceiveInto(fd, buffer.get(), *size)) return std::nullopt;
    return std::string_view(buffer.get(), *size);
}

std::optional<std::string> ReceivePacket(int fd) {
    // The length first, so that a small answer does not cost a buffer of
    // the largest packet's size.
    const auto size = NextPacketSize(fd);
    if (!size) return std::nullopt;
    std::string buffer(*size, '\0');
    if (!ReceiveInto(fd, buffer.data(), buffer.size())) return std::nullopt;
    return buffer;
}

}  // namespace plat::spool::wire

namespace plat::test {

// Null brings back the real socket for later connections; those already open keep their peer.
void SetSpoolerPeer(SpoolerPeer* peer) { spool::wire::thePeer.store(peer); }

}  // namespace plat::test
