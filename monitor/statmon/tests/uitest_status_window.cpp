// The status monitor's windows offscreen: the status window laid out from
// GENERAL for a set of states (each grabbed to a PNG in
// uitest_status_window_screens/), its controls by id, the font holding every
// text, the beep, and WM_COMMAND posted to it as a click.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QPushButton>
#include <QRawFont>

#include <filesystem>

#include "fake_services.h"
#include "forms/beep.h"
#include "forms/dialog_units.h"
#include "forms_test_app.h"
#include "monitor_forms.h"
#include "statmon_resources.h"
#include "status_link.h"
#include "status_texts.h"
#include "temp_root.h"
#include "win/spooler.h"
#include "win/window.h"

namespace {

using namespace statmontest;

// The directory is made below the current one, so the screenshots land wherever the test is
// started. An existing directory is no error, which lets every case call this again.
std::filesystem::path ShotDir() {
    auto dir = std::filesystem::current_path() / "uitest_status_window_screens";
    std::filesystem::create_directories(dir);
    return dir;
}

// State in the low 16 bits, value above them: Status(7, 129) is 0x00810007.
LPARAM Status(DWORD state, DWORD value) { return static_cast<LPARAM>((value << 16) | state); }

// The monitor on the real windows, over the fake file and spooler.
struct FormsRig {
    // Members are built in the order of their declaration, so this one stands first: the
    // application has to exist before the forms create any widget. The comma expression calls
    // App() and keeps true.
    bool app = (formstest::App(), true);
    mfptest::TempRoot root;
    FakeFile file;
    FakeSpooler spooler;
    FakeQuery query;
    FakeClock clock;
    bool quit = false;
    // The quit callback sets a flag where the program would end, so a test can go on and look at
    // the state left behind.
    statmon::MonitorForms forms{[this] { quit = true; }};
    statmon::StatusMonitor monitor;

    explicit FormsRig(statmon::Options options = {})
        : monitor({file, spooler, query, forms, clock}, options) {
        // Job 5 is the one the posted Continue is expected to resume.
        spooler.AddQueue(u"TESSARO ZR640", u"USB001", 0x800u, {5});
        file.keys[{"Printer Information", "PrinterName"}] = "0041-0042-0000";
        // The monitor looks for its queue through the PrinterName entry, so the name set here has
        // to go with that entry. Changing one without the other leaves no watched printer.
        spooler.queues.front().name = u"AB";
        // Closes the circle: the monitor calls the forms, and the forms hand clicks, timer and
        // posted messages back to it. It can be done only here, once both exist.
        forms.Bind(&monitor);
    }
    // The monitor is declared after the forms and so is destroyed before them. Unbinding first
    // keeps the forms from holding a pointer to a monitor that is gone.
    ~FormsRig() { forms.Bind(nullptr); }
};

TEST(StatmonWindow, StatesAsShownWithTheirControls) {
    struct Case {
        LPARAM status;
        const char* title;
        const char* detail;
        bool continueOn;
        const char* shot;
    };
    const Case cases[] = {
        {0x00820021, "Paper Jam", "Jam in 2nd feeder section.", false, "paper_jam.png"},
        {Status(7, 129), "Toner Warning", "Toner low", true, "toner_low.png"},
        {Status(7, 128), "Toner Warning", "Toner empty", false, "toner_empty.png"},
        {Status(32, 130), "Paper Empty", "2nd feeder paper empty", false, "paper_empty.png"},
        {Status(125, 0), "Manual Duplex Middle", "", true, "manual_duplex.png"},
        {Status(1, 131), "Service Call", "H.V. abonormality.", false, "service_call.png"},
        {Status(112, 129), "Printe is busy for other job", "", false, "busy.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        FormsRig rig;
        // The count runs on from case to case, so each case compares with the number taken just
        // before its own status.
        const int beeps = plat::forms::BeepCount();
        rig.monitor.OnStatus(c.status);
        statmon::StatusWindow* w = rig.forms.Window();
        // There is no window until a status opens one. The assertion ends the test before the
        // pointer is used.
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->StayOnTop());
        EXPECT_EQ(GetActiveWindow(), w->Handle());
        EXPECT_EQ(w->Caption(), "TESSARO MFP Status Monitor");
        EXPECT_EQ(FindWindowA(nullptr, "TESSARO MFP Status Monitor"), w->Handle());
        EXPECT_EQ(w->Text(statmon::IDC_TITLE), c.title);
        EXPECT_EQ(w->Text(statmon::IDC_DETAIL), c.detail);
        EXPECT_EQ(w->Text(statmon::IDC_CONTINUE), "Continue");
        EXPECT_EQ(w->Text(statmon::IDC_DELETE), "Delete");
        EXPECT_EQ(w->Enabled(statmon::IDC_CONTINUE), c.continueOn);
        EXPECT_TRUE(w->Enabled(statmon::IDC_DELETE));
        EXPECT_EQ(plat::forms::BeepCount(), beeps + 1);
        // Rendering the widget into an image needs no visible screen. A failed write fails the
        // test too, so a missing screenshot does not go unnoticed.
        EXPECT_TRUE(w->grab().save(QString::fromStdString((ShotDir() / c.shot).string())));
    }
}

TEST(StatmonWindow, LaidOutFromTheTemplateInItsDialogUnits) {
    FormsRig rig;
    rig.monitor.OnStatus(Status(33, 130));
    statmon::StatusWindow* w = rig.forms.Window();
    ASSERT_NE(w, nullptr);
    // QFontInfo tells which font is really in use, whereas QFont would only repeat what was asked
    // for.
    const QFontInfo font(w->font());
    EXPECT_TRUE(font.fixedPitch()) << font.family().toStdString();
    // The expected sizes are computed from the window's own font. The numbers below are dialog
    // units of the template, so they hold for any font size, where pixel values would not.
    const plat::forms::DialogUnits du(w->font());
    EXPECT_EQ(w->size(), QSize(du.X(150), du.Y(90)));
    EXPECT_EQ(w->Control(statmon::IDC_TITLE)->geometry(), du.Rect(8, 15, 120, 20));
    EXPECT_EQ(w->Control(statmon::IDC_DETAIL)->geometry(), du.Rect(8, 30, 120, 20));
    EXPECT_EQ(w->Control(statmon::IDC_CONTINUE)->geometry(), du.Rect(70, 70, 35, 18));
    EXPECT_EQ(w->Control(statmon::IDC_DELETE)->geometry(), du.Rect(110, 70, 35, 18));
    EXPECT_EQ(w->Control(statmon::IDC_PICTURE)->geometry(), du.Rect(5, 70, 40, 35));
    const auto groups = w->findChildren<QGroupBox*>();
    // Checked before groups[0] is read, and it also shows that the window has just one group box.
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0]->title(), QStringLiteral("Status Message"));
    EXPECT_EQ(groups[0]->geometry(), du.Rect(5, 5, 140, 60));
}

TEST(StatmonWindow, EveryTextIsInTheFont) {
    FormsRig rig;
    rig.monitor.OnStatus(Status(33, 130));
    // A QRawFont stands for one physical font. A character that would be drawn from a substitute
    // font therefore counts as missing here.
    const QRawFont raw = QRawFont::fromFont(rig.forms.Window()->font());
    ASSERT_TRUE(raw.isValid());
    // Strung together without separators, since only the single characters matter.
    std::string texts = "TESSARO MFP Status MonitorStatus MessageContinueDelete";
    // The ranges reach past the highest listed state, 126, and the highest listed value, 136, so
    // the texts for unlisted input are gathered as well.
    for (DWORD state = 0; state < 130; ++state)
        for (DWORD value = 0; value < 140; ++value) {
            const statmon::StatusText t = statmon::TextFor(state, value);
            texts += t.title + t.detail;
        }
    for (char ch : texts) EXPECT_TRUE(raw.supportsCharacter(QChar(ch))) << ch;
}

TEST(StatmonWindow, PostedCommandsActAsClicks) {
    statmon::Options options;
    options.jobMode = true;
    FormsRig rig(options);
    rig.monitor.OnStatus(Status(7, 129));
    HWND window = FindWindowA(nullptr, "TESSARO MFP Status Monitor");
    ASSERT_NE(window, nullptr);
    // Posting only queues the command. Nothing has happened when the call returns, so the event
    // loop has to run before the results are read. 201 is the command of the Continue button, as
    // the ContinueGo entry below confirms.
    ASSERT_TRUE(PostMessageA(window, WM_COMMAND, 201, 0));
    ASSERT_TRUE(formstest::RunUntil([&] { return rig.quit; }));
    EXPECT_EQ(rig.file.Get("Button Event", "ContinueGo"), "1");
    EXPECT_EQ(rig.spooler.jobControls.back(), std::make_pair(DWORD{5}, DWORD{JOB_CONTROL_RESUME}));
    // The forms let go of the window at once, but the window itself is deleted later by the event
    // loop. That is why the search by title needs another run of the loop to come up empty.
    EXPECT_EQ(rig.forms.Window(), nullptr);
    // The closed window is withdrawn once its deletion has run.
    EXPECT_TRUE(formstest::RunUntil([] { return FindWindowA(nullptr, "TESSARO MFP Status Monitor") == nullptr; }));
}

TEST(StatmonWindow, CloseBoxRunsTheCloseRoutine) {
    FormsRig rig;
    rig.monitor.OnStatus(Status(33, 130));
    // Called directly and not posted, so the close routine has finished when it returns and no
    // event loop is needed before the checks.
    rig.forms.Window()->Close();
    EXPECT_TRUE(rig.quit);
    EXPECT_EQ(rig.forms.Window(), nullptr);
    EXPECT_EQ(rig.file.Get("Button Event", "ButtonStatus"), "203");
    EXPECT_EQ(rig.file.Get("LM Printer Status", "CurrentPrinterStatus"), "65534");
}

TEST(StatmonWindow, MainFormIsFoundByClassAndTitleAndTicks) {
    statmon::Options options;
    options.jobMode = true;
    FormsRig rig(options);
    // The language monitor reaches the program through this class and title, so both must match
    // the shared constants. The form is found although it is never shown.
    HWND main = FindWindowA(statuslink::kWindowClass, statuslink::kWindowTitle);
    EXPECT_EQ(main, rig.forms.Main().Handle());
    EXPECT_FALSE(IsWindowVisible(main));
    // Has to be set before OnCreate, as the first tick already reads the attributes.
    rig.spooler.queues.front().info.attributes = 0;  // no bidi: the tick posts "Pause..."
    rig.monitor.OnCreate();
    // The first tick runs at once through the posted timer message, and its
    // own post opens the window with "Pause...".
    ASSERT_TRUE(formstest::RunUntil([&] { return rig.forms.Window() != nullptr; }));
    EXPECT_EQ(rig.forms.Window()->Text(statmon::IDC_TITLE), "Pause...");
    // The language monitor's status and close messages.
    ASSERT_TRUE(PostMessageA(main, statuslink::WM_LM2SM_STATUS, 102, 0x00820021));
    ASSERT_TRUE(formstest::RunUntil([&] { return rig.forms.Window()->Text(statmon::IDC_TITLE) == "Paper Jam"; }));
    // The close message stands for the job's end, which ends the program because this rig is in
    // job mode. Interactively the monitor would stay.
    ASSERT_TRUE(PostMessageA(main, statuslink::WM_LM2SM_CLOSE, 102, 0));
    ASSERT_TRUE(formstest::RunUntil([&] { return rig.quit; }));
}

}  // namespace
