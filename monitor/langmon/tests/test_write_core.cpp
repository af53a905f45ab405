// The write core over a recording port monitor, on the test clock, with a
// window standing in for the status monitor: jobs made by the real stream
// writer offered in chunks as the spooler does, and what the port monitor
// received compared with the job and the monitor's own bytes where they
// belong; holds, pauses, Continue, the continue packet, the dead port, the
// query job and the cancel sequences.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "exchange_file.h"
#include "exchange_file_reader.h"
#include "fake_port_monitor.h"
#include "job_state.h"
#include "print_jobs.h"
#include "state_table.h"
#include "status_window_standin.h"
#include "temp_root.h"
#include "win/profile.h"
#include "win/system.h"
#include "win/testing/system.h"
#include "write_core.h"

namespace {

using langmon::PortKind;

const std::string kReady = std::string("\x7F\x74\x80\x00", 4);

std::string Zeros(std::size_t n) { return std::string(n, '\0'); }

class WriteCore : public ::testing::Test {
protected:
    void SetUp() override {
        plat::test::UseTestClock(100000);
        fake_.DefaultReply(kReady);
    }
    void TearDown() override {
        if (handle_ != nullptr) fake_.Table()->pfnClosePort(handle_);
        plat::test::UseRealClock();
    }

    // A job as the job start leaves it on a port of that kind.
    void Start(PortKind kind, const char16_t* name = u"USB001") {
        if (handle_ != nullptr) fake_.Table()->pfnClosePort(handle_);
        std::u16string n = name;
        ASSERT_TRUE(fake_.Table()->pfnOpenPort(n.data(), &handle_));
        port_ = langmon::PORT_RECORD{};
        port_.portMonitor = *fake_.Table();
        port_.portMonitorHandle = handle_;
        portName_ = plat::WideToUtf8(n);
        langmon::JobState& job = langmon::Job();
        job = langmon::JobState{};
        job.exchangeFile = "C:\\WINDOWS\\system32\\RT552CSM.dat";
        job.tempFile = "C:\\WINDOWS\\temp\\DV47K2temp.dat";
        job.statusMonitorCommand = "\"C:\\WINDOWS\\system32\\missing.exe\" VS5218";
        job.portKind = kind;
        job.startGate = kind != PortKind::PassThrough;
        job.lastPoll = GetTickCount();
        const BYTE marker[9] = {0x1B, 0xFF, 0x2D, 0x31, 0x32, 0x33, 0x34, 0x35, 0x58};
        std::copy(std::begin(marker), std::end(marker), job.pageEndMarker.begin());
        langmon::ResetStateTable(job.states);
    }
    void SetKey(const char* section, const char* key, const char* value) {
        WritePrivateProfileStringA(section, key, value, langmon::Job().exchangeFile.c_str());
    }
    std::string Key(const char* section, const char* key) {
        auto ini = langmontest::ReadIni(root_.c() / "windows" / "system32" / "RT552CSM.dat");
        return ini[langmontest::Lower(section)][langmontest::Lower(key)];
    }

    // One WritePort of the spooler: answer and bytes reported written.
    int Write(const std::string& data, DWORD& written) {
        return langmon::WriteCore(&port_, reinterpret_cast<LPBYTE>(const_cast<char*>(data.data())),
                                  static_cast<DWORD>(data.size()), &written);
    }

    // A held query's timer polls (a call each 600 ms) until the query ends,
    // at most 20; returns how many it took.
    int PollUntilQueryDone(const std::string& data, DWORD& written) {
        int polls = 0;
        while (!langmon::Job().queryDone && polls < 20) {
            plat::test::AdvanceTestClock(600);
            Write(data, written);
            ++polls;
        }
        return polls;
    }

    // The spooler's loop: the job read in chunks of `chunk` bytes, the
    // untaken rest of a chunk offered again, 100 ms between calls that take
    // nothing. Stops after `calls` calls; returns the bytes reported written.
    std::size_t Feed(const std::string& job, std::size_t chunk, int calls = 200000, std::size_t from = 0) {
        std::size_t at = from;
        for (int i = 0; i < calls && at < job.size(); ++i) {
            const std::size_t end = std::min(job.size(), (at / chunk + 1) * chunk);
            DWORD written = 0;
            const int answer = Write(job.substr(at, end - at), written);
            EXPECT_NE(answer, 0);
            if (answer == 0) break;
            at += written;
            if (written == 0) plat::test::AdvanceTestClock(100);
        }
        return at;
    }

    mfptest::TempRoot root_;
    langmontest::FakePortMonitor fake_;
    langmontest::StatusWindowStandIn window_;
    HANDLE handle_ = nullptr;
    langmon::PORT_RECORD port_{};
    std::string portName_;
};

// Where the stream holds a packet (outside the raster: the writer's slots).
std::vector<std::size_t> Find(const std::string& job, const std::string& packet) {
    std::vector<std::size_t> at;
    for (std::size_t p = job.find(packet); p != std::string::npos; p = job.find(packet, p + 1)) at.push_back(p);
    return at;
}

// The job with the monitor's bytes inserted after each page boundary: the
// boundary's pass ends at its slot end when that lies in the spooler's
// buffer, else right after the packet.
std::string Expected(const std::string& job, std::size_t chunk, const std::string& afterPageStart,
                     const std::string& afterLastPage) {
    std::vector<std::pair<std::size_t, std::string>> inserts;
    auto add = [&](const std::string& packet, const std::string& bytes) {
        for (std::size_t b : Find(job, packet)) {
            const std::size_t e = b + packet.size() - 1;
            const std::size_t bufferEnd = std::min(job.size(), (e / chunk + 1) * chunk);
            inserts.emplace_back(b + 32 <= bufferEnd ? b + 32 : e + 1, bytes);
        }
    };
    add(std::string("\x0B\x04\x32\xBF", 4), afterPageStart);
    add(std::string("\x0B\x05\x31\x80\x3F", 5), afterLastPage);
    std::sort(inserts.begin(), inserts.end());
    std::string out;
    std::size_t at = 0;
    for (auto& [point, bytes] : inserts) {
        out += job.substr(at, point - at) + bytes;
        at = point;
    }
    return out + job.substr(at);
}

std::string MakeJob(int pages) {
    const auto bytes = mfpsimtest::MakePrintJob(pages);
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(WriteCore, TwoPagesArriveWithThePadsAndProbesWhereTheyBelongForEveryChunking) {
    const std::string job = MakeJob(2);
    ASSERT_FALSE(job.empty());
    ASSERT_EQ(Find(job, std::string("\x0B\x04\x32\xBF", 4)).size(), 2u);
    ASSERT_EQ(Find(job, std::string("\x0B\x05\x31\x80\x3F", 5)).size(), 1u);
    // USB: after a page start its pad, at the poll that lets it go the
    // probe and the pad of "go"; after the last page the padding, the 3 s
    // pause, then the probe and the pad.
    const std::string pageStart = Zeros(1) + Zeros(2) + Zeros(1);
    const std::string lastPage = Zeros(32768) + Zeros(2) + Zeros(1);
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{31}, std::size_t{32}, std::size_t{33},
                              std::size_t{4096}, job.size()}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        Start(PortKind::Usb);
        const std::string before = fake_.Sent(portName_);
        EXPECT_EQ(Feed(job, chunk), job.size());
        const std::string sent = fake_.Sent(portName_).substr(before.size());
        const std::string expected = Expected(job, chunk, pageStart, lastPage);
        EXPECT_EQ(sent.size(), expected.size());
        EXPECT_TRUE(sent == expected);
        EXPECT_FALSE(langmon::Job().jobStarted);  // the job-end packet passed
        EXPECT_EQ(langmon::Job().cancelStyle, 1u);  // the writer sets bit 4
    }
    EXPECT_EQ(Key("Job Information", "PageNo"), "2");
}

TEST_F(WriteCore, ThePageNumberGoesToTheFileWithTheNextStatusBeforeItsPost) {
    const std::string job = MakeJob(3);
    ASSERT_FALSE(job.empty());
    // Where each page's header (0x12, its number at bytes 15-16) and each
    // page boundary lie in the stream.
    std::vector<std::pair<std::size_t, int>> headers;
    for (std::size_t at : Find(job, std::string("\x0B\x12\x12", 3)))
        headers.emplace_back(at, static_cast<unsigned char>(job[at + 15]) | (static_cast<unsigned char>(job[at + 16]) << 8));
    ASSERT_EQ(headers.size(), 3u);
    std::vector<std::size_t> boundaries = Find(job, std::string("\x0B\x04\x32\xBF", 4));
    for (std::size_t at : Find(job, std::string("\x0B\x05\x31\x80\x3F", 5))) boundaries.push_back(at);
    std::sort(boundaries.begin(), boundaries.end());
    // At the status post of each boundary a reader finds the number of the
    // last page header passed before it.
    std::vector<std::string> expected;
    for (std::size_t b : boundaries) {
        std::string number = "0";
        for (const auto& [at, page] : headers)
            if (at < b) number = std::to_string(page);
        expected.push_back(number);
    }
    Start(PortKind::Usb);
    SetKey("Job Information", "PageNo", "0");
    const auto file = root_.c() / "windows" / "system32" / "RT552CSM.dat";
    std::vector<std::string> seen;
    window_.OnPost([&](LPARAM) { seen.push_back(langmontest::ReadIni(file)["job information"]["pageno"]); });
    // Until the pass of page 1's header (it ends at the band header after
    // it): the number is known, the file was not rewritten for it.
    std::size_t at = 0;
    while (at <= headers[0].first) at = Feed(job, 4096, 1, at);
    EXPECT_EQ(Key("Job Information", "PageNo"), "0");
    EXPECT_EQ(langmon::ReadExchangeKey("Job Information", "PageNo", ""), std::to_string(headers[0].second));
    EXPECT_EQ(Feed(job, 4096, 200000, at), job.size());
    window_.OnPost(nullptr);
    EXPECT_EQ(seen, expected);
    // The end core's reset is not undone by a page number still waiting.
    langmon::DeferExchangeKey("Job Information", "PageNo", "7");
    langmon::EndCore(&port_);
    EXPECT_EQ(Key("Job Information", "PageNo"), "0");
    EXPECT_EQ(langmon::ReadExchangeKey("Job Information", "PageNo", ""), "0");
}

TEST_F(WriteCore, LptReadsStatusWithItsFourZeroBytesAndAPacketMayStraddleBuffers) {
    const std::string job = MakeJob(1);
    ASSERT_FALSE(job.empty());
    Start(PortKind::Lpt, u"LPT1");
    // Each status read on LPT is followed by 4 zero bytes; the NT family asks
    // the port's information instead of writing a probe.
    const std::size_t pageStart = Find(job, std::string("\x0B\x04\x32\xBF", 4)).at(0);
    // The page start's 0x0B ends the first buffer.
    DWORD written = 0;
    EXPECT_EQ(Write(job.substr(0, 1), written), 1);  // the gate: a read, nothing written
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(fake_.Sent(portName_), Zeros(4));
    EXPECT_EQ(Feed(job.substr(0, pageStart + 1), job.size(), 1000), pageStart + 1);
    EXPECT_EQ(fake_.Sent(portName_), Zeros(4) + job.substr(0, pageStart + 1));
    // The next buffer completes the packet: its pass ends at the slot end.
    EXPECT_EQ(Write(job.substr(pageStart + 1), written), 1);
    EXPECT_EQ(written, 31u);
    EXPECT_FALSE(langmon::Job().streaming);
    EXPECT_EQ(Feed(job, job.size(), 1000, pageStart + 32), job.size());
    const std::string sent = fake_.Sent(portName_);
    EXPECT_TRUE(sent.substr(4, pageStart + 32) == job.substr(0, pageStart + 32));
    // The pad, the poll's read with its 4 zero bytes, the pad of "go".
    EXPECT_EQ(sent.substr(4 + pageStart + 32, 6), Zeros(1) + Zeros(4) + Zeros(1));
    // After the last page: the padding, then the poll's read and the pad.
    const std::size_t lastPage = Find(job, std::string("\x0B\x05\x31\x80\x3F", 5)).at(0);
    EXPECT_EQ(sent.size(), 4 + job.size() + 6 + 32768 + 5);
    EXPECT_TRUE(sent.substr(4 + pageStart + 38, lastPage + 32 - pageStart - 32) ==
                job.substr(pageStart + 32, lastPage - pageStart));
    EXPECT_TRUE(sent.substr(sent.size() - (job.size() - lastPage - 32)) == job.substr(lastPage + 32));
    EXPECT_TRUE(fake_.Called("GetPrinterDataFromPort LPT1 1441796"));  // IOCTL_PAR_QUERY_INFORMATION
}

TEST_F(WriteCore, LptHoldsWhatThePortDidNotTakeAndWritesItAtGo) {
    const std::string data = std::string(8, 'J') + std::string("\x0B\x06\x11\x00\x10\xCE", 6) + std::string(26, 'P');
    Start(PortKind::Lpt, u"LPT1");
    DWORD written = 0;
    EXPECT_EQ(Write(data, written), 1);  // gate
    // The cut falls between packets.
    fake_.LimitWrites(8);
    EXPECT_EQ(Write(data, written), 1);
    EXPECT_EQ(written, 8u);
    EXPECT_FALSE(langmon::Job().streaming);
    EXPECT_EQ(langmon::Job().heldCount, 32u);
    const std::string rest = data.substr(8);
    EXPECT_EQ(Write(rest, written), 1);  // before the poll time
    EXPECT_EQ(written, 0u);
    // At "go" the held bytes are written from the buffer's start; the port
    // takes 8 of them, and only those count as written.
    plat::test::AdvanceTestClock(500);
    EXPECT_EQ(Write(rest, written), 1);
    EXPECT_EQ(written, 8u);
    EXPECT_TRUE(langmon::Job().streaming);
    EXPECT_EQ(langmon::Job().heldCount, 0u);
    fake_.LimitWrites(-1);
    EXPECT_EQ(Feed(data, data.size(), 10, 16), data.size());
    // Gate read, 8 bytes, the poll's read, the pad, 8 held, the rest.
    EXPECT_EQ(fake_.Sent(portName_), Zeros(4) + data.substr(0, 8) + Zeros(4) + Zeros(1) + data.substr(8));
    EXPECT_TRUE(langmon::Job().jobStarted);
}

// Where the port's cut falls inside a packet or inside a page's compressed
// data, nothing of the monitor's may come between the pieces: the rest goes
// on at once (the tracking goes on from the cut), on LPT as on USB.
TEST_F(WriteCore, ACutInsideAPacketOrThePagesRasterIsNotHeldSoNothingLandsInIt) {
    const std::string job = MakeJob(1);
    ASSERT_FALSE(job.empty());
    const std::size_t band = Find(job, std::string("\x0B\x12\x0C", 3)).at(0);
    const std::size_t pageEnd = Find(job, std::string("\x0B\x04\x18\xD9", 4)).at(0);
    ASSERT_GT(pageEnd, band + 700);
    struct Case {
        PortKind kind;
        std::size_t from;  // the stream is fed up to here in whole
        long most;         // then the port takes this much a write
        const char* what;
    };
    const Case cases[] = {
        {PortKind::Lpt, band + 32, 100, "LPT, raster"},
        {PortKind::Usb, band + 32, 100, "USB, raster"},
        {PortKind::Lpt, band, 10, "LPT, inside the band header"},
        {PortKind::Lpt, band, 25, "LPT, the raster that follows the band header in its slot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.kind, c.kind == PortKind::Lpt ? u"LPT1" : u"USB001");
        std::size_t at = 0;
        while (at < c.from) at = Feed(job, job.size(), 1, at);
        ASSERT_EQ(at, c.from);
        // A page boundary's hold ends first (its pad and status reads).
        for (int i = 0; i < 20 && !langmon::Job().streaming; ++i) at = Feed(job, job.size(), 1, at);
        ASSERT_EQ(at, c.from);
        ASSERT_TRUE(langmon::Job().streaming);
        const std::string before = fake_.Sent(portName_);
        fake_.LimitWrites(c.most);
        at = Feed(job, job.size(), 8, at);
        EXPECT_TRUE(langmon::Job().streaming);
        EXPECT_GT(at, band + 32);
        EXPECT_LT(at, pageEnd);
        EXPECT_TRUE(fake_.Sent(portName_).substr(before.size()) == job.substr(c.from, at - c.from));
        // The rest of the page passes whole, the page end is still found and
        // the last page's boundary ends the pass.
        fake_.LimitWrites(-1);
        const std::size_t boundary = Find(job, std::string("\x0B\x05\x31\x80\x3F", 5)).at(0);
        while (at <= boundary) at = Feed(job, job.size(), 1, at);
        EXPECT_TRUE(fake_.Sent(portName_).substr(before.size(), at - c.from) == job.substr(c.from, at - c.from));
        EXPECT_FALSE(langmon::Job().raster);
    }
}

// A hand-made stream: job start (cancel style from the flags), the page
// start, and more data behind it.
std::string Packet(std::initializer_list<int> head) {
    std::string p;
    for (int b : head) p.push_back(static_cast<char>(b));
    unsigned sum = 0;
    for (char c : p) sum += static_cast<unsigned char>(c);
    p.push_back(static_cast<char>((256 - sum % 256) % 256));
    return p;
}
std::string Slot(const std::string& packet) { return packet + Zeros(32 - packet.size()); }

TEST_F(WriteCore, HoldsUntilTheStatusOrTheUserLetsThePageGo) {
    const std::string head = Slot(Packet({0x0B, 0x06, 0x11, 0x00, 0x10})) + Slot(Packet({0x0B, 0x04, 0x32}));
    const std::string page = Slot(Packet({0x0B, 0x04, 0x33})) + "DATA";
    const std::string full("\x7F\x74\x81\x00", 4), jam("\x7F\x21\x81\x74\x81\x00", 6),
        toner("\x7F\x07\x81\x00", 4), size("\x7F\x22\x80\x00", 4), jamRoom("\x7F\x21\x81\x00", 4);
    struct Case {
        const char* what;
        std::vector<std::string> replies;  // the statuses while held, in order
        bool needsContinue;
        DWORD stateBefore;  // the current state when the page boundary is reached
        bool held;          // the first poll holds
        DWORD heldState;
        std::vector<LPARAM> posts;
        std::string extra;  // bytes the monitor sends besides pads and probes
    };
    const std::vector<Case> cases = {
        {"memory full is held until the device has room", {full}, false, 0, true, 64, {0x00840040, 0x00830040}, ""},
        {"a jam with memory full: the memory wins (kept as the device orders it)", {jam}, false, 0, true, 64,
         {0x00840040, 0x00830040}, ""},
        // The page goes to the device's memory, which holds it until the
        // jam is cleared: the state is what decides, as written.
        {"a jam while the memory has room lets the page go", {jamRoom}, false, 0, false, 33, {0x00810021}, ""},
        {"toner low shown earlier holds until Continue, though the device is ready", {}, true, 7, true, 7, {}, ""},
        {"paper size error: Continue sends the continue packet and goes without a read", {size, size}, true, 0,
         true, 34, {0x00800022, 0x00800022}, std::string("\x00\x0B\x04\x1E\xD3\x00", 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(PortKind::Usb);
        window_.Take();
        EXPECT_EQ(Feed(head + page, 4096, 3), head.size());  // gate, then the slots up to the page start
        EXPECT_FALSE(langmon::Job().streaming);
        for (const auto& r : c.replies) fake_.ScriptReply(r);
        langmon::Job().currentState = c.stateBefore;
        DWORD written = 0;
        plat::test::AdvanceTestClock(500);
        EXPECT_EQ(Write(page, written), c.held ? 2 : 1);
        EXPECT_EQ(langmon::Job().currentState, c.heldState);
        if (!c.held) {
            EXPECT_TRUE(langmon::Job().streaming);
            EXPECT_EQ(window_.Take(), c.posts);
            continue;
        }
        // Polled again only after 500 ms; a sticky state too asks the user
        // (and probes the port) at most every 500 ms.
        EXPECT_EQ(Write(page, written), 1);
        plat::test::AdvanceTestClock(500);
        if (c.needsContinue) {
            EXPECT_EQ(Write(page, written), 2);
            SetKey("Button Event", "ContinueGo", "1");
            plat::test::AdvanceTestClock(500);
        }
        const std::size_t reads = fake_.ControlInputs().size();
        EXPECT_EQ(Write(page, written), 1);
        EXPECT_EQ(written, 0u);
        EXPECT_TRUE(langmon::Job().streaming);
        EXPECT_EQ(langmon::Job().currentState, 64u);
        if (c.needsContinue) {
            EXPECT_EQ(Key("Button Event", "ContinueGo"), "0");
            EXPECT_EQ(fake_.ControlInputs().size(), reads);  // no status read
        }
        EXPECT_EQ(Feed(head + page, 4096, 10, head.size()), head.size() + page.size());
        const std::string sent = fake_.Sent(portName_);
        EXPECT_EQ(sent.substr(sent.size() - page.size()), page);
        if (!c.extra.empty()) {
            EXPECT_NE(sent.find(c.extra), std::string::npos);
        }
        EXPECT_EQ(window_.Take(), c.posts);
    }
}

TEST_F(WriteCore, AFailedWriteHoldsTheDataAndTheProbeDecidesAfterContinue) {
    const std::string data = Slot(Packet({0x0B, 0x06, 0x11, 0x00, 0x10})) + "PAGE";
    Start(PortKind::Usb);
    DWORD written = 0;
    EXPECT_EQ(Write(data, written), 1);  // gate
    fake_.LimitWrites(0, false);
    EXPECT_EQ(Write(data, written), 1);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(window_.Take(), (std::vector<LPARAM>{0x0081007E}));
    EXPECT_EQ(langmon::Job().currentState, 126u);
    EXPECT_FALSE(langmon::Job().streaming);
    // Held while ContinueGo stays 0; no post repeats it.
    for (int i = 0; i < 3; ++i) {
        plat::test::AdvanceTestClock(600);
        EXPECT_EQ(Write(data, written), 2);
    }
    EXPECT_TRUE(window_.Take().empty());
    // Continue: the probe finds the port still dead.
    SetKey("Button Event", "ContinueGo", "1");
    plat::test::AdvanceTestClock(600);
    EXPECT_EQ(Write(data, written), 1);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(window_.Take(), (std::vector<LPARAM>{0x0081007E}));
    // The port is back: Continue lets the data go.
    fake_.LimitWrites(-1);
    SetKey("Button Event", "ContinueGo", "1");
    plat::test::AdvanceTestClock(600);
    EXPECT_EQ(Write(data, written), 1);
    EXPECT_TRUE(langmon::Job().streaming);
    EXPECT_EQ(Write(data, written), 1);
    EXPECT_EQ(written, data.size());
    EXPECT_EQ(fake_.Sent(portName_), Zeros(2) + Zeros(1) + data);  // probe, go pad, data
}

// A start gate whose status read fails: the probe decides. A dead port is
// reported once and holds the job (a query ends after its empty polls); a
// live one keeps the gate shut until a status lets the job go.
TEST_F(WriteCore, AStartGateThatCannotReadTheDeviceProbesThePort) {
    const std::string data = Slot(Packet({0x0B, 0x06, 0x11, 0x00, 0x10})) + "PAGE";
    struct Case {
        const char* name;
        bool writes, query;
        std::vector<LPARAM> posts;
    } cases[] = {
        {"device gone", false, false, {0x0081007E}},
        {"device gone, query", false, true, {0x0081007E}},
        {"read refused once, port alive", true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_.LimitWrites(c.writes ? -1 : 0, c.writes);
        Start(PortKind::Usb);
        langmon::Job().queryMode = c.query;
        if (c.query) langmon::Job().streaming = false;
        fake_.Fail("GetPrinterDataFromPort", ERROR_GEN_FAILURE);
        const std::size_t before = fake_.Sent(portName_).size();
        auto sent = [&] { return fake_.Sent(portName_).substr(before); };
        DWORD written = 0;
        EXPECT_EQ(Write(data, written), 1);
        EXPECT_EQ(written, 0u);
        EXPECT_EQ(window_.Take(), c.posts);
        EXPECT_EQ(langmon::Job().startGate, c.writes);
        EXPECT_EQ(sent(), c.writes ? Zeros(2) : "") << "only the probe, taken by a live port";
        if (!c.writes && !c.query) {
            // Held in state 126 while ContinueGo stays 0; nothing repeats the post.
            EXPECT_EQ(langmon::Job().currentState, 126u);
            for (int i = 0; i < 3; ++i) {
                plat::test::AdvanceTestClock(600);
                EXPECT_EQ(Write(data, written), 2);
            }
        } else if (c.query) {
            EXPECT_EQ(PollUntilQueryDone(data, written), 5);
            EXPECT_EQ(Write(data, written), 1);
            EXPECT_EQ(written, data.size());
        } else {
            fake_.Fail("GetPrinterDataFromPort", 0);
            EXPECT_EQ(Feed(data, data.size(), 10), data.size());
            EXPECT_EQ(sent(), Zeros(2) + data);
        }
        EXPECT_TRUE(window_.Take().empty());
        EXPECT_EQ(sent().find("PAGE") != std::string::npos, c.writes);
        fake_.Fail("GetPrinterDataFromPort", 0);
    }
}

TEST_F(WriteCore, TheLastPagePadsAndPausesThreeSeconds) {
    const std::string data = Slot(Packet({0x0B, 0x05, 0x31, 0x80})) + "REST";
    Start(PortKind::Usb);
    DWORD written = 0;
    EXPECT_EQ(Write(data, written), 1);  // gate
    EXPECT_EQ(Write(data, written), 1);
    EXPECT_EQ(written, 32u);
    EXPECT_EQ(fake_.Sent(portName_), data.substr(0, 32) + Zeros(32768));
    for (DWORD t : {0u, 1000u, 1999u}) {
        plat::test::AdvanceTestClock(t == 0 ? 0 : 1000);
        EXPECT_EQ(Write(data.substr(32), written), 1);
        EXPECT_EQ(written, 0u);
    }
    EXPECT_EQ(fake_.Sent(portName_).size(), 32u + 32768u);
    plat::test::AdvanceTestClock(1000);
    EXPECT_EQ(Feed(data, data.size(), 10, 32), data.size());
    EXPECT_EQ(fake_.Sent(portName_), data.substr(0, 32) + Zeros(32768) + Zeros(2) + Zeros(1) + "REST");
}

TEST_F(WriteCore, ManualDuplexPauseHoldsInState125UntilContinue) {
    const std::string data = Slot(Packet({0x0B, 0x04, 0x30})) + "BACK";
    Start(PortKind::Usb);
    DWORD written = 0;
    EXPECT_EQ(Write(data, written), 1);  // gate
    EXPECT_EQ(Write(data, written), 1);
    EXPECT_EQ(written, 32u);
    EXPECT_EQ(langmon::Job().currentState, 125u);
    EXPECT_EQ(Key("LM Printer Status", "CurrentPrinterStatus"), "125");
    EXPECT_EQ(window_.Take(), (std::vector<LPARAM>{125}));
    for (int i = 0; i < 4; ++i) {
        plat::test::AdvanceTestClock(1000);
        Write(data.substr(32), written);
        EXPECT_EQ(written, 0u);
    }
    EXPECT_TRUE(window_.Take().empty());  // ready statuses are not shown either
    SetKey("Button Event", "ContinueGo", "1");
    plat::test::AdvanceTestClock(600);
    EXPECT_EQ(Feed(data, data.size(), 10, 32), data.size());
    EXPECT_EQ(fake_.Sent(portName_).substr(fake_.Sent(portName_).size() - 4), "BACK");
}

TEST_F(WriteCore, TheQueryJobSendsNothingOnceDone) {
    Start(PortKind::Usb);
    langmon::Job().queryMode = true;
    langmon::Job().streaming = false;
    fake_.DefaultReply("");  // empty polls
    const std::string data = "QUERY";
    DWORD written = 0;
    EXPECT_EQ(Write(data, written), 1);  // the gate opens on nothing only after a code; hold stays
    langmon::Job().startGate = false;
    EXPECT_EQ(PollUntilQueryDone(data, written), 5);
    EXPECT_EQ(Write(data, written), 1);
    EXPECT_EQ(written, data.size());
    EXPECT_EQ(fake_.Sent(portName_).find("QUERY"), std::string::npos);

    // QueryJob read as 0 ends it at once.
    Start(PortKind::Usb);
    langmon::Job().queryMode = true;
    langmon::Job().startGate = false;
    SetKey("Job Information", "QueryJob", "0");
    EXPECT_EQ(Write(data, written), 1);
    EXPECT_EQ(written, data.size());
}

TEST_F(WriteCore, ThePassThroughPortPassesTheWholeBuffer) {
    Start(PortKind::PassThrough, u"FILE:");
    const std::string data = Slot(Packet({0x0B, 0x04, 0x32})) + "MORE";
    DWORD written = 0;
    EXPECT_EQ(Write(data, written), 1);
    EXPECT_EQ(written, data.size());
    EXPECT_EQ(fake_.Sent(portName_), data);
}

TEST_F(WriteCore, TheEndCoreSendsTheCancelSequenceOfTheJobsStyle) {
    const std::string marker("\x1B\xFF\x2D\x31\x32\x33\x34\x35\x58", 9);
    const std::string notEnded("\x00\x00\x0B\x04\x16\xDB\x00\x00", 8);
    const std::string pjlEnd = "\x1B%-12345X@PJL\r\n@PJL EOJ\r\n\x1B%-12345X";
    struct Case {
        const char* what;
        PortKind kind;
        int flags;  // the job start's flags byte
        bool ended;
        std::string tail;
        const char* control;  // the control request made, or null
        const char* jobCancel;
    };
    const std::vector<Case> cases = {
        {"style 1 on USB", PortKind::Usb, 0x10, false, marker + Zeros(32) + notEnded + pjlEnd, nullptr, "1"},
        {"style 1 on LPT", PortKind::Lpt, 0x10, false, marker + Zeros(32) + notEnded + pjlEnd, nullptr, "1"},
        {"style 0 on USB: the vendor set command", PortKind::Usb, 0x00, false, notEnded + pjlEnd, "2228280", "1"},
        {"style 0 on LPT: the device id, asked twice", PortKind::Lpt, 0x00, false, notEnded + pjlEnd, "1441804",
         "1"},
        {"a job that ended gets none", PortKind::Usb, 0x10, true, "", nullptr, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.kind, c.kind == PortKind::Usb ? u"USB001" : u"LPT1");
        if (c.kind == PortKind::Lpt) fake_.Fail("GetPrinterDataFromPort", ERROR_GEN_FAILURE);
        std::string data = Slot(Packet({0x0B, 0x06, 0x11, 0x00, c.flags}));
        if (c.ended) data += Slot(Packet({0x0B, 0x04, 0x17}));
        data += "PAGE";
        EXPECT_EQ(Feed(data, data.size(), 10), data.size());
        const std::size_t before = fake_.Sent(portName_).size();
        fake_.ClearCalls();
        const DWORD start = GetTickCount();
        langmon::EndCore(&port_);
        fake_.Fail("GetPrinterDataFromPort", 0);
        EXPECT_TRUE(fake_.Sent(portName_).substr(before) == c.tail);
        const auto calls = fake_.Calls();
        const auto controls = std::count_if(calls.begin(), calls.end(), [](const std::string& s) {
            return s.rfind("GetPrinterDataFromPort", 0) == 0;
        });
        if (c.control == nullptr) {
            EXPECT_EQ(controls, 0);
        } else {
            EXPECT_TRUE(fake_.Called(std::string("GetPrinterDataFromPort ") + portName_ + " " + c.control));
            EXPECT_EQ(controls, c.kind == PortKind::Lpt ? 2 : 1);
            if (c.kind == PortKind::Lpt) {
                EXPECT_GE(GetTickCount() - start, 500u);
            } else {
                EXPECT_EQ(fake_.ControlInputs().back(), std::string("\x01\x00\x00", 3));
            }
        }
        EXPECT_EQ(Key("Job Information", "JobCancel"), c.jobCancel);
        EXPECT_FALSE(langmon::Job().jobStarted);
    }
    // A job whose port failed sends nothing and is not counted as cancelled.
    Start(PortKind::Usb);
    std::string data = Slot(Packet({0x0B, 0x06, 0x11, 0x00, 0x10})) + "PAGE";
    EXPECT_EQ(Feed(data, data.size(), 10), data.size());
    langmon::Job().currentState = 126;
    const std::size_t before = fake_.Sent(portName_).size();
    langmon::EndCore(&port_);
    EXPECT_EQ(fake_.Sent(portName_).size(), before);
    EXPECT_EQ(Key("Job Information", "JobCancel"), "0");
}

}  // namespace
