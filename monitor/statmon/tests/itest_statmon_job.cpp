// RT552CSM during real jobs: the installed queue in the root's spooler
// service, the language monitor loaded there starting the program in job
// mode for the statuses it posts, and the simulated printer behind USB001.
// The test reads what the program showed from its trace (statmon.trace=1),
// presses Continue and Delete by posting WM_COMMAND to the status window
// found by its caption, and reads back the exchange file, the queue's
// status flags and what the printer received.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>

#include "install_printer.h"
#include "print_jobs.h"
#include "programs.h"
#include "raw_job.h"
#include "status_link.h"
#include "statmon_itest_helpers.h"
#include "temp_root.h"
#include "win/profile.h"
#include "win/spooler.h"
#include "win/testing/spooler.h"
#include "win/window.h"

namespace {

using namespace statmontest;

// Deletes the queue's first job in the spooler, as a user of the queue's window would.
bool DeleteJobInSpooler() {
    std::string name = veltoinstall::kPrinterName;
    HANDLE h = nullptr;
    if (!OpenPrinterA(name.data(), &h, nullptr)) return false;
    alignas(8) BYTE buffer[8192];
    DWORD needed = 0, count = 0;
    bool ok = EnumJobsA(h, 0, 1, 1, buffer, sizeof buffer, &needed, &count) && count == 1 &&
              SetJobA(h, reinterpret_cast<const JOB_INFO_1A*>(buffer)->JobId, 0, nullptr, JOB_CONTROL_DELETE);
    ClosePrinter(h);
    return ok;
}

// One line of the program's trace: "RT552CSM <pid>: <what>".
struct TraceLine {
    pid_t pid = 0;
    std::string what;
};

enum class Then {
    ClearOnDevice,    // the condition is cleared from the device's control
    Continue,         // WM_COMMAND 201 to the status window
    Delete,           // WM_COMMAND 202 to the status window
    DeleteInSpooler,  // the job is deleted in the spooler: the job's end reaches the program
};

struct Row {
    const char* name;
    std::vector<std::vector<std::string>> device;  // "mfpsim ctl printer ..." before the job
    int pages;
    const char* shown;           // the trace's "shows ..." text
    DWORD flags;                 // the queue's status flags while it is shown
    const char* printerStatus;   // [Button Event] PrinterStatus while it is shown
    bool continueIgnored;        // a 201 posted first changes nothing (Continue is disabled)
    Then then;
    std::vector<std::string> clear;  // for ClearOnDevice
    // [Button Event] ButtonStatus and PrinterStatus as the program left
    // them; after the job, what the printer's listing holds, [Job
    // Information] JobCancel and [Button Event] ContinueGo (a fresh root has
    // none; "0" once the language monitor took the program's "1").
    const char* buttonStatus;
    const char* endPrinterStatus;
    std::vector<std::string> printed;
    const char* jobCancel;
    const char* continueGo = "<none>";
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class StatmonJob : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(root_.path() / "platform.conf", std::ios::app) << "statmon.trace=1\n";
        ASSERT_EQ(veltoinstall::InstallPrinter(mfptest::BinDir()), "");
        device_ = std::make_unique<mfpsimtest::Server>();
        ASSERT_TRUE(device_->Ready()) << device_->Errors();
    }
    void TearDown() override {
        // Copies of the program the spooler service started and that are
        // still running (a failed test) go with the root.
        for (const auto& line : Trace())
            if (line.what.rfind("starts", 0) == 0 && !Ended(line.pid)) ::kill(line.pid, SIGKILL);
    }
    void Device(const std::vector<std::vector<std::string>>& settings) {
        for (const auto& s : settings) {
            std::vector<std::string> words{"printer"};
            words.insert(words.end(), s.begin(), s.end());
            Ctl(words);
        }
    }
    std::vector<TraceLine> Trace() {
        std::ifstream in(root_.path() / "statmon-trace.log");
        std::vector<TraceLine> lines;
        for (std::string text; std::getline(in, text);) {
            TraceLine line;
            std::istringstream words(text);
            std::string program;
            words >> program >> line.pid;
            const auto colon = text.find(": ");
            if (program != "RT552CSM" || colon == std::string::npos) continue;
            line.what = text.substr(colon + 2);
            lines.push_back(line);
        }
        return lines;
    }
    // The copy of the program that traced a line beginning with `what`; 0: none yet.
    pid_t TracedBy(const std::string& what) {
        for (const auto& line : Trace())
            if (line.what.rfind(what, 0) == 0) return line.pid;
        return 0;
    }
    pid_t WaitTraced(const std::string& what, int timeoutMs = 40000) {
        pid_t pid = 0;
        WaitFor([&] { return (pid = TracedBy(what)) != 0; }, timeoutMs);
        return pid;
    }
    std::vector<std::string> TraceOf(pid_t pid) {
        std::vector<std::string> lines;
        for (const auto& line : Trace())
            if (line.pid == pid) lines.push_back(line.what);
        return lines;
    }
    std::string TraceText() {
        std::ifstream in(root_.path() / "statmon-trace.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Ended(pid_t pid) {
        const auto lines = TraceOf(pid);
        return !lines.empty() && lines.back() == "ends";
    }
    // The queue's status flags once they read `flags` (or the last read).
    DWORD WaitQueueStatus(DWORD flags) {
        DWORD status = 0;
        WaitFor([&] { return (status = QueueStatus()) == flags; }, 5000);
        return status;
    }
    void Press(int button) {
        HWND window = FindWindowA(nullptr, kCaption);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(PostMessageA(window, WM_COMMAND, static_cast<WPARAM>(button), 0));
    }

    mfptest::TempRoot root_;
    std::unique_ptr<mfpsimtest::Server> device_;
};

class StatmonJobRows : public StatmonJob, public ::testing::WithParamInterface<Row> {};

// A state the language monitor posts during a job: the copy of the program
// it started shows it in job mode with its flags and [Button Event] keys,
// and what then happens ends the program and lets the job end.
TEST_P(StatmonJobRows, AStateShownDuringTheJobAndWhatEndsIt) {
    const Row& row = GetParam();
    Device(row.device);
    const auto job = mfpsimtest::MakePrintJob(row.pages);
    ASSERT_FALSE(job.empty());
    ASSERT_TRUE(mfptest::PrintRawJob(veltoinstall::kPrinterName, "status job", job));

    const pid_t pid = WaitTraced(std::string("shows ") + row.shown);
    ASSERT_NE(pid, 0) << Ctl({"log"}) << Ctl({"printer", "status"}) << TraceText();
    const auto lines = TraceOf(pid);
    EXPECT_EQ(lines.front(), "starts in job mode, its main window hidden");
    EXPECT_TRUE(IsWindowVisible(FindWindowA(nullptr, kCaption)));
    EXPECT_EQ(WaitQueueStatus(row.flags), row.flags);
    EXPECT_EQ(Key("Button Event", "ButtonStatus"), "205");
    EXPECT_EQ(Key("Button Event", "PrinterStatus"), row.printerStatus);
    // The job is held while the state is shown.
    EXPECT_FALSE(plat::test::WaitForIdleSpooler(1000));

    if (row.continueIgnored) {
        Press(201);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_FALSE(Ended(pid));
        EXPECT_EQ(Key("Button Event", "ButtonStatus"), "205");
        EXPECT_EQ(Key("Button Event", "ContinueGo"), "<none>");
    }
    switch (row.then) {
        case Then::ClearOnDevice: Device({row.clear}); break;
        case Then::Continue: Press(201); break;
        case Then::Delete: Press(202); break;
        case Then::DeleteInSpooler: ASSERT_TRUE(DeleteJobInSpooler()); break;
    }
    EXPECT_TRUE(WaitFor([&] { return Ended(pid); }, 30000)) << ::testing::PrintToString(TraceOf(pid));
    EXPECT_EQ(Key("Button Event", "ButtonStatus"), row.buttonStatus);
    EXPECT_EQ(Key("Button Event", "PrinterStatus"), row.endPrinterStatus);
    ASSERT_TRUE(plat::test::WaitForIdleSpooler(60000)) << Ctl({"log"});
    // Any copy started after this one ended at the job's end.
    EXPECT_TRUE(WaitFor([&] { return Ended(Trace().back().pid); }, 10000));
    EXPECT_EQ(WaitQueueStatus(0), 0u);
    // "ends" is traced just before the copy's windows go.
    EXPECT_TRUE(WaitFor([] { return FindWindowA(statuslink::kWindowClass, statuslink::kWindowTitle) == nullptr; },
                        5000));

    const std::string printed = Ctl({"printed"});
    for (const auto& text : row.printed) EXPECT_NE(printed.find(text), std::string::npos) << text << "\n" << printed;
    EXPECT_EQ(Key("Job Information", "JobCancel"), row.jobCancel);
    if (std::string(row.jobCancel) == "1") {
        // The cancel sequence as the device logged it: the page-end marker
        // (the driver's jobs ask for that style), the job-not-ended packet.
        const std::string log = Ctl({"log"});
        const auto marker = log.find("write 9: 1B FF 2D 31 32 33 34 35 58\n");
        EXPECT_NE(marker, std::string::npos);
        EXPECT_NE(log.find("write 8: 00 00 0B 04 16 DB 00 00\n", marker), std::string::npos);
    }
    EXPECT_EQ(Key("Button Event", "ContinueGo"), row.continueGo);
    EXPECT_EQ(Key("Job Information", "LMRun"), "0");
}

// PrinterStatus is (value << 16) | state: 33/130 8519713, 32/129 8454176,
// 7/129 8454151, 126/129 8454270. A cleared condition ends the program with
// "Ready..." (64/131); a job deleted in the spooler while the jam is shown
// ends it with WM_LM2SM_CLOSE from the job's end; after Continue the next
// status starts another copy, which the job's end closes. The refused write
// holds the job in state 126, where Continue stays disabled.
INSTANTIATE_TEST_SUITE_P(
    Rows, StatmonJobRows,
    ::testing::Values(
        Row{"JamClearedOnTheDevice", {{"jam", "second", "page", "2"}, {"pagetime", "300"}}, 2,
            "\"Paper Jam\" / \"Jam in 2nd feeder section.\", Continue disabled", PRINTER_STATUS_PAPER_JAM,
            "8519713", false, Then::ClearOnDevice, {"jam", "clear"}, "205", "64", {"job: 2 page(s)", "complete"},
            "0"},
        Row{"PaperOutAfterPageOneThenLoaded", {{"paper", "mpf", "empty", "page", "2"}, {"pagetime", "300"}}, 2,
            "\"Paper Empty\" / \"MP feeder paper empty\", Continue disabled", PRINTER_STATUS_PAPER_OUT,
            "8454176", false, Then::ClearOnDevice, {"paper", "mpf", "loaded"}, "205", "64",
            {"job: 2 page(s)", "complete"}, "0"},
        Row{"TonerLowContinued", {{"toner", "low"}, {"pagetime", "3000"}}, 3,
            "\"Toner Warning\" / \"Toner low\", Continue enabled", PRINTER_STATUS_TONER_LOW, "8454151", false,
            Then::Continue, {}, "201", "8454151", {"job: 3 page(s)", "complete"}, "0", "0"},
        Row{"TonerLowDeletedFromTheStatusWindow", {{"toner", "low"}, {"pagetime", "3000"}}, 3,
            "\"Toner Warning\" / \"Toner low\", Continue enabled", PRINTER_STATUS_TONER_LOW, "8454151", false,
            Then::Delete, {}, "203", "8454151", {"job: 2 page(s)", "cancelled (cancel sequence)"}, "1"},
        Row{"JamEndedByTheJobsDeletionInTheSpooler", {{"jam", "second", "page", "2"}, {"pagetime", "300"}}, 2,
            "\"Paper Jam\" / \"Jam in 2nd feeder section.\", Continue disabled", PRINTER_STATUS_PAPER_JAM,
            "8519713", false, Then::DeleteInSpooler, {}, "205", "64", {"job: 2 page(s)", "cancelled (cancel sequence)"},
            "1"},
        Row{"RefusedWriteContinueDisabledThenDeleted", {{"busy", "600000"}}, 2,
            "\"Power Off or Cable problem.\" / \"\", Continue disabled", PRINTER_STATUS_ERROR, "8454270", true,
            Then::Delete, {}, "203", "8454270", {"no print jobs"}, "0"}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// A three-page manual-duplex job from the printer driver (printdemo on the
// installed queue): the fronts 1 and 3 print, the language monitor closes
// the program at the turn and starts it again for state 125, which it shows
// with Continue enabled while the job is held; Continue lets the backs (the
// blank back of page 3, then page 2) print.
TEST_F(StatmonJob, TheManualDuplexTurnIsShownAndContinueResumesTheBacks) {
    Device({{"pagetime", "300"}});
    auto r = mfpsimtest::Run("printdemo", {"--queue", veltoinstall::kPrinterName, "--duplex", "5", "--pages", "3",
                                           "shapes"},
                             60000);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

    const pid_t turn = WaitTraced("shows \"Manual Duplex Middle\" / \"\", Continue enabled", 60000);
    ASSERT_NE(turn, 0) << Ctl({"log"}) << TraceText();
    EXPECT_EQ(TraceOf(turn).front(), "starts in job mode, its main window hidden");
    EXPECT_TRUE(IsWindowVisible(FindWindowA(nullptr, kCaption)));
    // Every copy started before the turn was closed before it began.
    bool turnStarted = false;
    for (const auto& line : Trace()) {
        if (line.pid == turn) turnStarted = true;
        if (line.pid != turn) {
            EXPECT_FALSE(turnStarted) << line.pid << ": " << line.what;
        }
    }
    EXPECT_EQ(Key("LM Printer Status", "CurrentPrinterStatus"), "125");
    EXPECT_EQ(Key("LM Printer Status", "ValueCode"), "0");
    EXPECT_EQ(Key("Button Event", "PrinterStatus"), "125");
    EXPECT_EQ(WaitQueueStatus(0), 0u);
    // Held at the turn: the fronts printed, nothing more.
    EXPECT_FALSE(plat::test::WaitForIdleSpooler(2000));
    EXPECT_NE(Ctl({"printer", "status"}).find("printed 2;"), std::string::npos) << Ctl({"printer", "status"});

    Press(201);
    EXPECT_TRUE(WaitFor([&] { return Ended(turn); }, 20000)) << ::testing::PrintToString(TraceOf(turn));
    EXPECT_EQ(Key("Button Event", "ButtonStatus"), "201");
    ASSERT_TRUE(plat::test::WaitForIdleSpooler(60000)) << Ctl({"log"});
    EXPECT_TRUE(WaitFor([&] { return Ended(Trace().back().pid); }, 10000));
    EXPECT_EQ(Key("Button Event", "ContinueGo"), "0") << "the language monitor took the Continue";

    std::istringstream printed(Ctl({"printed"}));
    std::vector<std::string> lines;
    for (std::string line; std::getline(printed, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u) << Ctl({"printed"});
    EXPECT_NE(lines[0].find("job: 4 page(s), flags 0x30"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("complete"), std::string::npos) << lines[0];
    // Fronts 1 and 3, the pause, then the backs 4 (blank) and 2.
    const char* numbers[] = {"number 1,", "number 3,", "number 4,", "number 2,"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NE(lines[i + 1].find(numbers[i]), std::string::npos) << lines[i + 1];
        EXPECT_EQ(lines[i + 1].find("after the manual-duplex pause") != std::string::npos, i == 2) << lines[i + 1];
    }
}

}  // namespace
