// The device-setup calls over the root's dev folder and the HID attributes
// query over a scripted endpoint.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_root.h"
#include "win/error.h"
#include "win/files.h"
#include "win/handles.h"
#include "win/hid.h"
#include "win/root.h"
#include "win/setupapi.h"

namespace {

// A listening endpoint under the dev folder; with an answer, the first
// connection's first request gets it.
class Endpoint {
public:
    // An empty answer starts no thread: the socket just listens, and a client that connects waits
    // in the backlog of 4. The folder plat::Root()/dev must exist before this runs, or bind fails.
    explicit Endpoint(const std::string& name, std::vector<std::uint8_t> answer = {}) {
        const std::string path = (plat::Root() / "dev" / name).string();
        fd_ = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The address was zeroed and the last byte is left out of the copy, so the path stays
        // terminated at any length.
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(fd_, 4), 0);
        if (answer.empty()) return;
        // The thread holds its own copy of the answer but uses fd_ through this, so the object
        // must outlive it; the destructor's join sees to that.
        server_ = std::thread([this, answer] {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::uint8_t request[256];
            // SOCK_SEQPACKET keeps message boundaries, so one recv takes one whole request and one
            // send is one whole reply. MSG_NOSIGNAL turns a client that has already gone into an
            // error instead of a SIGPIPE that would end the test process.
            if (::recv(c, request, sizeof request, 0) > 0) ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
            std::uint8_t rest[16];
            // Holds the connection open until the client closes its side, so the client doesn't
            // see an early end of stream.
            while (::recv(c, rest, sizeof rest, 0) > 0) {
            }
            ::close(c);
        });
    }
    // The shutdown wakes a thread still blocked in accept, which then returns. A thread that
    // already has a client leaves once that client closes, so handles to the endpoint must be
    // closed before this runs or the join blocks. The socket file stays on disk.
    ~Endpoint() {
        ::shutdown(fd_, SHUT_RDWR);
        if (server_.joinable()) server_.join();
        ::close(fd_);
    }

private:
    int fd_ = -1;
    std::thread server_;
};

class SetupApiTest : public ::testing::Test {
protected:
    // The dev folder has to be there before a test makes its first Endpoint, which binds a socket
    // file inside it.
    void SetUp() override {
        std::filesystem::create_directories(root_.path() / "dev");
        HidD_GetHidGuid(&hid_);
    }
    // Collects the paths by raising the index until the enumeration fails, and checks that it
    // failed for lack of items. Each record is fetched in three calls: without a buffer to learn
    // the size, one byte short to be refused, then at the exact size.
    std::vector<std::string> Paths(HDEVINFO set) {
        std::vector<std::string> paths;
        for (DWORD i = 0;; ++i) {
            SP_DEVICE_INTERFACE_DATA data{};
            data.cbSize = sizeof data;
            if (!SetupDiEnumDeviceInterfaces(set, nullptr, &hid_, i, &data)) {
                EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
                return paths;
            }
            DWORD size = 0;
            EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &size, nullptr));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
            // DWORD elements give the record the alignment its cbSize field needs, and the + 1
            // rounds up. For \\.\hid2 the size is 4 + 8 + 1 = 13, which gives 4 elements or 16
            // bytes.
            std::vector<DWORD> record(size / sizeof(DWORD) + 1);
            auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(record.data());
            // cbSize is the size of the fixed structure, not of the whole record with its path.
            detail->cbSize = sizeof *detail;
            EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(set, &data, detail, size - 1, nullptr, nullptr));
            EXPECT_TRUE(SetupDiGetDeviceInterfaceDetailA(set, &data, detail, size, nullptr, nullptr));
            paths.emplace_back(detail->DevicePath);
            EXPECT_EQ(size, offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + paths.back().size() + 1);
        }
    }

    mfptest::TempRoot root_;
    GUID hid_{};
};

TEST_F(SetupApiTest, ListsThePresentHidEndpointsInOrder) {
    const GUID expected{0x4D1E55B2u, 0xF16Fu, 0x11CFu, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
    EXPECT_TRUE(hid_ == expected);
    // Two names have to be left out: usbscan0 is no HID name, and hid01 has a leading zero. The
    // plain file hid3 has a fitting name but isn't a socket.
    Endpoint hid10("hid10"), hid2("hid2"), scanner("usbscan0"), odd("hid01");
    std::ofstream(root_.path() / "dev" / "hid3") << "not a socket";
    HDEVINFO set = SetupDiGetClassDevsA(&hid_, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    // Order goes by number: sorted as text, hid10 would come before hid2.
    EXPECT_EQ(Paths(set), (std::vector<std::string>{"\\\\.\\hid2", "\\\\.\\hid10"}));

    // Another interface class in the same set has no members.
    GUID other = hid_;
    other.Data1 ^= 1;
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &other, 0, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    data.cbSize = 5;
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &hid_, 0, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    EXPECT_FALSE(SetupDiDestroyDeviceInfoList(set));
    // data.cbSize is still 5 here, so the error also shows that the handle is checked before the
    // size.
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &hid_, 0, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    // A class without devices yields a valid, empty set, while a null class without a flag for all
    // classes is an error.
    HDEVINFO others = SetupDiGetClassDevsA(&other, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    ASSERT_NE(others, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(Paths(others).empty());
    SetupDiDestroyDeviceInfoList(others);
    EXPECT_EQ(SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_PRESENT), INVALID_HANDLE_VALUE);
}

TEST_F(SetupApiTest, AttributesComeFromTheCollectionInformation) {
    struct Case {
        std::vector<std::uint8_t> answer;
        bool ok;
    } const cases[] = {
        // status, u32 descriptor size, polled, reserved, vendor, product, version
        {{0, 0x21, 0, 0, 0, 0, 0, 0x3E, 0x7A, 0x15, 0x6B, 0x00, 0x01}, true},
        {{0, 0x21, 0, 0, 0, 0, 0, 0x3E, 0x7A}, false},  // short: no attributes
        {{1}, false},                                   // the request failed
    };
    for (const Case& c : cases) {
        // Made before CreateFileA, which needs something listening under that name.
        Endpoint device("hid0", c.answer);
        HANDLE h = CreateFileA("\\\\.\\hid0", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        HIDD_ATTRIBUTES attributes{};
        attributes.Size = sizeof attributes;
        EXPECT_EQ(HidD_GetAttributes(h, &attributes) != FALSE, c.ok);
        if (c.ok) {
            // The fields are little-endian and start at byte 7, after status (1), size (4), polled
            // (1) and reserved (1): 0x3E, 0x7A reads as 0x7A3E.
            EXPECT_EQ(attributes.VendorID, 0x7A3E);
            EXPECT_EQ(attributes.ProductID, 0x6B15);
            EXPECT_EQ(attributes.VersionNumber, 0x0100);
        }
        // Ends the server thread's read loop, so that the join at the end of this pass can return.
        CloseHandle(h);
        // The next pass binds the same name, and bind fails while the old socket file exists.
        std::filesystem::remove(root_.path() / "dev" / "hid0");
    }
}

}  // namespace
