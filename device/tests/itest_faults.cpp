// Every injectable fault, seen from the host side through the platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "host.h"
#include "mfpsim/device.h"
#include "temp_root.h"
#include "win/root.h"
#include "win/usbscan.h"

namespace {

using mfpsim::Exchange;
using mfpsimtest::Bytes;
using mfpsimtest::Host;

// Data types that the fixture registers its own handlers for. The fault texts in the cases repeat
// two of these values as type=0xF1 and type=0xF2, so they must change together.
constexpr std::uint8_t kTestIn = 0xF1;
constexpr std::uint8_t kOtherIn = 0xF3;
constexpr std::uint8_t kTestOut = 0xF2;

// Lives in the device's state as a Part: the write handler fills it in, and Written copies it out
// for the checks.
struct Seen {
    Bytes out;
    int runs = 0;
};

// An optional, so that an exchange that failed and returned nothing compares unequal to a good
// status.
const std::optional<std::uint8_t> kGood{0};

// Starts a device in its own root for each test and gives it handlers with predictable data. The
// members are public because the case functions reach them through a Faults reference.
class Faults : public ::testing::Test {
public:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(device_.Start(root_.path(), &error)) << error;
        device_.Configure([](mfpsim::Handlers& h) {
            auto sixteen = [](Exchange& x) {
                Bytes b(16);
                // The bytes count up from 0xA0 to 0xAF, so a short read shows which part of the
                // data arrived.
                for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(0xA0 + i);
                x.Send(b);
            };
            h.OnRead(kTestIn, sixteen);
            h.OnRead(kOtherIn, sixteen);
            h.OnWrite(kTestOut, [](Exchange& x) {
                auto& s = x.State().Part<Seen>();
                // assign replaces the data of the previous run, while the run count keeps growing
                // for as long as the state lives.
                s.out.assign(x.DataOut().begin(), x.DataOut().end());
                ++s.runs;
            });
        });
    }

    void Arm(const std::string& text) {
        std::string error;
        auto fault = mfpsim::Fault::Parse(text, &error);
        // A fatal assertion returns only from Arm, so after a bad fault text the calling test goes
        // on with nothing armed.
        ASSERT_TRUE(fault) << text << ": " << error;
        device_.Inject(*fault);
    }

    Seen Written() {
        Seen s;
        // The copy is made inside the callback, so the checks compare a snapshot rather than live
        // state.
        device_.WithState([&](mfpsim::DeviceState& st) { s = st.Part<Seen>(); });
        return s;
    }

    std::size_t FaultEntries() {
        std::size_t n = 0;
        for (const auto& e : device_.Log()) n += e.kind == mfpsim::LogKind::Fault;
        return n;
    }

    // Declared before the device, so it is destroyed after it and the root outlasts the device
    // that serves it.
    mfptest::TempRoot root_;
    mfpsim::Device device_;
    int runsBefore = 0;  // handler runs before the current case
};

// Runs each case on a connection of its own with one fault armed, then checks that exactly one
// fault was logged and that ordinary exchanges work again.
TEST_F(Faults, EachFaultHitsItsTransferOnceAndIsLogged) {
    struct Case {
        const char* fault;
        std::function<void(Host&, Faults&)> check;
    };
    const Bytes readIn = mfpsimtest::ReadBlock(kTestIn, 16);
    const Bytes writeOut = mfpsimtest::WriteBlock(kTestOut, 16);
    const Bytes sixteen(16, 0x55);
    const Case cases[] = {
        {"fail op=0x00 stage=block",
         [&](Host& h, Faults&) {
             auto w = h.Write(mfpsimtest::kTestUnitReady);
             EXPECT_FALSE(w.ok);
             EXPECT_EQ(w.error, static_cast<DWORD>(ERROR_GEN_FAILURE));
             EXPECT_FALSE(h.Read(1).ok);  // the command was not taken
         }},
        {"short op=0x00 stage=block bytes=4",
         [&](Host& h, Faults&) {
             auto w = h.Write(mfpsimtest::kTestUnitReady);
             EXPECT_TRUE(w.ok);
             // The write itself succeeds with 4 of the 10 bytes, but no command starts from a
             // partial block, so there is no status to read.
             EXPECT_EQ(w.count, 4u);
             EXPECT_FALSE(h.Read(1).ok);
         }},
        {"fail op=0x28 type=0xF1",
         [&](Host& h, Faults&) {
             // Another data type of the same opcode is not counted.
             EXPECT_EQ(h.CommandIn(mfpsimtest::ReadBlock(kOtherIn, 16), 16).status, kGood);
             // With no stage named, the fault leaves the block alone and waits for the data
             // transfer.
             ASSERT_TRUE(h.Write(readIn).ok);
             auto r = h.Read(16);
             EXPECT_FALSE(r.ok);
             EXPECT_EQ(r.error, static_cast<DWORD>(ERROR_GEN_FAILURE));
         }},
        {"short op=0x28 type=0xF1 bytes=5",
         [&](Host& h, Faults&) {
             auto r = h.CommandIn(readIn, 16);
             // CommandIn's second read asks for the missing 11 bytes and gets none, which ends the
             // data without an error and leaves a good status.
             EXPECT_EQ(r.data, (Bytes{0xA0, 0xA1, 0xA2, 0xA3, 0xA4}));
             EXPECT_EQ(r.status, kGood);
         }},
        {"fail op=0x2A type=0xF2",
         [&](Host& h, Faults& f) {
             ASSERT_TRUE(h.Write(writeOut).ok);
             EXPECT_FALSE(h.Write(sixteen).ok);
             // Compared with the count from before this case, since the record outlives the cases.
             // The handler must not run on data that never arrived.
             EXPECT_EQ(f.Written().runs, f.runsBefore);
         }},
        {"short op=0x2A type=0xF2 bytes=6",
         [&](Host& h, Faults& f) {
             ASSERT_TRUE(h.Write(writeOut).ok);
             EXPECT_EQ(h.Write(sixteen).count, 6u);
             // The device took 6 bytes and still waits for 10. A different fill value shows where
             // the second write joins the first: six bytes of 0x55, then ten of 0x66.
             EXPECT_EQ(h.Write(Bytes(10, 0x66)).count, 10u);
             EXPECT_EQ(h.Read(1).data, Bytes{0});
             Bytes expect(16, 0x66);
             std::fill_n(expect.begin(), 6, 0x55);
             EXPECT_EQ(f.Written().out, expect);
         }},
        {"fail op=0x00",
         [&](Host& h, Faults&) {
             // This command has no data phase, so the fault lands on the status read.
             ASSERT_TRUE(h.Write(mfpsimtest::kTestUnitReady).ok);
             EXPECT_FALSE(h.Read(1).ok);
         }},
        {"short op=0x00",
         [&](Host& h, Faults&) {
             ASSERT_TRUE(h.Write(mfpsimtest::kTestUnitReady).ok);
             auto s = h.Read(1);
             EXPECT_TRUE(s.ok);
             // A short status is a successful read of zero bytes, unlike the failed read in the
             // case before.
             EXPECT_EQ(s.count, 0u);
         }},
        {"check op=0x00 sense=2,0x3A,0x01",
         [&](Host& h, Faults&) {
             EXPECT_EQ(h.Command(mfpsimtest::kTestUnitReady), std::optional<std::uint8_t>(2));
             Bytes sense = h.RequestSense();
             ASSERT_EQ(sense.size(), 22u);
             // The three sense values of the fault text come back in bytes 2, 12 and 13 of the
             // sense data.
             EXPECT_EQ(sense[2], 2);
             EXPECT_EQ(sense[12], 0x3A);
             EXPECT_EQ(sense[13], 0x01);
         }},
        {"check op=0x2A type=0xF2 sense=5,0x26,0",
         [&](Host& h, Faults& f) {
             // The data still goes; the handler does not run.
             EXPECT_EQ(h.CommandOut(writeOut, sixteen), std::optional<std::uint8_t>(2));
             EXPECT_EQ(f.Written().runs, f.runsBefore);
             EXPECT_EQ(h.RequestSense().at(12), 0x26);
         }},
        {"check op=0x28 type=0xF1 sense=6,0x29,0",
         [&](Host& h, Faults&) {
             auto r = h.CommandIn(readIn, 16);
             // The first data read delivers nothing, so CommandIn goes straight on to the status
             // byte.
             EXPECT_TRUE(r.data.empty());
             EXPECT_EQ(r.status, std::optional<std::uint8_t>(2));
         }},
        {"status op=0x00 value=0x08",
         [&](Host& h, Faults&) {
             EXPECT_EQ(h.Command(mfpsimtest::kTestUnitReady), std::optional<std::uint8_t>(8));
         }},
        {"status op=0x28 type=0xF1 value=0x08",
         [&](Host& h, Faults&) {
             // The data still comes; only the status byte differs.
             auto r = h.CommandIn(readIn, 16);
             EXPECT_EQ(r.data.size(), 16u);
             EXPECT_EQ(r.status, std::optional<std::uint8_t>(8));
         }},
        {"delay op=0x00 ms=50",
         [&](Host& h, Faults&) { EXPECT_EQ(h.Command(mfpsimtest::kTestUnitReady), kGood); }},
        {"fail control=0x80002018",
         [&](Host& h, Faults&) {
             // The fault matches by control code, so the number in its text must equal this
             // constant.
             auto c = h.Control(IOCTL_GET_DEVICE_DESCRIPTOR, {}, 8);
             EXPECT_FALSE(c.ok);
             EXPECT_EQ(c.error, static_cast<DWORD>(ERROR_GEN_FAILURE));
         }},
        {"short control=0x80002018 bytes=4",
         [&](Host& h, Faults&) { EXPECT_EQ(h.Control(IOCTL_GET_DEVICE_DESCRIPTOR, {}, 8).count, 4u); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // A fault left over from a failed case would otherwise fire in this one.
        device_.ClearFaults();
        // The log and the handler's record span all cases, so each case measures from its own
        // starting values.
        std::size_t faultsBefore = FaultEntries();
        runsBefore = Written().runs;
        Arm(c.fault);
        {
            // The inner scope closes this connection before the next one opens. Some cases leave a
            // command half done, and that protocol state belongs to the connection.
            Host host;
            ASSERT_TRUE(host.Open());
            c.check(host, *this);
        }
        EXPECT_EQ(FaultEntries(), faultsBefore + 1);
        // Spent: the same exchange is good again.
        Host again;
        // Between them, these four exchanges use every command that the cases aim at, so a fault
        // still armed would show up here.
        EXPECT_EQ(again.Command(mfpsimtest::kTestUnitReady), kGood);
        EXPECT_EQ(again.CommandIn(readIn, 16).data.size(), 16u);
        EXPECT_EQ(again.CommandOut(writeOut, sixteen), kGood);
        EXPECT_EQ(again.Control(IOCTL_GET_DEVICE_DESCRIPTOR, {}, 8).count, 8u);
    }
}

// nth picks the first matching occurrence to fail and times how many fail from there. With nth=2
// times=2, runs 2 and 3 fail; times=0 sets no limit, so with nth=3 both run 3 and run 4 fail.
TEST_F(Faults, NthAndTimesChooseWhichOccurrencesFail) {
    struct Case {
        const char* fault;
        std::vector<bool> goodRuns;
    };
    const Case cases[] = {
        {"status op=0x00 value=8 nth=2", {true, false, true, true}},
        {"status op=0x00 value=8 nth=2 times=2", {true, false, false, true}},
        {"status op=0x00 value=8 nth=3 times=0", {true, true, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        device_.ClearFaults();
        Arm(c.fault);
        Host host;
        std::vector<bool> runs;
        for (std::size_t i = 0; i < c.goodRuns.size(); ++i)
            runs.push_back(host.Command(mfpsimtest::kTestUnitReady) == kGood);
        EXPECT_EQ(runs, c.goodRuns);
    }
}

TEST_F(Faults, ALateAnswerFailsTheCallWhenItPassesTheTimeOut) {
    // The limit is far below the 1000 ms delay, so the outcome does not hinge on exact timing.
    ASSERT_TRUE(plat::SetRootSetting("device.timeout_ms", "100"));
    Arm("delay op=0x00 ms=1000");
    Host host;
    // The delay belongs to the status stage, so the block still goes through in time.
    ASSERT_TRUE(host.Write(mfpsimtest::kTestUnitReady).ok);
    auto s = host.Read(1);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.error, static_cast<DWORD>(ERROR_SEM_TIMEOUT));
}

TEST_F(Faults, AVanishedDeviceTakesEveryEndpointUntilItAppears) {
    Arm("vanish op=0x00");
    {
        Host host;
        // Unlike a plain fail fault on this opcode, vanish already strikes at the block write.
        auto w = host.Write(mfpsimtest::kTestUnitReady);
        EXPECT_FALSE(w.ok);
        EXPECT_EQ(w.error, static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
    }
    EXPECT_FALSE(device_.Present());
    // The fault was hit on usbscan0, yet the other endpoints must be gone as well, and opening
    // them fails as for a missing file.
    for (const char* name : {"usbscan0", "hid0", "usbprint0"}) {
        Host gone(name);
        EXPECT_FALSE(gone.Open()) << name;
        EXPECT_EQ(gone.OpenError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << name;
    }
    std::string out;
    ASSERT_TRUE(device_.Control("appear", out)) << out;
    EXPECT_EQ(Host().Command(mfpsimtest::kTestUnitReady), kGood);

    // Told to vanish between commands, open handles fail from then on.
    Host open;
    // A good command first proves that this handle worked, so the later failure comes from the
    // vanishing.
    EXPECT_EQ(open.Command(mfpsimtest::kTestUnitReady), kGood);
    ASSERT_TRUE(device_.Control("vanish", out)) << out;
    EXPECT_FALSE(open.Write(mfpsimtest::kTestUnitReady).ok);
    EXPECT_TRUE(device_.Appear());
}

}  // namespace
