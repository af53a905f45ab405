// A spooler peer set by a test serves the spooler client's calls in the
// process: the requests it gets are the ones the service's socket would
// carry, its answers are checked as the socket's are, and no service
// process is started.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "scoped_environment.h"
#include "spooler_client/spooler_records_wire.h"
#include "spooler_client/spooler_wire.h"
#include "temp_root.h"
#include "win/error.h"
#include "win/root.h"
#include "win/spooler.h"
#include "win/testing/spooler_peer.h"

namespace {

namespace wire = plat::spool::wire;

// Answers as a service with one printer would; a write takes up to `take`
// bytes, and `next`, when set, is the answer to the next request instead.
class RecordingPeer final : public plat::test::SpoolerPeer {
public:
    struct Request {
        std::uint64_t connection;
        char op;
        std::string fields;
    };
    std::vector<Request> requests;
    std::set<std::uint64_t> closed;
    std::size_t take = ~std::size_t{0};
    std::optional<std::optional<std::string>> next;

    std::optional<std::string> Answer(std::uint64_t connection, std::string_view request) override {
        requests.push_back({connection, request[0], std::string(request.substr(1))});
        if (next) {
            auto answer = *next;
            next.reset();
            return answer;
        }
        wire::Writer ok;
        ok.U32(0);
        wire::Reader in(request.substr(1));
        switch (request[0]) {
        case wire::kStartDoc: ok.U32(7); break;
        case wire::kWrite: {
            const std::size_t size = in.Bytes().size();
            ok.U32(static_cast<std::uint32_t>(std::min(size, take))).U32(7);
            break;
        }
        case wire::kListPrinters: ok.U32(0); break;
        default: break;
        }
        return ok.Data();
    }
    void Closed(std::uint64_t connection) override { closed.insert(connection); }
};

struct PeerGuard {
    explicit PeerGuard(plat::test::SpoolerPeer* peer) { plat::test::SetSpoolerPeer(peer); }
    ~PeerGuard() { plat::test::SetSpoolerPeer(nullptr); }
};

HANDLE Add(const char16_t* name) {
    PRINTER_INFO_2W info{};
    std::u16string n = name, p = u"NUL:";
    info.pPrinterName = n.data();
    info.pPortName = p.data();
    return AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
}

TEST(SpoolerPeer, ServesTheCallsOfHandlesAndDocumentsWithoutAService) {
    mfptest::TempRoot root;
    RecordingPeer peer;
    PeerGuard guard(&peer);

    HANDLE a = Add(u"Peer Printer");
    ASSERT_NE(a, nullptr);
    HANDLE b = nullptr;
    std::u16string name = u"Peer Printer";
    ASSERT_TRUE(OpenPrinterW(name.data(), &b, nullptr));
    std::u16string document = u"letter";
    DOC_INFO_1W doc{document.data(), nullptr, nullptr};
    EXPECT_EQ(StartDocPrinterW(a, 1, reinterpret_cast<LPBYTE>(&doc)), 7u);

    // WritePrinter sends its data in pieces of the wire's size, in order.
    std::vector<BYTE> data(2 * wire::kPiece + 1000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 7);
    peer.requests.clear();
    DWORD written = 0;
    ASSERT_TRUE(WritePrinter(a, data.data(), static_cast<DWORD>(data.size()), &written));
    EXPECT_EQ(written, data.size());
    std::string sent;
    for (const auto& r : peer.requests) {
        ASSERT_EQ(r.op, static_cast<char>(wire::kWrite));
        wire::Reader in(r.fields);
        sent += in.Bytes();
    }
    EXPECT_EQ(peer.requests.size(), 3u);
    EXPECT_EQ(sent, std::string(data.begin(), data.end()));

    // A piece taken short ends the call with what was taken.
    peer.take = 100;
    ASSERT_TRUE(WritePrinter(a, data.data(), static_cast<DWORD>(data.size()), &written));
    EXPECT_EQ(written, 100u);
    peer.take = ~std::size_t{0};

    // Each handle is a connection of its own, closed with the handle; a
    // call without a handle has one for itself, closed once it is answered.
    std::map<char, std::uint64_t> connectionOf;
    for (const auto& r : peer.requests) connectionOf.emplace(r.op, r.connection);
    DWORD needed = 0, returned = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned);
    ASSERT_EQ(peer.requests.back().op, static_cast<char>(wire::kListPrinters));
    const std::uint64_t listing = peer.requests.back().connection;
    EXPECT_TRUE(peer.closed.count(listing));
    ASSERT_TRUE(EndDocPrinter(a));
    ASSERT_TRUE(ClosePrinter(a));
    EXPECT_EQ(peer.requests.back().op, static_cast<char>(wire::kClosePrinter));
    const std::uint64_t first = peer.requests.back().connection;
    EXPECT_EQ(first, connectionOf[wire::kWrite]);
    EXPECT_TRUE(peer.closed.count(first));
    ASSERT_TRUE(ClosePrinter(b));
    const std::uint64_t second = peer.requests.back().connection;
    EXPECT_TRUE(peer.closed.count(second));
    EXPECT_EQ(std::set<std::uint64_t>({first, second, listing}).size(), 3u);

    EXPECT_FALSE(std::filesystem::exists(plat::Root() / "run" / "spoolsv"));
}

// A document starts with its owner's display variables, those it has, so
// that what the service starts for the job appears on that display.
TEST(SpoolerPeer, StartDocCarriesTheCallersDisplay) {
    mfptest::TempRoot root;
    RecordingPeer peer;
    PeerGuard guard(&peer);
    const mfptest::ScopedEnvironment env({{"DISPLAY", ":77"},
                                          {"WAYLAND_DISPLAY", std::nullopt},
                                          {"XDG_RUNTIME_DIR", "/run/user/77"},
                                          {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}});
    HANDLE h = Add(u"Peer Printer");
    ASSERT_NE(h, nullptr);
    std::u16string document = u"letter";
    DOC_INFO_1W doc{document.data(), nullptr, nullptr};
    ASSERT_EQ(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)), 7u);
    ASSERT_EQ(peer.requests.back().op, static_cast<char>(wire::kStartDoc));
    wire::Reader in(peer.requests.back().fields);
    EXPECT_EQ(in.Text(), "letter");
    EXPECT_EQ(in.Text(), "");
    const auto display = wire::GetDisplay(in);
    ASSERT_TRUE(display);
    EXPECT_EQ(*display, (plat::process::DisplayEnvironment{{"DISPLAY", ":77"}, {"XDG_RUNTIME_DIR", "/run/user/77"}}));
    EXPECT_TRUE(in.Rest().empty());
    ASSERT_TRUE(EndDocPrinter(h));
    ASSERT_TRUE(ClosePrinter(h));
}

TEST(SpoolerPeer, AnswersAreCheckedAsTheSocketsAre) {
    mfptest::TempRoot root;
    RecordingPeer peer;
    PeerGuard guard(&peer);
    HANDLE h = Add(u"Peer Printer");
    ASSERT_NE(h, nullptr);
    wire::Writer refused;
    refused.U32(ERROR_ACCESS_DENIED);
    const struct {
        const char* what;
        std::optional<std::string> answer;
        DWORD error;
    } cases[] = {
        {"the service's error", refused.Data(), ERROR_ACCESS_DENIED},
        {"no answer", std::nullopt, RPC_S_SERVER_UNAVAILABLE},
        {"shorter than the error word", std::string(2, '\0'), RPC_S_SERVER_UNAVAILABLE},
        {"longer than a packet", std::string(wire::kMaxPacket + 1, '\0'), RPC_S_SERVER_UNAVAILABLE},
    };
    for (const auto& c : cases) {
        peer.next = c.answer;
        SetLastError(0);
        EXPECT_FALSE(StartPagePrinter(h)) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    // The next call is answered again.
    EXPECT_TRUE(StartPagePrinter(h));
    ClosePrinter(h);
}

}  // namespace
