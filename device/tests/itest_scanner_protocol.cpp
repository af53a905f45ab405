// The simulated device's scanner interface, driven from the host side
// through the platform's device endpoint: the protocol machine, the
// built-in commands, the log and state across opens.
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "host.h"
#include "mfpsim/device.h"
#include "temp_root.h"
#include "win/hid.h"
#include "win/root.h"
#include "win/usbscan.h"

namespace {

using mfpsim::DataPhase;
using mfpsim::Exchange;
using mfpsim::LogKind;
using mfpsimtest::Bytes;
using mfpsimtest::Host;

// Data types no handler file claims, for handlers of the tests' own.
constexpr std::uint8_t kTestIn = 0xF1;
constexpr std::uint8_t kTestOut = 0xF2;

struct Captured {
    Bytes lastOut;
    std::uint16_t lastQualifier = 0;
    std::uint32_t lastLength = 0;
    int runs = 0;
};

class ScannerProtocol : public ::testing::Test {
protected:
    void SetUp() override { Start({}); }

    void Start(mfpsim::Options options) {
        device_.reset();
        device_ = std::make_unique<mfpsim::Device>(std::move(options));
        std::string error;
        ASSERT_TRUE(device_->Start(root_.path(), &error)) << error;
    }

    // READ kTestIn sends `send` bytes (0, 1, 2...); WRITE kTestOut keeps what came.
    void InstallTestHandlers(std::size_t send) {
        device_->Configure([send](mfpsim::Handlers& h) {
            h.OnRead(kTestIn, [send](Exchange& x) {
                Bytes b(send);
                for (std::size_t i = 0; i < send; ++i) b[i] = static_cast<std::uint8_t>(i);
                x.Send(b);
            });
            h.OnWrite(kTestOut, [](Exchange& x) {
                auto& c = x.State().Part<Captured>();
                c.lastOut.assign(x.DataOut().begin(), x.DataOut().end());
                c.lastQualifier = x.Block().Qualifier();
                c.lastLength = x.Block().TransferLength();
                ++c.runs;
            });
        });
    }

    Captured Capture() {
        Captured c;
        device_->WithState([&](mfpsim::DeviceState& s) { c = s.Part<Captured>(); });
        return c;
    }

    std::vector<mfpsim::LogEntry> Entries(LogKind kind) {
        std::vector<mfpsim::LogEntry> out;
        for (auto& e : device_->Log())
            if (e.kind == kind) out.push_back(e);
        return out;
    }

    mfptest::TempRoot root_;
    std::unique_ptr<mfpsim::Device> device_;
};

TEST_F(ScannerProtocol, TestUnitReadyRoundTripIsLogged) {
    {
        Host host;
        ASSERT_TRUE(host.Open());
        EXPECT_EQ(host.Command(mfpsimtest::kTestUnitReady), std::optional<std::uint8_t>(0));
    }
    // A handle the host has closed is closed in the log too.
    std::vector<LogKind> kinds;
    for (const auto& e : device_->Log()) {
        EXPECT_EQ(e.endpoint, "usbscan0");
        kinds.push_back(e.kind);
    }
    EXPECT_EQ(kinds, (std::vector<LogKind>{LogKind::Open, LogKind::Command, LogKind::Status, LogKind::Close}));
    auto command = Entries(LogKind::Command).at(0);
    EXPECT_EQ(command.data, mfpsimtest::kTestUnitReady);
    EXPECT_EQ(mfpsim::FormatLogEntry(command).substr(2), "usbscan0#1 command 10: 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(Entries(LogKind::Status).at(0).value, 0u);
}

// The device's threads see a connect or a close a moment after the host made
// it; reading or clearing the log must not race them.
TEST_F(ScannerProtocol, OpensAndClosesAreLoggedInOrderBeforeTheLogIsReadOrCleared) {
    constexpr int kRounds = 30;
    for (int i = 0; i < kRounds; ++i) {
        Host host;
        ASSERT_TRUE(host.Open());
        if (i % 2 == 1) {
            EXPECT_EQ(host.Command(mfpsimtest::kTestUnitReady), std::optional<std::uint8_t>(0));
        }
    }
    // Each connection closed before the next opened, none of them left out.
    std::vector<std::pair<LogKind, std::uint64_t>> opensAndCloses, expected;
    for (const auto& e : device_->Log())
        if (e.kind == LogKind::Open || e.kind == LogKind::Close) opensAndCloses.emplace_back(e.kind, e.connection);
    for (std::uint64_t c = 1; c <= kRounds; ++c) {
        expected.emplace_back(LogKind::Open, c);
        expected.emplace_back(LogKind::Close, c);
    }
    EXPECT_EQ(opensAndCloses, expected);

    // A handle closed before the clear leaves nothing behind it.
    for (int i = 0; i < kRounds; ++i) {
        { Host host; }
        device_->ClearLog();
        for (const auto& e : device_->Log()) {
            ADD_FAILURE() << mfpsim::FormatLogEntry(e);
        }
    }
}

TEST_F(ScannerProtocol, IdentityQueriesAnswerTheConfiguredIds) {
    mfpsim::Options options;
    options.identity.vendorId = 0x1F3C;
    options.identity.productId = 0x2A57;
    options.identity.release = 0x0203;
    Start(options);
    Host scanner;
    auto d = scanner.Control(IOCTL_GET_DEVICE_DESCRIPTOR, {}, sizeof(DEVICE_DESCRIPTOR));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.data, (Bytes{0x3C, 0x1F, 0x57, 0x2A, 0x03, 0x02, 0x00, 0x00}));
    // Too small a buffer fails rather than cutting the descriptor.
    EXPECT_FALSE(scanner.Control(IOCTL_GET_DEVICE_DESCRIPTOR, {}, 4).ok);
    // The scanner interface knows no HID query.
    EXPECT_FALSE(scanner.Control(IOCTL_HID_GET_COLLECTION_INFORMATION, {}, 12).ok);

    Host hid("hid0");
    auto info = hid.Control(IOCTL_HID_GET_COLLECTION_INFORMATION, {}, sizeof(HID_COLLECTION_INFORMATION));
    ASSERT_TRUE(info.ok);
    ASSERT_EQ(info.data.size(), 12u);
    EXPECT_EQ(Bytes(info.data.begin() + 6, info.data.end()), (Bytes{0x3C, 0x1F, 0x57, 0x2A, 0x03, 0x02}));

    // A changed identity shows at once.
    std::string out;
    ASSERT_TRUE(device_->Control("set pid 0x6B16", out)) << out;
    EXPECT_EQ(scanner.Control(IOCTL_GET_DEVICE_DESCRIPTOR, {}, 8).data[2], 0x16);
}

TEST_F(ScannerProtocol, CommandsWithoutHandlerEndWithIllegalRequest) {
    struct Case {
        const char* what;
        Bytes block;
        DataPhase phase;
    };
    const Case cases[] = {
        {"opcode", {0xE7, 0, 0, 0, 0, 0, 0, 0, 0, 0}, DataPhase::None},
        {"READ data type", mfpsimtest::ReadBlock(0xEE, 32), DataPhase::In},
        {"WRITE data type", mfpsimtest::WriteBlock(0xEF, 6), DataPhase::Out},
    };
    for (const auto& c : cases) {
        Host host;
        std::optional<std::uint8_t> status;
        if (c.phase == DataPhase::In) {
            auto r = host.CommandIn(c.block, 32);
            EXPECT_TRUE(r.data.empty()) << c.what;  // the data phase ends at once
            status = r.status;
        } else if (c.phase == DataPhase::Out) {
            status = host.CommandOut(c.block, Bytes(6, 0xAA));  // still takes its data
        } else {
            status = host.Command(c.block);
        }
        EXPECT_EQ(status, std::optional<std::uint8_t>(2)) << c.what;
        Bytes sense = host.RequestSense();
        ASSERT_EQ(sense.size(), 22u) << c.what;
        EXPECT_EQ(sense[0], 0x70) << c.what;
        EXPECT_EQ(sense[2], 0x05) << c.what;
        EXPECT_EQ(sense[7], 14) << c.what;
        EXPECT_EQ(sense[12], 0x20) << c.what;
        EXPECT_EQ(sense[13], 0x00) << c.what;
        // Reading the sense clears it.
        EXPECT_EQ(host.RequestSense().at(2), 0x00) << c.what;
    }
    // So does the next command.
    Host host;
    EXPECT_EQ(host.Command({0xE7, 0, 0, 0, 0, 0, 0, 0, 0, 0}), std::optional<std::uint8_t>(2));
    EXPECT_EQ(host.Command(mfpsimtest::kTestUnitReady), std::optional<std::uint8_t>(0));
    EXPECT_EQ(host.RequestSense().at(2), 0x00);
    // REQUEST SENSE gives no more than the host allocates.
    EXPECT_EQ(host.Command({0xE7, 0, 0, 0, 0, 0, 0, 0, 0, 0}), std::optional<std::uint8_t>(2));
    auto r = host.CommandIn({0x03, 0, 0, 0, 8, 0, 0, 0, 0, 0}, 8);
    EXPECT_EQ(r.data.size(), 8u);
    EXPECT_EQ(r.status, std::optional<std::uint8_t>(0));
}

TEST_F(ScannerProtocol, DataInComesOverSeveralReadsAndAShortPhaseEndsWithAnEmptyRead) {
    struct Case {
        std::size_t handlerSends;
        std::uint32_t commandAsks;
        DWORD readSize;
        std::size_t expectDelivered;
    };
    const Case cases[] = {
        {100, 100, 30, 100},  // 30, 30, 30, 10
        {40, 96, 96, 40},     // 40, then an empty read
        {200, 96, 96, 96},    // never more than the command asks
        {0, 16, 16, 0},       // nothing: an empty read at once
    };
    for (const auto& c : cases) {
        InstallTestHandlers(c.handlerSends);
        Host host;
        ASSERT_TRUE(host.Write(mfpsimtest::ReadBlock(kTestIn, c.commandAsks)).ok);
        Bytes got;
        std::vector<DWORD> pieces;
        for (int i = 0; i < 20; ++i) {
            auto t = host.Read(c.readSize);
            ASSERT_TRUE(t.ok);
            pieces.push_back(t.count);
            got.insert(got.end(), t.data.begin(), t.data.end());
            if (t.count == 0 || got.size() == c.commandAsks) break;
        }
        EXPECT_EQ(got.size(), c.expectDelivered) << c.handlerSends << " sent, " << c.commandAsks << " asked";
        for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], static_cast<std::uint8_t>(i));
        auto status = host.Read(1);
        ASSERT_TRUE(status.ok);
        EXPECT_EQ(status.data, Bytes{0}) << c.handlerSends << " sent, " << c.commandAsks << " asked";
    }
}

TEST_F(ScannerProtocol, ImageReadTakesItsLengthFromFourBytesAndGoesInPieces) {
    std::uint32_t seenLength = 0;
    device_->Configure([&](mfpsim::Handlers& h) {
        h.OnRead(0x00, [&](Exchange& x) {
            seenLength = x.Block().TransferLength();
            Bytes b(seenLength);
            for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7);
            x.Send(b);
        });
    });
    Host host;
    Bytes block = mfpsimtest::ImageReadBlock(100000);
    EXPECT_EQ(Bytes(block.begin() + 6, block.end()), (Bytes{0x00, 0x01, 0x86, 0xA0}));
    ASSERT_TRUE(host.Write(block).ok);
    auto first = host.Read(61440);
    auto second = host.Read(38560);
    ASSERT_TRUE(first.ok && second.ok);
    EXPECT_EQ(first.count, 61440u);
    EXPECT_EQ(second.count, 38560u);
    EXPECT_EQ(second.data.back(), static_cast<std::uint8_t>(99999 * 7));
    EXPECT_EQ(host.Read(1).data, Bytes{0});
    EXPECT_EQ(seenLength, 100000u);
}

// Each piece of a data phase is logged with its whole length and at most
// the log's cap of its first bytes, both ways.
TEST_F(ScannerProtocol, LargePiecesAreLoggedByTheirLengthAndFirstBytes) {
    constexpr std::uint32_t kLength = 300000;
    auto pattern = [](std::size_t i) { return static_cast<std::uint8_t>(i * 7 + i / 251); };
    device_->Configure([&](mfpsim::Handlers& h) {
        h.OnRead(kTestIn, [&](Exchange& x) {
            Bytes b(x.Block().TransferLength());
            for (std::size_t i = 0; i < b.size(); ++i) b[i] = pattern(i);
            x.Send(std::move(b));
        });
        h.OnWrite(kTestOut, [](Exchange&) {});
    });
    Host host;
    ASSERT_TRUE(host.Write(mfpsimtest::ReadBlock(kTestIn, kLength)).ok);
    auto in = host.Read(kLength);
    ASSERT_TRUE(in.ok);
    ASSERT_EQ(in.count, kLength);
    EXPECT_EQ(host.Read(1).data, Bytes{0});
    Bytes out(kLength);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = pattern(i + 5);
    ASSERT_TRUE(host.Write(mfpsimtest::WriteBlock(kTestOut, kLength)).ok);
    ASSERT_TRUE(host.Write(out).ok);
    EXPECT_EQ(host.Read(1).data, Bytes{0});

    for (LogKind kind : {LogKind::DataIn, LogKind::DataOut}) {
        const Bytes& sent = kind == LogKind::DataIn ? in.data : out;
        std::size_t at = 0;
        for (const auto& e : Entries(kind)) {
            ASSERT_LE(e.data.size(), mfpsim::kLogDataCap);
            EXPECT_EQ(e.data.size(), std::min<std::size_t>(e.length, mfpsim::kLogDataCap));
            ASSERT_LE(at + e.length, sent.size());
            EXPECT_TRUE(std::equal(e.data.begin(), e.data.end(), sent.begin() + static_cast<std::ptrdiff_t>(at)))
                << "piece at " << at;
            at += e.length;
        }
        EXPECT_EQ(at, kLength);
        EXPECT_GT(Entries(kind).size(), 1u);
    }
}

TEST_F(ScannerProtocol, DataOutIsCollectedWholeBeforeTheHandlerRuns) {
    InstallTestHandlers(0);
    Host host;
    ASSERT_TRUE(host.Write(mfpsimtest::WriteBlock(kTestOut, 100, 0x0102)).ok);
    Bytes data(130);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
    auto first = host.Write(Bytes(data.begin(), data.begin() + 30));
    EXPECT_EQ(first.count, 30u);
    EXPECT_EQ(Capture().runs, 0);
    // More than is still due: only the rest is taken.
    auto second = host.Write(Bytes(data.begin() + 30, data.end()));
    EXPECT_TRUE(second.ok);
    EXPECT_EQ(second.count, 70u);
    EXPECT_EQ(host.Read(1).data, Bytes{0});
    Captured c = Capture();
    EXPECT_EQ(c.runs, 1);
    EXPECT_EQ(c.lastOut, Bytes(data.begin(), data.begin() + 100));
    EXPECT_EQ(c.lastQualifier, 0x0102);
    EXPECT_EQ(c.lastLength, 100u);
    // A ten-byte write inside a data phase is data, not a command.
    ASSERT_TRUE(host.Write(mfpsimtest::WriteBlock(kTestOut, 10)).ok);
    EXPECT_EQ(host.Write(mfpsimtest::kTestUnitReady).count, 10u);
    EXPECT_EQ(host.Read(1).data, Bytes{0});
    EXPECT_EQ(Capture().lastOut, mfpsimtest::kTestUnitReady);
}

TEST_F(ScannerProtocol, TransfersOutOfTurnFail) {
    InstallTestHandlers(50);
    Host host;
    // Nothing to read before a command, and no data without a command.
    EXPECT_FALSE(host.Read(1).ok);
    EXPECT_FALSE(host.Write(Bytes(7, 0)).ok);
    // Data for a command that takes none.
    ASSERT_TRUE(host.Write(mfpsimtest::kTestUnitReady).ok);
    EXPECT_FALSE(host.Write(Bytes(4, 0)).ok);
    EXPECT_EQ(host.Read(1).data, Bytes{0});
    // A read while the device waits for data.
    ASSERT_TRUE(host.Write(mfpsimtest::WriteBlock(kTestOut, 4)).ok);
    EXPECT_FALSE(host.Read(1).ok);
    EXPECT_EQ(host.Write({1, 2, 3, 4}).count, 4u);  // it still waits
    EXPECT_EQ(host.Read(1).data, Bytes{0});
    // A new command drops what the last one did not deliver.
    ASSERT_TRUE(host.Write(mfpsimtest::ReadBlock(kTestIn, 50)).ok);
    EXPECT_EQ(host.Read(10).count, 10u);
    EXPECT_EQ(host.Command(mfpsimtest::kTestUnitReady), std::optional<std::uint8_t>(0));
    EXPECT_FALSE(host.Read(1).ok);
}

TEST_F(ScannerProtocol, StateIsSharedByConnectionsAndOutlivesOpens) {
    InstallTestHandlers(0);
    {
        Host writer;
        EXPECT_EQ(writer.CommandOut(mfpsimtest::WriteBlock(kTestOut, 3), {7, 8, 9}), std::optional<std::uint8_t>(0));
        // A check condition on one handle is the device's sense, read on another.
        EXPECT_EQ(writer.Command({0xE7, 0, 0, 0, 0, 0, 0, 0, 0, 0}), std::optional<std::uint8_t>(2));
    }
    Host reader;
    EXPECT_EQ(reader.RequestSense().at(12), 0x20);
    EXPECT_EQ(Capture().lastOut, (Bytes{7, 8, 9}));

    // Many handles at once, each with its own place in the protocol.
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            Host host;
            for (int i = 0; i < 25; ++i) {
                if (host.Command(mfpsimtest::kTestUnitReady) == std::optional<std::uint8_t>(0)) ++good;
                auto r = host.CommandOut(mfpsimtest::WriteBlock(kTestOut, 2), {1, 2});
                if (r == std::optional<std::uint8_t>(0)) ++good;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(good, 4 * 25 * 2);
    EXPECT_EQ(Capture().runs, 1 + 100);
}

TEST_F(ScannerProtocol, HidReadsWaitForAQueuedReport) {
    Host hid("hid0");
    ASSERT_TRUE(hid.Open());
    std::atomic<bool> done{false};
    mfpsimtest::Transfer got;
    std::thread reader([&] {
        got = hid.Read(3);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done);
    std::string out;
    ASSERT_TRUE(device_->Control("hid-report 00 02 17", out)) << out;
    reader.join();
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.data, (Bytes{0x00, 0x02, 0x17}));

    // A report queued before the read is there at once; two go one by one.
    device_->QueueHidReport({0x00, 0x00, 0x23});
    device_->QueueHidReport({0x00, 0x04, 0x00});
    EXPECT_EQ(hid.Read(3).data, (Bytes{0x00, 0x00, 0x23}));
    EXPECT_EQ(hid.Read(3).data, (Bytes{0x00, 0x04, 0x00}));

    // A device that goes away ends a waiting read.
    std::thread waiting([&] { got = hid.Read(3); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    device_->Vanish();
    waiting.join();
    EXPECT_FALSE(got.ok);
}

// Sets the processors of every thread of this process.
void RunOn(const cpu_set_t& set) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ::sched_setaffinity(static_cast<pid_t>(std::stol(task.path().filename().string())), sizeof set, &set);
}

TEST_F(ScannerProtocol, AWriteTheDeviceKeptIsAnsweredThoughItVanishesRightAfter) {
    // The vanish is asked for while the device handles the write: it waits
    // for the device's lock and takes the device away as soon as the write
    // has been handled. The host must hear of every byte the device kept,
    // else it offers them again (twice in the job).
    std::thread vanishing;
    std::atomic<int> kept{0};
    device_->Configure([&](mfpsim::Handlers& h) {
        h.OnEndpointWrite(mfpsim::EndpointKind::UsbPrint, [&](mfpsim::EndpointRequest&, std::span<const std::uint8_t> d) {
            kept += static_cast<int>(d.size());
            vanishing = std::thread([&] { device_->Vanish(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return mfpsim::Reply::Accepted(static_cast<std::uint32_t>(d.size()));
        });
    });
    // On one processor a thread woken by a lock's release is likely to run
    // before the one that released it goes on.
    cpu_set_t all, one;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    CPU_ZERO(&one);
    CPU_SET(::sched_getcpu() < 0 ? 0 : ::sched_getcpu(), &one);
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Host port("usbprint0");
        ASSERT_TRUE(port.Open());
        RunOn(one);
        const int before = kept;
        const auto w = port.Write({1, 2, 3, 4});
        vanishing.join();
        EXPECT_EQ(kept - before, 4);
        EXPECT_TRUE(w.ok);
        EXPECT_EQ(w.count, 4u);
        // Gone now: the handle fails; the device comes back for the next round.
        EXPECT_FALSE(port.Write({5}).ok);
        RunOn(all);
        std::string error;
        ASSERT_TRUE(device_->Appear(&error)) << error;
    }
}

TEST_F(ScannerProtocol, PrinterEndpointsGoToTheirHandlers) {
    Bytes written;
    device_->Configure([&](mfpsim::Handlers& h) {
        h.OnEndpointWrite(mfpsim::EndpointKind::UsbPrint, [&](mfpsim::EndpointRequest&, std::span<const std::uint8_t> d) {
            written.assign(d.begin(), d.end());
            return mfpsim::Reply::Accepted(static_cast<std::uint32_t>(d.size() - 1));
        });
        h.OnControl(mfpsim::EndpointKind::UsbPrint, 0x0022003Cu,
                    [](mfpsim::EndpointRequest&, std::span<const std::uint8_t> in, std::uint32_t) {
                        return mfpsim::Reply::Data({0x7F, 0x74, in[0], 0x00});
                    });
    });
    Host port("usbprint0");
    auto w = port.Write({1, 2, 3, 4});
    EXPECT_TRUE(w.ok);
    EXPECT_EQ(w.count, 3u);
    EXPECT_EQ(written, (Bytes{1, 2, 3, 4}));
    auto status = port.Control(0x0022003Cu, {0x80, 0, 0}, 64);
    ASSERT_TRUE(status.ok);
    EXPECT_EQ(status.data, (Bytes{0x7F, 0x74, 0x80, 0x00}));
    EXPECT_FALSE(port.Control(0x0022FFFCu, {1, 0, 0}, 0).ok);  // no handler
    auto control = Entries(LogKind::Control);
    ASSERT_EQ(control.size(), 2u);
    EXPECT_EQ(control[0].data, (Bytes{0x80, 0, 0}));
    EXPECT_EQ(control[0].reply, (Bytes{0x7F, 0x74, 0x80, 0x00}));
    EXPECT_FALSE(control[1].ok);
}

TEST_F(ScannerProtocol, ForeignDevicesAnswerOnlyTheirDescriptor) {
    mfpsim::Options options;
    options.usbscan = {2};
    options.foreign = {{0, 0x1111, 0x2222}, {1, 0x7A3E, 0x0001}};
    Start(options);
    Host foreign("usbscan0");
    auto d = foreign.Control(IOCTL_GET_DEVICE_DESCRIPTOR, {}, 8);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(Bytes(d.data.begin(), d.data.begin() + 4), (Bytes{0x11, 0x11, 0x22, 0x22}));
    EXPECT_FALSE(foreign.Write(mfpsimtest::kTestUnitReady).ok);
    Host ours("usbscan2");
    EXPECT_EQ(ours.Control(IOCTL_GET_DEVICE_DESCRIPTOR, {}, 8).data[2], 0x15);
    EXPECT_EQ(ours.Command(mfpsimtest::kTestUnitReady), std::optional<std::uint8_t>(0));
    EXPECT_FALSE(Host("usbscan3").Open());
}

TEST_F(ScannerProtocol, StartRefusesATakenRootOrAnEndpointNamedTwice) {
    mfpsim::Device second;
    std::string error;
    EXPECT_FALSE(second.Start(root_.path(), &error));
    EXPECT_NE(error.find("another device"), std::string::npos) << error;
    // The first device still serves.
    EXPECT_EQ(Host().Command(mfpsimtest::kTestUnitReady), std::optional<std::uint8_t>(0));

    mfpsim::Options twice;
    twice.foreign = {{0, 1, 2}};
    mfpsim::Device clash(twice);
    mfptest::TempRoot other;
    EXPECT_FALSE(clash.Start(other.path(), &error));
    EXPECT_NE(error.find("usbscan0"), std::string::npos) << error;
}

}  // namespace
