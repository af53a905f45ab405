// The host's end of a device endpoint against a scripted peer: the packets
// it sends, how it reads the answers, and how it fails when the peer
// answers badly, late or not at all.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/kernel_object.h"
#include "scripted_endpoint.h"
#include "temp_root.h"
#include "win/files.h"
#include "win/handles.h"
#include "win/root.h"
#include "win/usbscan.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Listens on <root>/dev/<name>; answers each request packet with what the
// script returns (nothing: close the connection), and keeps the requests.
class ScriptedPeer {
public:
    using Script = mfptest::ScriptedEndpoint::Answer;

    // DevicePath turns the bare name into the socket path, so a test sets up its TempRoot before
    // any peer. The handler captures this, and endpoint_ is built last, so the script, mutex and
    // request list exist before the first packet can arrive.
    ScriptedPeer(const std::string& name, Script script)
        : script_(std::move(script)), endpoint_(mfptest::DevicePath(name), [this](const Bytes& request) {
              {
                  // The lock covers only the recording. The script runs after it is released, so a
                  // script that sleeps does not block Requests(). Recording comes before
                  // answering, so a call that has its answer is already in the list.
                  std::lock_guard lock(mutex_);
                  requests_.push_back(request);
              }
              return script_(request);
          }) {}
    // Returns a copy taken under the lock, since the handler may still append while the test looks
    // at the list.
    std::vector<Bytes> Requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    Script script_;
    std::mutex mutex_;
    std::vector<Bytes> requests_;
    mfptest::ScriptedEndpoint endpoint_;  // last: its thread stops before the rest goes
};

using mfptest::Le32;

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Reads the four bytes after the opcode, low byte first. This is the byte count only in an 'R'
// packet; in a 'W' packet the same place holds data.
std::uint32_t AskedOf(const Bytes& request) { return mfptest::Le32At(request, 1); }

// A well-behaved device: takes every write whole and fills every read with
// a counting pattern.
std::optional<Bytes> Cooperative(const Bytes& r) {
    // A write packet has no length field: the data is everything after the opcode. Ten bytes
    // arrive as an 11-byte packet and are answered with status 0 and the count 10.
    if (r[0] == 'W') return Cat({{0}, Le32(static_cast<std::uint32_t>(r.size() - 1))});
    if (r[0] == 'R') {
        Bytes out{0};
        // The cast wraps the pattern every 256 bytes, so byte 256 of a long read is 0 again.
        for (std::uint32_t i = 0; i < AskedOf(r); ++i) out.push_back(static_cast<std::uint8_t>(i));
        return out;
    }
    return Bytes{0, 0xAB, 0xCD};
}

TEST(DeviceEndpoint, OpensOnlyEndpointNamesThatAnswer) {
    mfptest::TempRoot root;
    ScriptedPeer usbscan3("usbscan3", Cooperative);
    ScriptedPeer lpt1("lpt1", Cooperative);
    EXPECT_NE(plat::OpenDeviceEndpoint("usbscan3"), nullptr);
    // The peers' socket files have lower-case names, so this and the next open succeed only if the
    // name is matched without regard to case.
    EXPECT_NE(plat::OpenDeviceEndpoint("USBScan3"), nullptr);
    EXPECT_NE(plat::OpenDeviceEndpoint("LPT1"), nullptr);

    // A socket file nobody listens on is a device that is not there.
    {
        int stale = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, (root.path() / "dev" / "hid0").c_str());
        // bind creates the socket file, and closing the descriptor does not remove it. The path
        // then exists, but connecting to it is refused.
        ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(stale);
    }
    // Names of no endpoint, or that try to leave the dev folder.
    for (const char* name : {"usbscan0", "hid0", "usbscan", "usbscan127", "usbscan03", "usbscan3x", "usbscan-1",
                             "../dev/usbscan3", "usbscan3/..", "com1", "", "hid1234"}) {
        // Clears the error left by the previous name, so the check below sees only this call's.
        // Among the names, "../dev/usbscan3" would reach the live peer if it were simply joined to
        // the dev folder, so it has to be refused by its form.
        SetLastError(0);
        EXPECT_EQ(plat::OpenDeviceEndpoint(name), nullptr) << name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << name;
    }
}

TEST(DeviceEndpoint, RequestsAndAnswersFollowThePacketFormat) {
    mfptest::TempRoot root;
    // Each answer is shorter than what the host offers or asks for: 7 of 10 bytes written, 2 of 40
    // read, 4 of 8 returned by the control call. All three must still succeed and report the
    // smaller count.
    ScriptedPeer peer("usbscan0", [](const Bytes& r) -> std::optional<Bytes> {
        if (r[0] == 'W') return Cat({{0}, Le32(7)});
        if (r[0] == 'R') return Bytes{0, 0x11, 0x22};
        return Bytes{0, 0x3E, 0x7A, 0x15, 0x6B};
    });
    auto dev = plat::OpenDeviceEndpoint("usbscan0");
    ASSERT_NE(dev, nullptr);

    const std::uint8_t block[10] = {0x28, 0, 0x6A, 0, 0x0A, 0x0D, 0, 0, 40, 0};
    DWORD put = 0;
    ASSERT_TRUE(dev->Write(block, 10, &put));
    EXPECT_EQ(put, 7u);

    std::uint8_t buf[40] = {};
    DWORD got = 0;
    ASSERT_TRUE(dev->Read(buf, 40, &got));
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(buf[0], 0x11);
    EXPECT_EQ(buf[1], 0x22);

    const std::uint8_t in[3] = {1, 0, 0};
    std::uint8_t out[8] = {};
    DWORD returned = 0;
    ASSERT_TRUE(dev->IoControl(0x80002018u, in, 3, out, 8, &returned));
    EXPECT_EQ(returned, 4u);
    EXPECT_EQ(out[0], 0x3E);

    auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0], Cat({{'W'}, Bytes(block, block + 10)}));
    EXPECT_EQ(requests[1], Cat({{'R'}, Le32(40)}));
    // A control packet is the opcode, the code, the room for output and then the input bytes: 1 +
    // 4 + 4 + 3 = 12 bytes here. The input has no length of its own.
    EXPECT_EQ(requests[2], Cat({{'C'}, Le32(0x80002018u), Le32(8), {1, 0, 0}}));
}

TEST(DeviceEndpoint, NonZeroStatusFailsEachCall) {
    mfptest::TempRoot root;
    // A failed write still carries its five-byte form with a count, while the other calls are
    // answered by the status byte alone. Both forms must give the same error.
    ScriptedPeer peer("usbprint0", [](const Bytes& r) -> std::optional<Bytes> {
        if (r[0] == 'W') return Cat({{1}, Le32(0)});
        return Bytes{4};
    });
    auto dev = plat::OpenDeviceEndpoint("usbprint0");
    ASSERT_NE(dev, nullptr);
    std::uint8_t buf[16] = {};
    // Starts at a value no call here would report, so the zero expected after the failed write
    // shows that the count was really cleared.
    DWORD n = 99;
    EXPECT_FALSE(dev->Write(buf, 16, &n));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(dev->Read(buf, 16, &n));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
    EXPECT_FALSE(dev->IoControl(0x0022003Cu, buf, 3, buf, 16, &n));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
    // A failed call is an answer, not a broken link: the handle still works.
    EXPECT_FALSE(dev->Read(buf, 1, &n));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
}

TEST(DeviceEndpoint, LargeTransfersGoInPiecesAndAShortPieceEndsThem) {
    mfptest::TempRoot root;
    // Atomic because the script counts on the endpoint's thread while the test resets it from its
    // own.
    std::atomic<int> reads{0};
    ScriptedPeer peer("usbscan0", [&](const Bytes& r) -> std::optional<Bytes> {
        if (r[0] == 'W') {
            // Takes at most 50000 bytes of each piece.
            auto n = std::min<std::uint32_t>(static_cast<std::uint32_t>(r.size() - 1), 50000);
            return Cat({{0}, Le32(n)});
        }
        // Full pieces twice, then 100 bytes.
        std::uint32_t n = ++reads <= 2 ? AskedOf(r) : 100;
        return Cat({{0}, Bytes(n, 0x5A)});
    });
    auto dev = plat::OpenDeviceEndpoint("usbscan0");
    ASSERT_NE(dev, nullptr);
    constexpr DWORD kPiece = 128 * 1024;

    // Up to a piece, one request.
    std::vector<std::uint8_t> buf(3 * kPiece);
    DWORD got = 0;
    // 100000 is below the piece size of 131072, so this goes out as one request. It also uses up
    // one of the two full answers, which is why the counter is reset afterwards.
    ASSERT_TRUE(dev->Read(buf.data(), 100000, &got));
    EXPECT_EQ(got, 100000u);
    reads = 0;

    ASSERT_TRUE(dev->Read(buf.data(), 3 * kPiece, &got));
    // Two full pieces and the short third one: 2 * 131072 + 100 = 262244 bytes, reported as a
    // success.
    EXPECT_EQ(got, 2 * kPiece + 100);
    EXPECT_EQ(buf[got - 1], 0x5A);

    DWORD put = 0;
    ASSERT_TRUE(dev->Write(buf.data(), 2 * kPiece, &put));
    // The first piece is offered whole but only 50000 bytes are taken. The second is never sent,
    // since going on would leave a gap in the data.
    EXPECT_EQ(put, 50000u);

    auto requests = peer.Requests();
    // One request for the small read, three for the large one and one for the write. A second
    // write piece would make it six.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(AskedOf(requests[0]), 100000u);
    EXPECT_EQ(AskedOf(requests[1]), kPiece);
    EXPECT_EQ(AskedOf(requests[2]), kPiece);
    EXPECT_EQ(AskedOf(requests[3]), kPiece);
    EXPECT_EQ(requests[4].size(), 1u + kPiece);
}

TEST(DeviceEndpoint, LateSilentOrBrokenPeersFailTheCallAndTheHandle) {
    mfptest::TempRoot root;
    ASSERT_TRUE(plat::SetRootSetting("device.timeout_ms", "200"));
    struct Case {
        const char* what;
        ScriptedPeer::Script script;
        DWORD error;
    };
    const Case cases[] = {
        {"never answers", [](const Bytes&) -> std::optional<Bytes> {
             // Sleeps well past the 200 ms limit, so the call gives up first and the answer turns
             // up with nobody waiting for it.
             std::this_thread::sleep_for(std::chrono::milliseconds(600));
             return Bytes{0};
         }, ERROR_SEM_TIMEOUT},
        {"goes away mid-transfer", [](const Bytes&) -> std::optional<Bytes> { return std::nullopt; },
         ERROR_DEVICE_NOT_CONNECTED},
        {"answers more than asked", [](const Bytes&) -> std::optional<Bytes> { return Bytes(20, 0); },
         ERROR_IO_DEVICE},
    };
    // Each case gets a new peer and handle, because the failure under test leaves the handle
    // unusable. The last script sends a status and 19 bytes where 4 were asked for.
    for (const auto& c : cases) {
        ScriptedPeer peer("usbscan0", c.script);
        auto dev = plat::OpenDeviceEndpoint("usbscan0");
        ASSERT_NE(dev, nullptr) << c.what;
        std::uint8_t buf[4];
        DWORD got = 0;
        EXPECT_FALSE(dev->Read(buf, 4, &got)) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
        // Whatever comes later belongs to no request: the handle is done.
        EXPECT_FALSE(dev->Write(buf, 4, &got)) << c.what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED)) << c.what;
    }
    // A write answer of the wrong size, or accepting more than was offered.
    for (const Bytes& bad : {Bytes{0, 4, 0}, Cat({{0}, Le32(5)})}) {
        // The first bad answer has three bytes instead of five. The second has the right size but
        // claims 5 bytes of the 4 offered, so the count needs its own check.
        ScriptedPeer peer("usbscan0", [&](const Bytes&) -> std::optional<Bytes> { return bad; });
        auto dev = plat::OpenDeviceEndpoint("usbscan0");
        ASSERT_NE(dev, nullptr);
        std::uint8_t buf[4] = {};
        DWORD put = 0;
        EXPECT_FALSE(dev->Write(buf, 4, &put));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_DEVICE));
    }
}

TEST(DeviceEndpoint, HidReadsWaitForAKeyBeyondTheAnswerTimeOut) {
    mfptest::TempRoot root;
    ASSERT_TRUE(plat::SetRootSetting("device.timeout_ms", "100"));
    ScriptedPeer hid("hid0", [](const Bytes&) -> std::optional<Bytes> {
        // Four times the general limit set above, so the first read succeeds only if that limit is
        // not applied to hid reads.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return Bytes{0, 0x00, 0x02, 0x17};
    });
    auto dev = plat::OpenDeviceEndpoint("hid0");
    ASSERT_NE(dev, nullptr);
    std::uint8_t report[3] = {};
    DWORD got = 0;
    ASSERT_TRUE(dev->Read(report, 3, &got));
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(report[2], 0x17);

    // Its own knob bounds it when set.
    dev.reset();
    ASSERT_TRUE(plat::SetRootSetting("device.hid_timeout_ms", "100"));
    auto bounded = plat::OpenDeviceEndpoint("hid0");
    ASSERT_NE(bounded, nullptr);
    // The same 400 ms answer now exceeds the hid limit of 100 ms, so the read times out.
    EXPECT_FALSE(bounded->Read(report, 3, &got));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SEM_TIMEOUT));
}

TEST(DeviceEndpoint, CreateFileOpensTheEndpointAndTheFileCallsReachIt) {
    mfptest::TempRoot root;
    ScriptedPeer peer("usbscan0", [&](const Bytes& r) -> std::optional<Bytes> {
        if (r[0] == 'W') return Cat({{0}, Le32(static_cast<std::uint32_t>(r.size() - 1))});
        if (r[0] == 'R') return Bytes{0, 0x00};
        return Bytes{0, 0x3E, 0x7A, 0x15, 0x6B, 0x00, 0x01, 0x00, 0x00};
    });
    HANDLE h = CreateFileA("\\\\.\\USBSCAN0", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_SYSTEM, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    DEVICE_DESCRIPTOR d{};
    DWORD n = 0;
    ASSERT_TRUE(DeviceIoControl(h, IOCTL_GET_DEVICE_DESCRIPTOR, nullptr, 0, &d, sizeof d, &n, nullptr));
    EXPECT_EQ(n, 8u);
    // The fields are stored low byte first: 3E 7A reads as 0x7A3E, 15 6B as 0x6B15 and 00 01 as
    // 0x0100.
    EXPECT_EQ(d.usVendorId, 0x7A3E);
    EXPECT_EQ(d.usProductId, 0x6B15);
    EXPECT_EQ(d.usBcdDevice, 0x0100);
    const BYTE block[10] = {};
    ASSERT_TRUE(WriteFile(h, block, 10, &n, nullptr));
    EXPECT_EQ(n, 10u);
    // Preset to non-zero, so the 0 expected below must have come from the peer.
    BYTE status = 0xFF;
    ASSERT_TRUE(ReadFile(h, &status, 1, &n, nullptr));
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(CloseHandle(h));
    // One packet each for the control call, the write and the read: opening and closing the handle
    // send none.
    EXPECT_EQ(peer.Requests().size(), 3u);

    SetLastError(0);
    EXPECT_EQ(CreateFileA("\\\\.\\usbscan5", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
