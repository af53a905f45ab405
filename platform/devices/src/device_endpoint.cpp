// Device endpoints: the host's end of the SOCK_SEQPACKET Unix sockets under
// $PLATFORM_ROOT/dev that stand for the device files "\\.\usbscan<N>",
// "\\.\hid<N>", "\\.\usbprint<N>" and "\\.\lpt<N>". One connection is one
// open handle; every call is one request packet and one answer packet
// (little-endian):
//   write    'W' data                   -> status, u32 bytes accepted
//   read     'R' u32 most               -> status, data (0..most bytes)
//   control  'C' u32 code u32 most, in  -> status, output
// A non-zero status fails the call. Reads and writes go in pieces of at most
// kPiece bytes; a piece the device answers short ends the transfer, as a
// short packet ends a USB bulk transfer.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/kernel_object.h"
#include "win/testing/device_peer.h"
#include "win/root.h"

namespace plat {

namespace {

std::atomic<test::DevicePeer*> thePeer{nullptr};

// Well below the socket's default buffer, which bounds one packet.
constexpr DWORD kPiece = 128 * 1024;
constexpr DWORD kMaxControlInput = 1024 * 1024;
constexpr long kDefaultTimeoutMs = 30000;

// The device kinds: a name is the prefix in any case and a number up to
// `highest` (no leading zero). Every prefix is lower-case letters, at most
// eight of them; `word` holds them in its low bytes (the first in the lowest)
// and `mask` covers those bytes.
struct Kind {
    std::string_view prefix;
    unsigned highest;
    bool hid;
    std::uint64_t word;
    std::uint64_t mask;
};
constexpr Kind MakeKind(std::string_view prefix, unsigned highest) {
    std::uint64_t word = 0, mask = 0;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        word |= std::uint64_t{static_cast<unsigned char>(prefix[i])} << (8 * i);
        mask |= std::uint64_t{0xFF} << (8 * i);
    }
    return {prefix, highest, prefix == "hid", word, mask};
}
constexpr Kind kKinds[] = {MakeKind("usbscan", 126), MakeKind("usbprint", 999), MakeKind("hid", 999),
                           MakeKind("lpt", 999)};
constexpr std::size_t kShortestName = 4;   // "hid0", "lpt0"
constexpr std::size_t kLongestName = 11;   // "usbprint999"

// The endpoint's file name ("usbscan3") for a device name in any case, or
// nothing when it names no device endpoint. Only these exact shapes pass, so
// no name can reach outside the dev folder. Made in place, with few
// comparisons: a driver looking for its device tries many names that are not
// there (127 at every command of the scanner's).
struct EndpointFile {
    char text[16] = {};  // the longest is "usbprint999"
    std::size_t length = 0;
    bool hid = false;
    std::string_view Name() const { return {text, length}; }
};

std::optional<EndpointFile> EndpointName(std::string_view name) {
    if (name.size() < kShortestName || name.size() > kLongestName) return std::nullopt;
    char text[16] = {};
    std::memcpy(text, name.data(), name.size());
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < 8; ++i) head |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
    // OR-ing 0x20 folds the case exactly where a prefix is compared: a byte
    // becomes a given lower-case letter only when it is that letter in
    // either case.
    const std::uint64_t folded = head | 0x2020202020202020u;
    for (const auto& k : kKinds) {
        if ((folded & k.mask) != k.word) continue;
        const char* digits = text + k.prefix.size();
        const std::size_t count = name.size() - k.prefix.size();
        if (count == 0 || count > 3 || (count > 1 && digits[0] == '0')) return std::nullopt;
        unsigned n = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(digits[i])) - '0';
            if (digit > 9) return std::nullopt;
            n = n * 10 + digit;
        }
        if (n > k.highest) return std::nullopt;
        // The prefix in lower case, then the digits as given.
        EndpointFile file;
        const std::uint64_t lowered = (head & ~k.mask) | k.word;
        for (std::size_t i = 0; i < 8; ++i) file.text[i] = static_cast<char>(lowered >> (8 * i));
        for (std::size_t i = 8; i < sizeof text; ++i) file.text[i] = text[i];
        file.length = name.size();
        file.hid = k.hid;
        return file;
    }
    return std::nullopt;
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t GetU32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

class DeviceEndpoint final : public StreamObject {
public:
    DeviceEndpoint(int fd, long timeoutMs, long readTimeoutMs)
        : fd_(fd), timeoutMs_(timeoutMs), readTimeoutMs_(readTimeoutMs) {}
    // An endpoint answered in this process by a test's peer.
    DeviceEndpoint(test::DevicePeer* peer, std::string name)
        : peer_(peer), name_(std::move(name)), fd_(-1), timeoutMs_(0), readTimeoutMs_(0) {}
    ~DeviceEndpoint() override {
        if (fd_ >= 0) ::close(fd_);
    }

    bool Read(void* buffer, DWORD count, DWORD* got) override;
    bool Write(const void* buffer, DWORD count, DWORD* put) override;
    bool IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override;

private:
    // Sends one request and returns the answer (at least the status byte),
    // or nothing with the last error set. A device that vanished, answered
    // late or answered nonsense leaves the handle unusable: a late answer
    // would otherwise be taken for the next request's.
    std::optional<std::vector<std::uint8_t>> Exchange(const std::vector<std::uint8_t>& request,
                                                      std::size_t mostAnswer, long timeoutMs);
    bool Broken(DWORD error) {
        broken_ = true;
        SetLastError(error);
        return false;
    }

    std::optional<std::vector<std::uint8_t>> PeerExchange(const std::vector<std::uint8_t>& request,
                                                          std::size_t mostAnswer);

    std::mutex mutex_;  // one request at a time, so answers pair with requests
    test::DevicePeer* peer_ = nullptr;
    std::string name_;
    int fd_;
    long timeoutMs_;      // <= 0: no limit
    long readTimeoutMs_;  // reads; <= 0: no limit
    bool broken_ = false;
};

std::optional<std::vector<std::uint8_t>> DeviceEndpoint::Exchange(const std::vector<std::uint8_t>& request,
                                                                 std::size_t mostAnswer, long timeoutMs) {
    if (broken_) {
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return std::nullopt;
    }
    if (peer_) return PeerExchange(request, mostAnswer);
    for (;;) {
        ssize_t n = ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL);
        if (n == static_cast<ssize_t>(request.size())) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EMSGSIZE) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return std::nullopt;
        }
        Broken(ERROR_DEVICE_NOT_CONNECTED);
        return std::nullopt;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int wait = -1;
        if (timeoutMs > 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            wait = static_cast<int>(std::max<long long>(0, left.count()));
        }
        pollfd p{fd_, POLLIN, 0};
        int r = ::poll(&p, 1, wait);
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) {
            Broken(ERROR_SEM_TIMEOUT);
            return std::nullopt;
        }
        if (r < 0) {
            Broken(ERROR_GEN_FAILURE);
            return std::nullopt;
        }
        break;
    }
    std::vector<std::uint8_t> answer(mostAnswer + 1);
    ssize_t n;
    do {
        n = ::recv(fd_, answer.data(), answer.size(), MSG_TRUNC);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        // End of the connection (or an empty packet, which no device sends).
        Broken(ERROR_DEVICE_NOT_CONNECTED);
        return std::nullopt;
    }
    if (static_cast<std::size_t>(n) > mostAnswer) {
        Broken(ERROR_IO_DEVICE);
        return std::nullopt;
    }
    answer.resize(static_cast<std::size_t>(n));
    return answer;
}

// The same checks as a socket's answer: none (the device went) or an empty
// one breaks the handle, and so does one longer than the request allows.
std::optional<std::vector<std::uint8_t>> DeviceEndpoint::PeerExchange(const std::vector<std::uint8_t>& request,
                                                                     std::size_t mostAnswer) {
    std::optional<std::vector<std::uint8_t>> answer = peer_->Answer(name_, request);
    if (!answer || answer->empty()) {
        Broken(ERROR_DEVICE_NOT_CONNECTED);
        return std::nullopt;
    }
    if (answer->size() > mostAnswer) {
        Broken(ERROR_IO_DEVICE);
        return std::nullopt;
    }
    return answer;
}

bool DeviceEndpoint::Read(void* buffer, DWORD count, DWORD* got) {
    std::lock_guard lock(mutex_);
    DWORD total = 0;
    if (got) *got = 0;
    if (buffer == nullptr && count > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    do {
        DWORD ask = std::min(count - total, kPiece);
        std::vector<std::uint8_t> request{'R'};
        PutU32(request, ask);
        auto answer = Exchange(request, 1 + std::size_t{ask}, readTimeoutMs_);
        if (!answer) return false;
        if ((*answer)[0] != 0) {
            SetLastError(ERROR_GEN_FAILURE);
            return false;
        }
        DWORD n = static_cast<DWORD>(answer->size() - 1);
        if (n > 0) std::memcpy(static_cast<std::uint8_t*>(buffer) + total, answer->data() + 1, n);
        total += n;
        if (got) *got = total;
        if (n < ask) break;
    } while (total < count);
    return true;
}

bool DeviceEndpoint::Write(const void* buffer, DWORD count, DWORD* put) {
    std::lock_guard lock(mutex_);
    DWORD total = 0;
    if (put) *put = 0;
    if (buffer == nullptr && count > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    do {
        DWORD piece = std::min(count - total, kPiece);
        std::vector<std::uint8_t> request(1 + std::size_t{piece});
        request[0] = 'W';
        std::copy_n(bytes + total, piece, request.begin() + 1);
        auto answer = Exchange(request, 5, timeoutMs_);
        if (!answer) return false;
        if ((*answer)[0] != 0) {
            SetLastError(ERROR_GEN_FAILURE);
            return false;
        }
        if (answer->size() != 5 || GetU32(answer->data() + 1) > piece) return Broken(ERROR_IO_DEVICE);
        DWORD accepted = GetU32(answer->data() + 1);
        total += accepted;
        if (put) *put = total;
        if (accepted < piece) break;
    } while (total < count);
    return true;
}

bool DeviceEndpoint::IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                               DWORD* returned) {
    std::lock_guard lock(mutex_);
    if (returned) *returned = 0;
    if ((in == nullptr && inSize > 0) || (out == nullptr && outSize > 0) || inSize > kMaxControlInput) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::vector<std::uint8_t> request{'C'};
    PutU32(request, code);
    PutU32(request, outSize);
    const auto* input = static_cast<const std::uint8_t*>(in);
    if (inSize > 0) request.insert(request.end(), input, input + inSize);
    auto answer = Exchange(request, 1 + std::size_t{outSize}, timeoutMs_);
    if (!answer) return false;
    if ((*answer)[0] != 0) {
        SetLastError(ERROR_GEN_FAILURE);
        return false;
    }
    DWORD n = static_cast<DWORD>(answer->size() - 1);
    if (n > 0) std::memcpy(out, answer->data() + 1, n);
    if (returned) *returned = n;
    return true;
}

DWORD ConnectError(int err) {
    switch (err) {
        case ENOENT:
        case ECONNREFUSED:
        case ENOTDIR:
        case EPROTOTYPE:
            return ERROR_FILE_NOT_FOUND;
        case EACCES:
        case EPERM:
            return ERROR_ACCESS_DENIED;
        default:
            return ERROR_GEN_FAILURE;
    }
}

}  // namespace

std::shared_ptr<StreamObject> OpenDeviceEndpoint(std::string_view deviceName) {
    const std::optional<EndpointFile> file = EndpointName(deviceName);
    if (!file) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    const bool hid = file->hid;
    if (test::DevicePeer* peer = thePeer.load()) {
        if (!peer->Has(file->Name())) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        return std::make_shared<DeviceEndpoint>(peer, std::string(file->Name()));
    }
    std::string path = (Root() / "dev" / file->Name()).string();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return nullptr;
    }
    int r;
    do {
        r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        DWORD error = ConnectError(errno);
        ::close(fd);
        SetLastError(error);
        return nullptr;
    }
    long timeout = RootSettingInt("device.timeout_ms", kDefaultTimeoutMs);
    long readTimeout = hid ? RootSettingInt("device.hid_timeout_ms", 0) : timeout;
    return std::make_shared<DeviceEndpoint>(fd, timeout, readTimeout);
}

test::DevicePeer* CurrentDevicePeer() { return thePeer.load(); }

namespace test {

void SetDevicePeer(DevicePeer* peer) { thePeer.store(peer); }

}  // namespace test

}  // namespace plat
