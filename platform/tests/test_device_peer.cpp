// The in-process device peer in place of the endpoint sockets: only its
// endpoints open and are listed, requests reach it in the sockets' packet
// form, and its answers are held to the same checks as a socket's.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "temp_root.h"
#include "win/testing/device_peer.h"
#include "win/error.h"
#include "win/files.h"
#include "win/handles.h"
#include "win/hid.h"
#include "win/setupapi.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Peer : plat::test::DevicePeer {
    std::vector<std::string> endpoints{"usbscan2", "hid0", "hid7"};
    std::deque<std::optional<Bytes>> answers;
    std::vector<std::pair<std::string, Bytes>> requests;

    std::vector<std::string> Endpoints() override { return endpoints; }
    std::optional<Bytes> Answer(std::string_view name, const Bytes& request) override {
        requests.emplace_back(std::string(name), request);
        // A test must have queued one answer for each request that gets here, since front() needs
        // a non-empty deque. An empty optional is an answer too: it plays a device that has
        // vanished.
        std::optional<Bytes> a = answers.front();
        answers.pop_front();
        return a;
    }
};

class DevicePeerTest : public ::testing::Test {
protected:
    // The peer is handed over by address, so it has to outlive its registration. TearDown runs
    // before the fixture's members are destroyed and takes it out in time.
    void SetUp() override { plat::test::SetDevicePeer(&peer); }
    void TearDown() override { plat::test::SetDevicePeer(nullptr); }
    HANDLE Open(const char* name) {
        return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    }

    mfptest::TempRoot root;
    Peer peer;
};

TEST_F(DevicePeerTest, OnlyThePeersEndpointsOpenAndRequestsKeepThePacketForm) {
    // A well-formed name, but not in the peer's list, so it is reported as a missing file. The
    // upper-case USBSCAN2 below does match the listed usbscan2.
    EXPECT_EQ(Open("\\\\.\\usbscan0"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    HANDLE h = Open("\\\\.\\USBSCAN2");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);

    // The first byte of an answer is the status, 0 for success. After it the write's answer
    // carries the count 3 as four little-endian bytes, which comes back in put; the read's carries
    // the data, so two answer bytes give one byte read.
    peer.answers = {Bytes{0, 3, 0, 0, 0}, Bytes{0, 0xAB}};
    const BYTE block[3] = {0x12, 0, 0x60};
    DWORD put = 0;
    ASSERT_TRUE(WriteFile(h, block, 3, &put, nullptr));
    EXPECT_EQ(put, 3u);
    BYTE buffer[4] = {};
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(h, buffer, 4, &got, nullptr));
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(buffer[0], 0xAB);
    ASSERT_EQ(peer.requests.size(), 2u);
    // A write travels as 'W' and the data, a read as 'R' and the wanted length in four
    // little-endian bytes: 4 becomes 4, 0, 0, 0.
    EXPECT_EQ(peer.requests[0], (std::pair<std::string, Bytes>{"usbscan2", {'W', 0x12, 0, 0x60}}));
    EXPECT_EQ(peer.requests[1], (std::pair<std::string, Bytes>{"usbscan2", {'R', 4, 0, 0, 0}}));
    CloseHandle(h);
}

// A device name in any case reaches the peer as its endpoint's file name,
// the longest of each kind too; a name of no endpoint never reaches it.
TEST_F(DevicePeerTest, ThePeerIsAskedForTheEndpointsFileNameOnly) {
    // Has() says yes to everything, so a refusal can only come from the name check made before the
    // peer is asked, and asked shows whether a name got that far.
    struct Asking : Peer {
        std::vector<std::string> asked;
        bool Has(std::string_view name) override {
            asked.emplace_back(name);
            return true;
        }
    };
    Asking asking;
    plat::test::SetDevicePeer(&asking);
    const std::pair<const char*, const char*> opened[] = {
        {"\\\\.\\USBScan126", "usbscan126"}, {"\\\\.\\UsbPrint999", "usbprint999"},
        {"\\\\.\\HID0", "hid0"},            {"\\\\.\\lPt12", "lpt12"},
    };
    for (const auto& [name, file] : opened) {
        asking.asked.clear();
        HANDLE h = Open(name);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << name;
        CloseHandle(h);
        EXPECT_EQ(asking.asked, std::vector<std::string>{file}) << name;
    }
    asking.asked.clear();
    // Each name misses by one thing: a number one past the highest opened above (127 after 126,
    // 1000 after 999), a leading zero, no number, a trailing slash, a misspelt or cut-off kind, or
    // nothing after the prefix.
    for (const char* name : {"\\\\.\\usbscan127", "\\\\.\\usbprint1000", "\\\\.\\hid01",
                             "\\\\.\\usbscan", "\\\\.\\usbscan1/", "\\\\.\\usbscn1",
                             "\\\\.\\us", "\\\\.\\"}) {
        SetLastError(0);
        EXPECT_EQ(Open(name), INVALID_HANDLE_VALUE) << name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << name;
    }
    EXPECT_TRUE(asking.asked.empty());
    // asking is a local, so the fixture's peer goes back in before it is destroyed.
    plat::test::SetDevicePeer(&peer);
}

TEST_F(DevicePeerTest, AnswersAreCheckedAsASocketsAre) {
    struct Case {
        const char* what;
        std::optional<Bytes> answer;
        DWORD error;       // of the read
        bool handleBroken;  // the next call fails without asking the peer
    };
    // The read asks for 4 bytes, so an answer may hold 5 at most: the status and 4 of data. The
    // first case has 6. Only the failure status is a proper answer, which is why it leaves the
    // handle usable.
    const Case cases[] = {
        {"longer than asked", Bytes{0, 1, 2, 3, 4, 5}, ERROR_IO_DEVICE, true},
        {"vanished", std::nullopt, ERROR_DEVICE_NOT_CONNECTED, true},
        {"empty packet", Bytes{}, ERROR_DEVICE_NOT_CONNECTED, true},
        {"failure status", Bytes{0x81}, ERROR_GEN_FAILURE, false},
    };
    for (const Case& c : cases) {
        HANDLE h = Open("\\\\.\\hid7");
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << c.what;
        peer.requests.clear();
        // The second answer is a good one, there for the second read. If the handle is broken it
        // stays in the queue, and the next case's assignment discards it.
        peer.answers = {c.answer, Bytes{0, 9}};
        // Marker values: a failed read must leave the buffer as it was but bring the count from 7
        // down to 0.
        BYTE buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        DWORD got = 7;
        EXPECT_FALSE(ReadFile(h, buffer, 4, &got, nullptr)) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
        EXPECT_EQ(got, 0u) << c.what;
        EXPECT_EQ(buffer[0], 0xEE) << c.what;
        EXPECT_EQ(ReadFile(h, buffer, 4, &got, nullptr) != 0, !c.handleBroken) << c.what;
        // The count tells a call refused on the spot, which leaves 1 request, from one that went
        // out to the peer again, which makes 2.
        EXPECT_EQ(peer.requests.size(), c.handleBroken ? 1u : 2u) << c.what;
        CloseHandle(h);
    }
}

TEST_F(DevicePeerTest, TheHidClassListsThePeersHidEndpoints) {
    GUID hid{};
    HidD_GetHidGuid(&hid);
    HDEVINFO set = SetupDiGetClassDevsA(&hid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    std::vector<std::string> paths;
    for (DWORD i = 0;; ++i) {
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof data;
        if (!SetupDiEnumDeviceInterfaces(set, nullptr, &hid, i, &data)) break;
        // The path runs on past the end of the fixed structure, so the structure is laid over a
        // larger buffer. cbSize states the fixed part only; the whole buffer's size goes in as an
        // argument.
        char record[256] = {};
        auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(record);
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        ASSERT_TRUE(SetupDiGetDeviceInterfaceDetailA(set, &data, detail, sizeof record, nullptr, nullptr));
        paths.emplace_back(detail->DevicePath);
    }
    SetupDiDestroyDeviceInfoList(set);
    // usbscan2 is an endpoint of the peer as well, but not of the HID class, so it must be absent.
    EXPECT_EQ(paths, (std::vector<std::string>{"\\\\.\\hid0", "\\\\.\\hid7"}));
}

}  // namespace
