// The mfpsim program: "serve" in a root, "ctl" commands from the command
// line, options, and a clean end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "host.h"
#include "programs.h"
#include "temp_root.h"
#include "win/usbscan.h"

namespace {

using mfpsimtest::Bytes;
using mfpsimtest::Host;
using mfpsimtest::Server;

// Each call is a separate run of the program, so whatever carries over from one call to the next
// is held by the server.
mfpsimtest::RunResult Ctl(std::vector<std::string> words) {
    words.insert(words.begin(), "ctl");
    return mfpsimtest::Run("mfpsim", words);
}

TEST(MfpsimProgram, ServesTheRootAndTakesControlCommands) {
    mfptest::TempRoot root;
    Server server;
    ASSERT_TRUE(server.Ready()) << server.Errors();
    {
        // The log lines checked below name connection 1, so this has to be the first host opened
        // after the start.
        Host host;
        ASSERT_TRUE(host.Open());
        EXPECT_EQ(host.Command(mfpsimtest::kTestUnitReady), std::optional<std::uint8_t>(0));
    }
    auto log = Ctl({"log"});
    EXPECT_EQ(log.exitCode, 0) << log.err;
    EXPECT_NE(log.out.find("usbscan0#1 command 10: 00 00 00 00 00 00 00 00 00 00"), std::string::npos) << log.out;
    EXPECT_NE(log.out.find("usbscan0#1 status 0x00"), std::string::npos) << log.out;

    auto armed = Ctl({"inject", "check", "op=0x00", "sense=2,0x04,0x01"});
    EXPECT_EQ(armed.exitCode, 0) << armed.err;
    // Stays open across the control commands that follow, which shows that they affect a
    // connection already in use.
    Host host;
    EXPECT_EQ(host.Command(mfpsimtest::kTestUnitReady), std::optional<std::uint8_t>(2));
    Bytes sense = host.RequestSense();
    ASSERT_EQ(sense.size(), 22u);
    EXPECT_EQ(sense[2], 2);
    EXPECT_EQ(sense[12], 0x04);

    EXPECT_EQ(Ctl({"set", "vid", "0x1234"}).exitCode, 0);
    // The descriptor holds the vendor id low byte first, so 0x1234 starts with 0x34.
    EXPECT_EQ(host.Control(IOCTL_GET_DEVICE_DESCRIPTOR, {}, 8).data.at(0), 0x34);
    EXPECT_EQ(Ctl({"clear"}).exitCode, 0);
    EXPECT_EQ(Ctl({"log", "after", "0"}).out, "");

    // The first element spells out its type so that the braced lists after it can be deduced. Each
    // is a command the running server or its client refuses, with exit code 1 and a message.
    for (std::vector<std::string> bad : {std::vector<std::string>{"bogus"}, {"inject", "fail"}, {"set", "vid"},
                                         {"hid-report", "0"}, {"log", "after", "x"}}) {
        auto r = Ctl(bad);
        EXPECT_EQ(r.exitCode, 1) << bad[0];
        EXPECT_FALSE(r.err.empty()) << bad[0];
    }
    EXPECT_NE(Ctl({"help"}).out.find("inject KIND"), std::string::npos);

    EXPECT_EQ(Ctl({"quit"}).exitCode, 0);
    EXPECT_EQ(server.Wait(), 0);
}

// --log-entries keeps the newest entries; ctl log first says how many went.
TEST(MfpsimProgram, TheLogKeepsItsLastEntriesAndSaysHowManyItDropped) {
    mfptest::TempRoot root;
    Server server({"--log-entries", "3"});
    ASSERT_TRUE(server.Ready()) << server.Errors();
    {
        Host host;
        ASSERT_TRUE(host.Open());
        // Every command logs at least its block and its status, so four of them overflow a log of
        // three entries.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(host.Command(mfpsimtest::kTestUnitReady), std::optional<std::uint8_t>(0));
    }
    const auto log = Ctl({"log"});
    ASSERT_EQ(log.exitCode, 0) << log.err;
    // rfind with position 0 tests whether the output starts with this text.
    ASSERT_EQ(log.out.rfind("dropped ", 0), 0u) << log.out;
    // Three kept entries and the line about dropped ones make four.
    EXPECT_EQ(std::count(log.out.begin(), log.out.end(), '\n'), 4) << log.out;
    EXPECT_EQ(Ctl({"clear"}).exitCode, 0);
    // Clearing also resets the count of dropped entries, otherwise the line would show up again.
    EXPECT_EQ(Ctl({"log", "after", "0"}).out.rfind("dropped", 0), std::string::npos);
    EXPECT_EQ(Ctl({"quit"}).exitCode, 0);
    EXPECT_EQ(server.Wait(), 0);
    // A clean end removes the socket files of the endpoint and of the control channel.
    EXPECT_FALSE(std::filesystem::exists(root.path() / "dev" / "usbscan0"));
    EXPECT_FALSE(std::filesystem::exists(root.path() / "run" / "mfpsim.ctl"));
    // With no server to answer, the exit code is 3, distinct from 1 for a refused command.
    EXPECT_EQ(Ctl({"ping"}).exitCode, 3);
}

TEST(MfpsimProgram, OptionsChooseEndpointsIdsAndForeignDevices) {
    mfptest::TempRoot root;
    Server server({"--usbscan", "2", "--foreign", "0:0x1111:0x2222", "--hid", "none", "--pid", "0x6B16"});
    ASSERT_TRUE(server.Ready()) << server.Errors();
    // The foreign device sits at number 0 and the simulated one at 2. Ids are low byte first:
    // 0x6B16 from the options appears as 16 6B.
    EXPECT_EQ(Host("usbscan0").Control(IOCTL_GET_DEVICE_DESCRIPTOR, {}, 8).data,
              (Bytes{0x11, 0x11, 0x22, 0x22, 0x00, 0x01, 0, 0}));
    EXPECT_EQ(Host("usbscan2").Control(IOCTL_GET_DEVICE_DESCRIPTOR, {}, 8).data,
              (Bytes{0x3E, 0x7A, 0x16, 0x6B, 0x00, 0x01, 0, 0}));
    EXPECT_FALSE(Host("hid0").Open());
    EXPECT_TRUE(Host("usbprint0").Open());

    // A second device in the same root is refused; the first keeps serving.
    auto second = mfpsimtest::Run("mfpsim", {"serve"});
    // The arguments are valid but the start fails, so the code is 1 and not the 2 that bad
    // arguments give.
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.err.find("another device"), std::string::npos) << second.err;
    EXPECT_TRUE(Host("usbscan2").Open());

    // Ending the program from outside must clean up and report success just as the quit command
    // does.
    server.Terminate();
    EXPECT_EQ(server.Wait(), 0);
    EXPECT_FALSE(std::filesystem::exists(root.path() / "dev" / "usbscan2"));

    // Command lines refused before serving: a missing value, an id one past 16 bits, numbers out
    // of range or malformed, unknown words, and no arguments at all.
    for (std::vector<std::string> bad : {std::vector<std::string>{"serve", "--vid"}, {"serve", "--vid", "0x10000"},
                                         {"serve", "--usbscan", "127"}, {"serve", "--foreign", "1:2"},
                                         {"serve", "--colour", "red"}, {"serve", "--print-limit", "0"},
                                         {"serve", "--print-limit", "1M"}, {"serve", "--log-entries", "0"},
                                         {"dance"}, {}}) {
        // The label guards against the lists that have no second word.
        EXPECT_EQ(mfpsimtest::Run("mfpsim", bad).exitCode, 2) << (bad.size() > 1 ? bad[1] : "");
    }
}

}  // namespace
