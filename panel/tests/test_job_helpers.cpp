// The exit order around jobs, the warm-up wait, the progress callbacks and the
// choice of the device's printer queue.
#include <gtest/gtest.h>

#include <vector>

#include "copy_job.h"
#include "exit_gate.h"
#include "progress_callbacks.h"
#include "wait_seconds.h"

namespace {

TEST(ExitGate, ExitDuringAJobCancelsItAndRunsAfterIt) {
    velto::ExitGate gate;
    std::vector<std::string> events;
    const auto exit = [&] { events.push_back("exit"); };
    const auto cancel = [&] { events.push_back("cancel"); };

    gate.RequestExit(exit, cancel);  // no job: at once
    EXPECT_EQ(events, std::vector<std::string>{"exit"});

    events.clear();
    {
        velto::JobScope job(gate);
        ASSERT_TRUE(job.Started());
        gate.RequestExit(exit, cancel);
        gate.RequestExit(exit, cancel);  // a second request is dropped
        EXPECT_EQ(events, std::vector<std::string>{"cancel"});
        velto::JobScope another(gate);  // no new job while the exit waits
        EXPECT_FALSE(another.Started());
    }
    EXPECT_EQ(events, (std::vector<std::string>{"cancel", "exit"}));
    EXPECT_FALSE(gate.ExitPending());
}

TEST(ExitGate, ExitWaitsForTheOuterJob) {
    velto::ExitGate gate;
    int exits = 0;
    ASSERT_TRUE(gate.BeginJob());
    ASSERT_TRUE(gate.BeginJob());  // a job inside a job (a copy's scan)
    gate.RequestExit([&] { ++exits; }, nullptr);
    gate.EndJob();
    EXPECT_EQ(exits, 0);
    gate.EndJob();
    EXPECT_EQ(exits, 1);
}

// A clock that only moves when the wait sleeps, in steps that never land on
// a whole second.
struct FakeClock {
    DWORD now;
    std::vector<DWORD> shown;
    int sleeps = 0;
    velto::WaitHooks Hooks() {
        return {[this] { return now; },
                [this](DWORD ms) {
                    ++sleeps;
                    now += ms + 7;
                },
                [this](DWORD seconds) { shown.push_back(seconds); }};
    }
};

TEST(WaitShowingSeconds, ShowsEverySecondAndEndsAfterTheTime) {
    for (const DWORD start : {DWORD{1000}, DWORD{0xFFFFF000u}}) {  // also across the tick's wrap
        FakeClock clock{start, {}, 0};
        velto::WaitShowingSeconds(60000, clock.Hooks());
        EXPECT_GT(clock.now - start, 60000u);
        ASSERT_EQ(clock.shown.size(), 61u);
        for (DWORD s = 0; s <= 60; ++s) EXPECT_EQ(clock.shown[s], s);
        EXPECT_LE(clock.sleeps, 62);  // sleeps between seconds, no spinning
    }
    FakeClock zero{5, {}, 0};
    velto::WaitShowingSeconds(0, zero.Hooks());
    EXPECT_EQ(zero.shown, std::vector<DWORD>{0});
}

struct RecordingWindow : velto::ProgressWindow {
    bool cancelled = false;
    std::vector<int> progress;
    bool IsCancelled() const override { return cancelled; }
    void SetProgress(int percent) override { progress.push_back(percent); }
};

struct Rows : velto::BitmapRows {
    int height = 4;
    int shortRow = -1;
    int Height() const override { return height; }
    int BytesPerLine() const override { return 3; }
    int ReadRow(int row, BYTE* destination) override {
        for (int i = 0; i < 3; ++i) destination[i] = static_cast<BYTE>(row * 10 + i);
        return row == shortRow ? 2 : 3;
    }
};

TEST(ProgressCallbacks, PrintWithoutWindowGoesOn) {
    int pumps = 0;
    const velto::MessagePump pump = [&] { ++pumps; };
    EXPECT_EQ(velto::PrintProgressCallback(40, nullptr, pump), 1);
    RecordingWindow window;
    EXPECT_EQ(velto::PrintProgressCallback(50, &window, pump), 1);
    window.cancelled = true;
    EXPECT_EQ(velto::PrintProgressCallback(60, &window, pump), 0);
    EXPECT_EQ(window.progress, std::vector<int>{50});
    EXPECT_EQ(pumps, 3);
}

TEST(ProgressCallbacks, SaveCopiesRowsAndCountsThem) {
    Rows rows;
    RecordingWindow window;
    BYTE buffer[6] = {};
    velto::SaveProgressData data{0, 1};
    EXPECT_EQ(velto::SaveProgressCallback(rows, buffer, 1, 2, data, &window, nullptr), 1);
    EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 6), (std::vector<BYTE>{10, 11, 12, 20, 21, 22}));
    EXPECT_EQ(data.rowsDone, 2);
    EXPECT_EQ(window.progress, (std::vector<int>{25, 50}));

    velto::SaveProgressData quiet{0, 0};
    rows.shortRow = 3;
    EXPECT_EQ(velto::SaveProgressCallback(rows, buffer, 2, 2, quiet, &window, nullptr), 0);  // short row stops
    EXPECT_EQ(quiet.rowsDone, 0);
}

// The device's queue among the local printers: named like PRINTER_NAME in
// any case and on a port beginning "usb" in any case, the last such one.
// The spooler itself keeps no two names alike in case, so the records are
// made here.
TEST(DevicePrinter, TheQueueNamedLikeTheDeviceOnAUsbPortTheLastOneWins) {
    struct Printer {
        const char* name;
        const char* port;
    };
    struct Case {
        const char* what;
        std::vector<Printer> printers;
        const char* wanted;
        const char* chosen;
    };
    const Case cases[] = {
        {"USB001 after LPT1", {{"Tessaro ZR640", "LPT1:"}, {"TESSARO zr640", "USB001"}}, "tessaro ZR640", "TESSARO zr640"},
        {"USB001 before LPT1", {{"TESSARO zr640", "USB001"}, {"Tessaro ZR640", "LPT1:"}}, "tessaro ZR640", "TESSARO zr640"},
        {"LPT1 alone", {{"Tessaro ZR640", "LPT1:"}}, "Tessaro ZR640", ""},
        {"two on USB: the last", {{"Tessaro ZR640", "usb001"}, {"TESSARO ZR640", "Usb002"}}, "Tessaro ZR640", "TESSARO ZR640"},
        {"another name on USB", {{"Tessaro ZR640 Copy", "USB001"}}, "Tessaro ZR640", ""},
        {"no name wanted", {{"Tessaro ZR640", "USB001"}}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> texts;
        for (const Printer& p : c.printers) texts.insert(texts.end(), {p.name, p.port});
        std::vector<PRINTER_INFO_2A> records(c.printers.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            records[i].pPrinterName = texts[2 * i].data();
            records[i].pPortName = texts[2 * i + 1].data();
        }
        EXPECT_EQ(velto::MatchDevicePrinter(records.data(), DWORD(records.size()), c.wanted), c.chosen);
    }
}

}  // namespace
