// RT552CSM started by the user (without the launch token) in a root with the
// installed queue, the spooler service with the language monitor and the
// simulated printer behind USB001: while the queue is idle it prints its
// "Query Status" job, which the language monitor holds while it reads the
// device's status for the program; a real job ends the query and prints;
// once the device is gone ("Power Off or Cable problem.") no more queries
// are made. What the program showed is read from its trace (statmon.trace=1).
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "install_printer.h"
#include "programs.h"
#include "statmon_itest_helpers.h"
#include "temp_root.h"
#include "win/profile.h"
#include "win/spooler.h"
#include "win/testing/spooler.h"

namespace {

using namespace statmontest;

// The program's timer period; a program started by the user watches the
// printer of the last job (kWatched).
constexpr int kTimerMs = 3000;

// The documents of the queue's jobs, in order.
std::vector<std::string> QueuedDocuments() {
    std::string name = veltoinstall::kPrinterName;
    HANDLE printer = nullptr;
    std::vector<std::string> docs;
    if (!OpenPrinterA(name.data(), &printer, nullptr)) return {"<unopenable>"};
    alignas(8) BYTE buffer[16384];
    DWORD needed = 0, count = 0;
    if (EnumJobsA(printer, 0, 16, 1, buffer, sizeof buffer, &needed, &count)) {
        const auto* jobs = reinterpret_cast<const JOB_INFO_1A*>(buffer);
        for (DWORD i = 0; i < count; ++i) docs.emplace_back(jobs[i].pDocument ? jobs[i].pDocument : "");
    } else {
        docs.emplace_back("<unreadable>");
    }
    ClosePrinter(printer);
    return docs;
}

class StatmonQuery : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(root_.path() / "platform.conf", std::ios::app) << "statmon.trace=1\n";
        ASSERT_EQ(veltoinstall::InstallPrinter(mfptest::BinDir()), "");
        WritePrivateProfileStringA("Printer Information", "PrinterName", kWatched, kFile);
        device_ = std::make_unique<mfpsimtest::Server>();
        ASSERT_TRUE(device_->Ready()) << device_->Errors();
    }
    void TearDown() override {
        if (pid_ > 0 && mfptest::WaitPid(pid_, 0) == -2) {
            ::kill(pid_, SIGTERM);
            if (mfptest::WaitPid(pid_, 10000) == -2) ::kill(pid_, SIGKILL);
        }
        // A query job still held ends once QueryJob reads 0.
        WritePrivateProfileStringA("Job Information", "QueryJob", "0", kFile);
        plat::test::WaitForIdleSpooler(30000);
    }
    // The installed program, started without the token.
    void StartInteractive() {
        pid_ = mfptest::Spawn((root_.c() / "windows" / "system32" / "RT552CSM").string(), {});
        ASSERT_GT(pid_, 0);
    }
    std::string TraceText() {
        std::ifstream in(root_.path() / "statmon-trace.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Traced(const std::string& what) {
        return TraceText().find("RT552CSM " + std::to_string(pid_) + ": " + what) != std::string::npos;
    }
    // The language monitor took the program's job as a query: it wrote "1"
    // over the handshake value, and the queue holds the query job.
    bool QueryHeld() {
        const auto docs = QueuedDocuments();
        return Key("Job Information", "QueryJob") == "1" && docs.size() == 1 && docs[0] == "Query Status";
    }

    mfptest::TempRoot root_;
    std::unique_ptr<mfpsimtest::Server> device_;
    pid_t pid_ = -1;
};

// A jam on the idle device reaches the window through the query's polls;
// once cleared, a real job sent to the queue ends the query and prints.
TEST_F(StatmonQuery, TheIdleQueueIsQueriedAndARealJobEndsTheQuery) {
    Ctl({"printer", "jam", "second"});
    StartInteractive();
    ASSERT_TRUE(WaitFor([&] { return QueryHeld(); }, 30000))
        << ::testing::PrintToString(QueuedDocuments()) << Key("Job Information", "QueryJob") << TraceText();
    EXPECT_TRUE(Traced("starts interactively"));
    ASSERT_TRUE(WaitFor([&] { return Traced("shows \"Paper Jam\" / \"Jam in 2nd feeder section.\""); }, 20000))
        << TraceText();
    EXPECT_EQ(QueueStatus(), PRINTER_STATUS_PAPER_JAM);
    // The query sends none of its data to the device.
    EXPECT_EQ(Ctl({"printed"}), "no print jobs\n");

    Ctl({"printer", "jam", "clear"});
    ASSERT_TRUE(WaitFor([&] { return Traced("shows \"Ready...\""); }, 20000)) << TraceText();
    EXPECT_TRUE(WaitFor([] { return QueueStatus() == 0; }, 5000));
    EXPECT_TRUE(QueryHeld()) << "the query goes on while the queue holds nothing else";

    auto blank = mfpsimtest::Run("printblank", {veltoinstall::kPrinterName, "--pages", "2"}, 60000);
    ASSERT_EQ(blank.exitCode, 0) << blank.out << blank.err;
    ASSERT_TRUE(WaitFor([] { return Ctl({"printed"}).find("complete") != std::string::npos; }, 60000))
        << Ctl({"printed"}) << ::testing::PrintToString(QueuedDocuments()) << TraceText();
    const std::string printed = Ctl({"printed"});
    EXPECT_NE(printed.find("job: 2 page(s)"), std::string::npos) << printed;
    // The real job is the only one the device received, and the program
    // that watched it is still running.
    EXPECT_EQ(printed.find("job:", printed.find("job:") + 1), std::string::npos) << printed;
    EXPECT_EQ(mfptest::WaitPid(pid_, 0), -2);
}

// How the device goes away, and how it comes back.
struct DeviceLoss {
    const char* name;
    bool beforeTheQuery;  // gone before the query job starts, or once the query has read the device
    void (*away)(std::unique_ptr<mfpsimtest::Server>& device);
    void (*back)(std::unique_ptr<mfpsimtest::Server>& device);
};

void PrintTo(const DeviceLoss& loss, std::ostream* out) { *out << loss.name; }

void EndDevice(std::unique_ptr<mfpsimtest::Server>& device) { device.reset(); }
void StartDevice(std::unique_ptr<mfpsimtest::Server>& device) {
    device = std::make_unique<mfpsimtest::Server>();
    ASSERT_TRUE(device->Ready()) << device->Errors();
}

const DeviceLoss kLosses[] = {
    {"PoweredOff", false, [](auto&) { Ctl({"printer", "off"}); }, [](auto&) { Ctl({"printer", "on"}); }},
    // The device's process ends, its endpoints with it.
    {"EndedWhileQueried", false, &EndDevice, &StartDevice},
    // The query job meets no device at its first status read.
    {"EndedBeforeTheQuery", true, &EndDevice, &StartDevice},
};

class StatmonQueryLoss : public StatmonQuery, public ::testing::WithParamInterface<DeviceLoss> {};

// With the device gone, the language monitor posts "Power Off or Cable
// problem." and ends the query; the program shows it and prints no more
// query jobs over several of its timer periods, though the device is back
// and the queue idle.
TEST_P(StatmonQueryLoss, NoMoreQueriesOnceTheDeviceIsGone) {
    if (GetParam().beforeTheQuery) GetParam().away(device_);
    StartInteractive();
    ASSERT_TRUE(WaitFor([&] { return QueryHeld(); }, 30000))
        << ::testing::PrintToString(QueuedDocuments()) << TraceText();
    if (!GetParam().beforeTheQuery) {
        ASSERT_TRUE(WaitFor([] { return Key("Job Information", "StatusStr") != "<none>"; }, 20000))
            << "the query read the device's status";
        GetParam().away(device_);
    }
    ASSERT_TRUE(WaitFor([&] { return Traced("shows \"Power Off or Cable problem.\" / \"\""); }, 30000))
        << TraceText() << ::testing::PrintToString(QueuedDocuments()) << Key("Job Information", "QueryJob");
    EXPECT_EQ(QueueStatus(), PRINTER_STATUS_ERROR);
    // The held query ends; none follows, even with the device back.
    ASSERT_TRUE(WaitFor([] { return QueuedDocuments().empty(); }, 30000))
        << ::testing::PrintToString(QueuedDocuments()) << Key("Job Information", "QueryJob");
    GetParam().back(device_);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(3 * kTimerMs + 1000);
    while (std::chrono::steady_clock::now() < end) {
        ASSERT_EQ(QueuedDocuments(), std::vector<std::string>{}) << TraceText();
        ASSERT_EQ(Key("Job Information", "QueryJob"), "0");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(mfptest::WaitPid(pid_, 0), -2) << "the program ended";
}

INSTANTIATE_TEST_SUITE_P(Ways, StatmonQueryLoss, ::testing::ValuesIn(kLosses),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
