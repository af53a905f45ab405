// The status monitor's logic over fakes: status sequences as the language
// monitor posts them, in job mode and interactively, the buttons, the job's
// end, and the timer's printer scan, usable check and status query.
#include <gtest/gtest.h>

#include "fake_services.h"
#include "status_link.h"
#include "win/spooler.h"
#include "win/window.h"

namespace {

using namespace statmontest;

// Section names of the fake file. Each value is read back as text by section and key, so the
// expectations below are decimal strings such as "205", not numbers.
constexpr const char* kButton = "Button Event";
constexpr const char* kJob = "Job Information";
constexpr const char* kLm = "LM Printer Status";

// Packs a post as the monitor unpacks it, with the state in the low 16 bits and the value above
// them. Status(33, 130) gives 130 * 65536 + 33 = 8519713, the same as 0x00820021. A state above
// 65535 would run into the value's bits.
LPARAM Status(DWORD state, DWORD value) { return static_cast<LPARAM>((value << 16) | state); }

// For the tests that need job mode alone. The tests that loop over both modes build their Options
// themselves.
Options JobMode() {
    Options o;
    o.jobMode = true;
    return o;
}

struct SequenceCase {
    const char* what;
    bool jobMode;
    // Posted in this order to one monitor after its creation, so a later entry meets the state the
    // earlier ones left.
    std::vector<LPARAM> posts;
    // What the window shows after the last post.
    bool windowOpen;
    const char* title;
    const char* detail;
    // The rows that open no window expect true here, together with empty texts and no beep. That
    // is the fake window's untouched state, which shows that the monitor did not reach for the
    // window.
    bool continueOn;
    // Counted over the whole sequence, not for the last post alone. A jam followed by ready beeps
    // twice, a jam posted twice beeps once.
    int beeps;
    DWORD queueStatus;
    const char* buttonStatus;
    // The packed post in decimal, as the file holds it. Ready is the exception once it is handled
    // as ready: the entry is then the bare "64" and the value goes to ValueCode.
    const char* printerStatus;
    bool ended;
};

TEST(StatusMonitor, StatusSequences) {
    // A post equal to the one shown is dropped, but another value of the same state counts as new:
    // 0x00820021 then 0x00810021 gives two beeps and leaves 129 * 65536 + 33 = 8454177. Manual
    // duplex (125) holds the window against later posts, so the jam and the ready after it change
    // neither the texts nor the entry "125". Ready in job mode depends on the window: without one
    // it stores the packed 8585280 and goes on, after a jam it stores "64" and ends the program.
    const SequenceCase cases[] = {
        {"jam", true, {0x00820021}, true, "Paper Jam", "Jam in 2nd feeder section.", false, 1, PRINTER_STATUS_PAPER_JAM,
         "205", "8519713", false},
        {"jam repeated is ignored", true, {0x00820021, 0x00820021}, true, "Paper Jam", "Jam in 2nd feeder section.",
         false, 1, PRINTER_STATUS_PAPER_JAM, "205", "8519713", false},
        {"another value of the same state", true, {0x00820021, 0x00810021}, true, "Paper Jam",
         "Jam in MP feeder section.", false, 2, PRINTER_STATUS_PAPER_JAM, "205", "8454177", false},
        {"toner empty", true, {Status(7, 128)}, true, "Toner Warning", "Toner empty", false, 1,
         PRINTER_STATUS_TONER_LOW, "205", "8388615", false},
        {"toner low", false, {Status(7, 129)}, true, "Toner Warning", "Toner low", true, 1, PRINTER_STATUS_TONER_LOW,
         "205", "8454151", false},
        {"component, unlisted value", false, {Status(3, 130)}, true, "Companent Fail", "", false, 1,
         PRINTER_STATUS_ERROR, "205", "8519683", false},
        {"paper empty", true, {Status(32, 130)}, true, "Paper Empty", "2nd feeder paper empty", false, 1,
         PRINTER_STATUS_PAPER_OUT, "205", "8519712", false},
        {"unknown state", false, {Status(90, 1)}, true, "Unknown Error", "", false, 1, 0, "205", "65626", false},
        {"manual duplex is sticky", true, {Status(125, 0), 0x00820021, Status(64, 131)}, true, "Manual Duplex Middle",
         "", true, 1, 0, "205", "125", false},
        {"ready in job mode without a window shows nothing", true, {Status(64, 131)}, false, "", "", true, 0, 0,
         "205", "8585280", false},
        {"warm-up in job mode without a window", true, {Status(64, 130)}, false, "", "", true, 0,
         PRINTER_STATUS_WARMING_UP, "205", "8519744", false},
        {"ready after a jam ends job mode", true, {0x00820021, Status(64, 131)}, true, "Paper Jam",
         "Jam in 2nd feeder section.", false, 2, 0, "205", "64", true},
        {"ready interactively", false, {0x00820021, Status(64, 131)}, true, "Ready...", "", false, 2, 0, "205", "64",
         false},
        {"page report in job mode opens nothing", true, {Status(113, 4)}, false, "", "", true, 0, 0, "205", "64",
         false},
        // A printed page is no state to show: it opens no window and leaves
        // the text, the Continue button and the button events alone.
        {"page report with the window open", true, {Status(7, 129), Status(113, 4)}, true, "Toner Warning",
         "Toner low", true, 1, PRINTER_STATUS_TONER_LOW, "205", "8454151", false},
        {"page report interactively opens nothing", false, {Status(113, 4)}, false, "", "", true, 0, 0, "205", "64",
         false},
        {"page report interactively with the window open", false, {0x00820021, Status(113, 2)}, true, "Paper Jam",
         "Jam in 2nd feeder section.", false, 1, PRINTER_STATUS_PAPER_JAM, "205", "8519713", false},
        {"pages between two posts of one state", false, {0x00820021, Status(113, 2), Status(113, 3), 0x00820021}, true,
         "Paper Jam", "Jam in 2nd feeder section.", false, 1, PRINTER_STATUS_PAPER_JAM, "205", "8519713", false},
        {"page report after ready interactively", false, {Status(64, 131), Status(113, 9)}, true, "Ready...", "",
         false, 1, 0, "205", "64", false},
        {"busy", false, {Status(112, 129)}, true, "Printe is busy for other job", "", false, 1, PRINTER_STATUS_BUSY,
         "205", "8454256", false},
        {"power off", false, {Status(126, 129)}, true, "Power Off or Cable problem.", "", false, 1,
         PRINTER_STATUS_ERROR, "205", "8454270", false},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.what);
        Options options;
        options.jobMode = c.jobMode;
        // A new rig for each row, since the duplicate check, the manual duplex turn and the beep
        // count all carry over from post to post.
        Rig rig(options);
        // Creation writes PrinterStatus "64" and ButtonStatus "205". The rows that post nothing
        // but a page report expect exactly these entries, as the report must leave them alone.
        rig.monitor.OnCreate();
        for (LPARAM post : c.posts) rig.monitor.OnStatus(post);
        EXPECT_EQ(rig.windows.open, c.windowOpen);
        EXPECT_EQ(rig.windows.title, c.title);
        EXPECT_EQ(rig.windows.detail, c.detail);
        EXPECT_EQ(rig.windows.continueOn, c.continueOn);
        EXPECT_EQ(rig.windows.beeps, c.beeps);
        EXPECT_EQ(rig.queue().info.status, c.queueStatus);
        EXPECT_EQ(rig.file.Get(kButton, "ButtonStatus"), c.buttonStatus);
        EXPECT_EQ(rig.file.Get(kButton, "PrinterStatus"), c.printerStatus);
        EXPECT_EQ(rig.monitor.Ended(), c.ended);
        // Ending and quitting go together: the program is asked to quit in just those rows where
        // the monitor has ended.
        EXPECT_EQ(rig.windows.quit, c.ended);
    }
}

TEST(StatusMonitor, CreationWritesReadyAndTicksAtOnce) {
    Rig rig;
    rig.monitor.OnCreate();
    EXPECT_EQ(rig.file.Get(kButton, "PrinterStatus"), "64");
    EXPECT_EQ(rig.file.Get(kButton, "ValueCode"), "131");
    EXPECT_EQ(rig.file.Get(kButton, "ButtonStatus"), "205");
    // The first tick comes from a timer message posted at creation, so the printer is checked
    // without waiting out the first 3000 ms period. The assertion stops the test before posted[0]
    // is read from an empty list.
    ASSERT_EQ(rig.windows.posted.size(), 1u);
    EXPECT_EQ(rig.windows.posted[0].first, WM_TIMER);
    EXPECT_TRUE(rig.windows.timerOn);
    EXPECT_EQ(rig.windows.timerMs, 3000u);
}

TEST(StatusMonitor, ReadyResumesThePrintingJobAndWritesReady) {
    Rig rig(JobMode());
    // Two jobs, with JobID naming the second, so that resuming 9 proves the lookup by id. Taking
    // the first job would resume 4.
    rig.queue().jobs = {4, 9};
    rig.file.keys[{kJob, "JobID"}] = "9";
    // The jam opens the window first. In job mode a ready without an open window neither ends the
    // program nor shows anything, as the sequence table has it.
    rig.monitor.OnStatus(Status(33, 130));
    rig.monitor.OnStatus(Status(64, 131));
    ASSERT_EQ(rig.spooler.jobControls.size(), 1u);
    EXPECT_EQ(rig.spooler.jobControls[0], std::make_pair(DWORD{9}, DWORD{JOB_CONTROL_RESUME}));
    EXPECT_EQ(rig.file.Get(kButton, "ValueCode"), "131");
    EXPECT_EQ(rig.file.Get(kJob, "QueryJob"), "0");  // the main window's destruction
    EXPECT_FALSE(rig.windows.timerOn);
}

TEST(StatusMonitor, DeviceCancelEndsTheProgram) {
    for (bool jobMode : {true, false}) {
        Options options;
        options.jobMode = jobMode;
        Rig rig(options);
        rig.queue().jobs = {3, 7};
        // JobID 12 matches neither 3 nor 7, so the choice falls back to the first job of the queue
        // and the cancel goes to 3.
        rig.file.keys[{kJob, "JobID"}] = "12";  // not listed: the first job
        rig.monitor.OnStatus(Status(33, 130));
        // State 117 with value 0 packs to plain 117, the PrinterStatus expected below. Unlike the
        // Delete button, a cancel from the device closes the window and ends the program
        // interactively as well.
        rig.monitor.OnStatus(Status(117, 0));
        ASSERT_EQ(rig.spooler.jobControls.size(), 1u);
        EXPECT_EQ(rig.spooler.jobControls[0], std::make_pair(DWORD{3}, DWORD{JOB_CONTROL_CANCEL}));
        EXPECT_EQ(rig.queue().info.status, 0u);  // a cancel clears the flags first
        EXPECT_FALSE(rig.windows.open);
        EXPECT_EQ(rig.file.Get(kButton, "ButtonStatus"), "202");
        EXPECT_EQ(rig.file.Get(kButton, "PrinterStatus"), "117");
        EXPECT_EQ(rig.windows.beeps, 1);  // the cancel has no popup treatment
        EXPECT_TRUE(rig.monitor.Ended());
    }
}

TEST(StatusMonitor, ContinueInJobModeAnswersTheLanguageMonitorAndEnds) {
    Rig rig(JobMode());
    rig.queue().jobs = {5};
    // Toner low is one of the states that allow Continue, so ContinueGo is due. Toner empty, the
    // same state with value 128, would not allow it.
    rig.monitor.OnStatus(Status(7, 129));
    // Drops the writes made while the status was shown, so that the search for 65534 at the end
    // sees those of OnContinue alone.
    rig.file.writes.clear();
    rig.monitor.OnContinue();
    EXPECT_EQ(rig.spooler.jobControls.back(), std::make_pair(DWORD{5}, DWORD{JOB_CONTROL_RESUME}));
    EXPECT_EQ(rig.file.Get(kButton, "ContinueGo"), "1");
    EXPECT_EQ(rig.file.Get(kButton, "ButtonStatus"), "201");
    // Both button events carry the status shown; the ready state goes to
    // the language monitor's section.
    EXPECT_EQ(rig.file.Get(kButton, "PrinterStatus"), "8454151");
    // The shown state and the ready state go to different sections, so both survive: 129 * 65536 +
    // 7 = 8454151 under the button events, 64 and 131 for the language monitor.
    EXPECT_EQ(rig.file.Get(kLm, "CurrentPrinterStatus"), "64");
    EXPECT_EQ(rig.file.Get(kLm, "ValueCode"), "131");
    EXPECT_FALSE(rig.windows.open);
    EXPECT_TRUE(rig.monitor.Ended());
    // The end resets the state to 0. A test that wants the state shown has to read it before a
    // Continue in job mode.
    EXPECT_EQ(rig.monitor.CurrentState(), 0u);
    // The close routine's 65534 never overwrote the ready state.
    for (const std::string& w : rig.file.writes) EXPECT_EQ(w.find("65534"), std::string::npos) << w;
}

// Continue answers for the state shown, whatever pages were reported since.
TEST(StatusMonitor, ContinueAfterAPageReportAnswersTheStateShown) {
    for (bool jobMode : {true, false}) {
        SCOPED_TRACE(jobMode ? "job mode" : "interactive");
        Options options;
        options.jobMode = jobMode;
        Rig rig(options);
        rig.queue().jobs = {5};
        rig.monitor.OnStatus(Status(34, 130));
        // If the page report replaced the current state, Continue would answer for 113, which is
        // no continue state, and the language monitor would wait for a ContinueGo that is never
        // written. State 34 with value 130 has to stay, giving 130 * 65536 + 34 = 8519714 below.
        rig.monitor.OnStatus(Status(113, 6));
        EXPECT_EQ(rig.monitor.CurrentState(), 34u);
        EXPECT_EQ(rig.monitor.CurrentValue(), 130u);
        rig.monitor.OnContinue();
        EXPECT_EQ(rig.file.Get(kButton, "ContinueGo"), "1");
        EXPECT_EQ(rig.file.Get(kButton, "ButtonStatus"), "201");
        EXPECT_EQ(rig.file.Get(kButton, "PrinterStatus"), "8519714");
    }
}

TEST(StatusMonitor, ContinueClearsTheManualDuplexTurn) {
    Rig rig;
    rig.monitor.OnStatus(Status(125, 0));
    // Ignored while the manual duplex turn lasts, hence the title that stays.
    rig.monitor.OnStatus(Status(33, 130));
    EXPECT_EQ(rig.windows.title, "Manual Duplex Middle");
    rig.monitor.OnContinue();
    EXPECT_EQ(rig.file.Get(kButton, "ContinueGo"), "1");
    EXPECT_FALSE(rig.monitor.Ended());  // interactively the window stays
    EXPECT_TRUE(rig.windows.open);
    // The same jam as before, now shown. Neither the ignored post nor the Continue may leave it
    // recorded as the current status, or it would be dropped here as a repeat.
    rig.monitor.OnStatus(Status(33, 130));
    EXPECT_EQ(rig.windows.title, "Paper Jam");
}

TEST(StatusMonitor, ContinueOutsideTheContinueStatesWritesNoContinueGo) {
    Rig rig;
    rig.monitor.OnStatus(Status(33, 130));
    rig.monitor.OnContinue();
    EXPECT_EQ(rig.file.Get(kButton, "ContinueGo"), "<none>");
    EXPECT_EQ(rig.file.Get(kButton, "ButtonStatus"), "201");
    EXPECT_EQ(rig.monitor.CurrentState(), 33u);
}

TEST(StatusMonitor, DeleteCancelsThePrintingJob) {
    {
        Rig rig(JobMode());
        rig.queue().jobs = {2, 6};
        // Names the second job, so the cancel must go to 6 and not to the first job, 2.
        rig.file.keys[{kJob, "JobID"}] = "6";
        rig.monitor.OnStatus(Status(33, 130));
        rig.monitor.OnDelete();
        EXPECT_EQ(rig.spooler.jobControls.back(), std::make_pair(DWORD{6}, DWORD{JOB_CONTROL_CANCEL}));
        // In job mode the close routine follows.
        EXPECT_EQ(rig.file.Get(kButton, "ButtonStatus"), "203");
        // The close routine's mark for the language monitor, written with value 0. It appears when
        // the window is closed by Delete in job mode or by the close box, but not after Continue,
        // which leaves the ready state there.
        EXPECT_EQ(rig.file.Get(kLm, "CurrentPrinterStatus"), "65534");
        EXPECT_EQ(rig.file.Get(kLm, "ValueCode"), "0");
        EXPECT_FALSE(rig.windows.open);
        EXPECT_TRUE(rig.monitor.Ended());
    }
    {
        Rig rig;
        rig.queue().jobs = {2};
        rig.monitor.OnStatus(Status(33, 130));
        rig.monitor.OnDelete();
        EXPECT_EQ(rig.spooler.jobControls.back(), std::make_pair(DWORD{2}, DWORD{JOB_CONTROL_CANCEL}));
        // Interactively Delete stops at its own event 202. The close routine, which would leave
        // 203, does not run, so the window stays for the next status.
        EXPECT_EQ(rig.file.Get(kButton, "ButtonStatus"), "202");
        EXPECT_TRUE(rig.windows.open);
        EXPECT_FALSE(rig.monitor.Ended());
    }
}

TEST(StatusMonitor, CloseBoxEndsTheProgramInBothModes) {
    for (bool jobMode : {true, false}) {
        Options options;
        options.jobMode = jobMode;
        Rig rig(options);
        rig.monitor.OnStatus(Status(32, 129));
        // The close box behaves alike in both modes, where Delete and Continue end the program in
        // job mode alone. The entry keeps the status shown, 129 * 65536 + 32 = 8454176.
        rig.monitor.OnCloseWindow();
        EXPECT_EQ(rig.file.Get(kButton, "ButtonStatus"), "203");
        EXPECT_EQ(rig.file.Get(kButton, "PrinterStatus"), "8454176");
        EXPECT_EQ(rig.file.Get(kLm, "CurrentPrinterStatus"), "65534");
        EXPECT_TRUE(rig.monitor.Ended());
        EXPECT_TRUE(rig.windows.quit);
        // Nothing after the end.
        rig.monitor.OnStatus(Status(33, 130));
        EXPECT_FALSE(rig.windows.open);
    }
}

TEST(StatusMonitor, JobEndClearsTheFlagsAndEndsJobMode) {
    for (bool jobMode : {true, false}) {
        Options options;
        options.jobMode = jobMode;
        Rig rig(options);
        rig.monitor.OnStatus(Status(33, 130));
        // Makes sure the jam flag was really set, as otherwise the 0 expected after the job's end
        // would prove nothing.
        ASSERT_EQ(rig.queue().info.status, PRINTER_STATUS_PAPER_JAM);
        rig.monitor.OnJobClosed();
        EXPECT_EQ(rig.queue().info.status, 0u);
        // OnCreate is not called in this test, so the ready entries can come from the job's end
        // alone. The same entries are written in both modes, but the program ends in job mode
        // only.
        EXPECT_EQ(rig.file.Get(kButton, "PrinterStatus"), "64");
        EXPECT_EQ(rig.file.Get(kButton, "ValueCode"), "131");
        EXPECT_EQ(rig.file.Get(kButton, "ButtonStatus"), "205");
        EXPECT_EQ(rig.monitor.Ended(), jobMode);
    }
}

TEST(StatusMonitor, PowerOffStopsTheQueriesInteractively) {
    Rig rig;
    rig.monitor.OnStatus(Status(126, 129));
    EXPECT_TRUE(rig.monitor.Stopped());
    // A new interactive rig prints a status query on its first tick, as the handshake test relies
    // on. Here the power-off has stopped the monitor, so the tick prints nothing. In job mode the
    // same status does not stop it.
    rig.monitor.OnTimer();
    EXPECT_TRUE(rig.query.printed.empty());
    Rig job(JobMode());
    job.monitor.OnStatus(Status(126, 129));
    EXPECT_FALSE(job.monitor.Stopped());
}

// The usable check of each timer tick: an unusable watched printer posts
// "Pause..." to the program itself and the tick stops there.
TEST(StatusMonitor, TimerPostsPauseForAnUnusableQueue) {
    struct Case {
        const char* what;
        const char16_t* port;
        DWORD attributes;
        DWORD status;
        bool openable;
        bool usable;
    };
    // Usable means that the queue opens, the port is a USB or LPT one in either letter case, bidi
    // is enabled, and the queue is neither offline nor paused. Other status flags do not count: a
    // queue that is out of paper still passes. Each failing row breaks one condition and keeps the
    // rest good.
    const Case cases[] = {
        {"USB with bidi", u"USB001", PRINTER_ATTRIBUTE_ENABLE_BIDI, 0, true, true},
        {"lower-case lpt", u"lpt1:", PRINTER_ATTRIBUTE_ENABLE_BIDI, 0, true, true},
        {"file port", u"FILE:", PRINTER_ATTRIBUTE_ENABLE_BIDI, 0, true, false},
        {"no bidi", u"USB001", 0, 0, true, false},
        {"offline", u"USB001", PRINTER_ATTRIBUTE_ENABLE_BIDI | PRINTER_ATTRIBUTE_WORK_OFFLINE, 0, true, false},
        {"paused", u"USB001", PRINTER_ATTRIBUTE_ENABLE_BIDI, PRINTER_STATUS_PAUSED, true, false},
        {"other flags", u"USB001", PRINTER_ATTRIBUTE_ENABLE_BIDI, PRINTER_STATUS_PAPER_OUT, true, true},
        {"unopenable", u"USB001", PRINTER_ATTRIBUTE_ENABLE_BIDI, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Test mode passes over the result of the check, so even an unusable queue posts nothing
        // there.
        for (bool testMode : {false, true}) {
            Options options;
            options.jobMode = true;  // no queries
            options.testMode = testMode;
            Rig rig(options);
            rig.queue().info = {c.port, c.attributes, c.status, 0};
            rig.queue().openable = c.openable;
            rig.monitor.OnTimer();
            const bool paused = !c.usable && !testMode;
            // OnCreate is not called, so no timer message is in the list and the size counts the
            // posts of this one tick.
            ASSERT_EQ(rig.windows.posted.size(), paused ? 1u : 0u);
            if (paused) {
                EXPECT_EQ(rig.windows.posted[0].first, statuslink::WM_LM2SM_STATUS);
                // 0x81 is 129 and 0x40 is 64, the status whose title is "Pause...".
                EXPECT_EQ(rig.windows.posted[0].second, 0x00810040);
            }
        }
    }
    // A name that is missing watches no printer: not usable.
    Rig rig(JobMode());
    rig.file.keys.erase({"Printer Information", "PrinterName"});
    rig.monitor.OnTimer();
    EXPECT_EQ(rig.windows.posted.size(), 1u);
}

TEST(StatusMonitor, StatusQueryWhileTheQueueIsIdle) {
    struct Case {
        const char* what;
        bool jobMode, testMode;
        std::vector<DWORD> jobs;
        const char* lmRun;
        bool printed;
    };
    // The first row meets every condition for a query: interactive, no test mode, no job in the
    // queue, LMRun at "0". Each later row changes one of them, and that alone must keep the query
    // from being printed.
    const Case cases[] = {
        {"idle, interactive", false, false, {}, "0", true},
        {"a job runs", false, false, {8}, "0", false},
        {"the language monitor runs", false, false, {}, "1", false},
        {"job mode", true, false, {}, "0", false},
        {"test mode", false, true, {}, "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Options options;
        options.jobMode = c.jobMode;
        options.testMode = c.testMode;
        Rig rig(options);
        rig.queue().jobs = c.jobs;
        rig.file.keys[{kJob, "LMRun"}] = c.lmRun;
        rig.monitor.OnTimer();
        EXPECT_EQ(rig.query.printed.size(), c.printed ? 1u : 0u);
        if (c.printed) {
            EXPECT_EQ(rig.query.printed[0], u"TESSARO ZR640");
            // The handshake stays for the language monitor's job start.
            EXPECT_EQ(rig.file.Get(kJob, "QueryJob"), std::to_string(statuslink::QueryJobHandshake));
        } else {
            EXPECT_NE(rig.file.Get(kJob, "QueryJob"), std::to_string(statuslink::QueryJobHandshake));
        }
    }
}

TEST(StatusMonitor, HandshakeReadBackIsBounded) {
    {
        // Visible after a few reads: the query runs.
        Rig rig;
        // The fake file hides a written value for this many reads. Each read that misses costs one
        // sleep of 100 ms, so three misses give three sleeps before the query is printed.
        rig.file.lagReads = 3;
        rig.monitor.OnTimer();
        EXPECT_EQ(rig.query.printed.size(), 1u);
        EXPECT_EQ(rig.clock.sleeps, (std::vector<unsigned>{100, 100, 100}));
    }
    {
        // Never visible: given up after 2 s, QueryJob back to 0, no query.
        Rig rig;
        rig.file.lagReads = -1;
        rig.monitor.OnTimer();
        EXPECT_TRUE(rig.query.printed.empty());
        EXPECT_EQ(rig.file.Get(kJob, "QueryJob"), "0");
        // The time comes from the fake clock, so nothing really waits. The upper bound leaves room
        // for one more 100 ms step past the limit of 2 s.
        EXPECT_GE(rig.clock.now, 2000u);
        EXPECT_LE(rig.clock.now, 2100u);
    }
    {
        // The document does not start: QueryJob back to 0.
        Rig rig;
        rig.query.starts = false;
        rig.monitor.OnTimer();
        EXPECT_EQ(rig.file.Get(kJob, "QueryJob"), "0");
    }
}

TEST(StatusMonitor, PrinterScanEndsAQueryThatIsNotAlone) {
    struct Case {
        const char* what;
        std::vector<DWORD> jobs;
        bool extraCopyQueue;
        bool listFails;
        bool reset;
    };
    // With QueryJob at "1" the scan expects exactly one job in the watched queue, the query
    // itself. Two jobs or none end the query. A list that fails is not an empty list: its row has
    // no jobs either, yet nothing may be reset.
    const Case cases[] = {
        {"the query job alone", {11}, false, false, false},
        {"a real job arrived", {11, 12}, false, false, true},
        {"the query is done", {}, false, false, true},
        // A copy of the queue whose name begins with the watched one does not
        // count twice.
        {"a copy of the queue", {11}, true, false, false},
        {"the list fails", {}, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // In job mode a tick prints no status query, so any change to QueryJob comes from the scan
        // and not from a new handshake.
        Rig rig(JobMode());
        rig.queue().jobs = c.jobs;
        // A flag set beforehand, so that the reset can be seen to clear the queue's status and the
        // other rows to leave it.
        rig.queue().info.status = PRINTER_STATUS_PRINTING;
        // Holds a job of its own. Matching queues by the beginning of the name would count jobs 11
        // and 21 and end the query wrongly.
        if (c.extraCopyQueue) rig.spooler.AddQueue(u"TESSARO ZR640 (Copy 1)", u"USB001", 0x800u, {21});
        rig.spooler.listFails = c.listFails;
        rig.file.keys[{kJob, "QueryJob"}] = std::string(1, '1');
        rig.monitor.OnTimer();
        EXPECT_EQ(rig.file.Get(kJob, "QueryJob"), c.reset ? "0" : "1");
        EXPECT_EQ(rig.queue().info.status, c.reset ? 0u : PRINTER_STATUS_PRINTING);
    }
}

TEST(StatusMonitor, ModeFromTheCommandLine) {
    // The whole command line has to equal the expected word. A different letter case, an empty
    // line or anything after the word means interactive mode.
    EXPECT_TRUE(statmon::IsJobMode("VS5218", "VS5218"));
    EXPECT_FALSE(statmon::IsJobMode("vs5218", "VS5218"));
    EXPECT_FALSE(statmon::IsJobMode("", "VS5218"));
    EXPECT_FALSE(statmon::IsJobMode("VS5218 x", "VS5218"));
}

}  // namespace
