// The panel window, the progress window and the message box on the
// offscreen platform: start-up, first show, tray and close, exit (also
// during a job), visible driver reloads, ESC, and a missing rc.ini.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "common_unit.h"
#include "forms/application.h"
#include "forms/dialogs.h"
#include "forms/testing/dialogs.h"
#include "logo_form.h"
#include "main_form.h"
#include "page_scan_engine.h"
#include "panel_ui_support.h"
#include "status_form.h"
#include "win/window.h"

namespace {

using namespace paneltest;
using plat::forms::Text;
using plat::forms::test::ScriptedMessageBoxes;

// SetUp makes no forms. Tests call Start themselves, so they can first prepare the registry or
// choose a driver that fails.
class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        plat::forms::SetApplicationTitle("Velto");
    }

    // The panel and the scan dialog, as WinMain creates them.
    void Start(const std::string& driver = "complete", bool withRcIni = true) {
        // The folder and the driver path come before the panel form, which reads its texts and
        // settings and binds the driver while it is being built.
        MakeProgramFolder(root_, withRcIni);
        // An empty name leaves the driver path as it is.
        if (!driver.empty()) SetDriverPath(FakeDriver(driver));
        logo_ = std::make_unique<velto::TLogoForm>(kProgramPath);
        main_ = std::make_unique<velto::TMainForm>(*logo_);
        logo_->SetMainForm(main_.get());
    }

    void TearDown() override {
        // The check covers a test that never called Start. It also makes a second TearDown
        // harmless, which matters because one test calls it by hand to restart the panel.
        if (logo_) logo_->SetMainForm(nullptr);
        main_.reset();
        logo_.reset();
    }

    QString RcText(int id) const { return Text(logo_->LoadRcString(id)); }

    // Declared before the forms and therefore destroyed after them, so the program folder exists
    // for as long as they do.
    mfptest::TempRoot root_;
    ScriptedMessageBoxes boxes_;
    std::unique_ptr<velto::TLogoForm> logo_;
    std::unique_ptr<velto::TMainForm> main_;
};

TEST_F(PanelTest, StartUpBindsSilentlyAndWritesTheSettingsFile) {
    Start();
    EXPECT_EQ(logo_->Driver.ScannerConnected, 1);
    EXPECT_EQ(logo_->ConnectScanner1->text(), RcText(velto::kScannerBindingTexts.onLine));
    EXPECT_FALSE(logo_->ConnectScanner1->text().isEmpty());
    EXPECT_EQ(logo_->Exit1->text(), QStringLiteral("結束"));
    EXPECT_FALSE(logo_->SendMailLbl->font().bold());  // the reference text of 10241
    const destinations::SettingsFile settings = logo_->Settings();
    EXPECT_EQ(settings.FileName(), "c:\\velto\\VELTO.INI");
    // The default list has two entries. The third one appears only if the document application is
    // registered.
    EXPECT_EQ(settings.ReadInteger("ApInfo", "ApNumber", 0), 2);
    // 1 means that the document application has not been inserted; it turns to 0 once it is in the
    // list.
    EXPECT_EQ(settings.ReadInteger("Papy", "Find", 0), 1);
    EXPECT_EQ(logo_->FirstShowPending, 1);
    EXPECT_TRUE(logo_->Timer1.Enabled());
    // Ten seconds at start-up. The first show shortens this to one second.
    EXPECT_EQ(logo_->Timer1.Interval(), 10000u);
    EXPECT_TRUE(logo_->CoolTrayIcon1.Visible());
    // The panel has not been shown yet, so the button is asked whether it would be visible within
    // it.
    EXPECT_FALSE(logo_->FaxImage->isVisibleTo(logo_.get()));
    EXPECT_EQ(logo_->FaxLbl->text(), RcText(61098));
    EXPECT_TRUE(boxes_.Calls().empty());
    EXPECT_EQ(logo_->ColourModule, nullptr);  // no dvcmms: no colour conversion
    EXPECT_EQ(logo_->IccConvert, nullptr);
}

TEST_F(PanelTest, DocumentApplicationIsInsertedOnce) {
    HKEY key = nullptr;
    // The key's existence is what counts: no value is written, and closing the handle leaves the
    // key in place.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Dorvane\\Papyrant", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    Start();  // present at the very first start: in the default list
    const destinations::SettingsFile settings = logo_->Settings();
    EXPECT_EQ(settings.ReadInteger("ApInfo", "ApNumber", 0), 3);
    EXPECT_EQ(settings.ReadString("2", "DName", ""), "Papyrant");
    // The default is 1, so a missing value cannot pass for the expected 0.
    EXPECT_EQ(settings.ReadInteger("Papy", "Find", 1), 0);
    // Destroys both forms so that Start can imitate a second run. The settings object is a local
    // copy and still names the same file.
    TearDown();
    Start();  // the next start finds Find = 0 and inserts nothing
    EXPECT_EQ(settings.ReadInteger("ApInfo", "ApNumber", 0), 3);
    // With three entries the numbers are 0 to 2. A second insertion would have created entry 3.
    EXPECT_EQ(settings.ReadString("3", "DName", "absent"), "absent");
}

TEST_F(PanelTest, FirstShowStartsTheButtonThreadFillsTheListAndHidesToTheTray) {
    Start();
    logo_->show();
    EXPECT_EQ(logo_->DeviceThreadRun, 1);
    // show sets the run flag at once, but the thread reports its start later, so this is waited
    // for.
    ASSERT_TRUE(RunUntil([&] { return logo_->PollingThreadStarted(); }));
    EXPECT_EQ(main_->FuncCombox->count(), 2);
    // The raw item text carries the entry number after a bar; CaptionOf gives the part before it.
    EXPECT_EQ(main_->FuncCombox->itemText(1), QStringLiteral("Email|1"));
    // The list is filled although the dialog never stays on screen.
    EXPECT_FALSE(main_->isVisible());
    EXPECT_EQ(logo_->FirstShowPending, 0);
    EXPECT_EQ(logo_->Timer1.Interval(), 1000u);
    EXPECT_TRUE(logo_->CoolTrayIcon1.Cycling());
    EXPECT_EQ(logo_->CoolTrayIcon1.CycleInterval(), 200u);
    EXPECT_EQ(logo_->BtnImg2->toolTip(),
              QStringLiteral("C:\\Documents and Settings\\User\\My Documents\\My Pictures\\Velto"));

    // Fired by hand instead of waiting a second. This tick hides the panel and then stops the
    // timer, so it cannot hide the panel again later.
    logo_->Timer1.Fire();  // the tick a second later
    EXPECT_FALSE(logo_->isVisible());
    EXPECT_FALSE(logo_->Timer1.Enabled());

    logo_->CoolTrayIcon1Click();
    EXPECT_TRUE(logo_->isVisible());
    // If a later show repeated the first-show work, the interval would be back at 1000 and the
    // panel would hide itself again.
    EXPECT_EQ(logo_->Timer1.Interval(), 10000u);  // later shows only change visibility
}

TEST_F(PanelTest, DestinationListKeepsBigFiveNamesWhole) {
    Start();
    const destinations::SettingsFile settings = logo_->Settings();
    // 弋 is A4 7C in code page 950: its second byte is "|".
    ASSERT_TRUE(settings.WriteString("0", "FName", "ABCDE\xA4\x7C|0"));
    ASSERT_TRUE(settings.WriteString("1", "FName", "\xA4\x7C"));
    // Calls the show handler directly, so the list is rebuilt from the changed file without
    // putting the dialog on screen.
    main_->FormShow();
    ASSERT_GE(main_->FuncCombox->count(), 2);
    // Bytes A4 7C 7C: the first 7C belongs to the character and the second is the separator. A
    // search byte by byte would cut the name after A4.
    EXPECT_EQ(main_->FuncCombox->CaptionOf(0), QStringLiteral("ABCDE弋"));
    // No separator here at all. The only 7C is half of the character, so the whole text is the
    // caption.
    EXPECT_EQ(main_->FuncCombox->CaptionOf(1), QStringLiteral("弋"));
}

TEST_F(PanelTest, RcIniHoldsEveryTextOfThePageScanEngine) {
    Start();
    // A missing text reads as an empty string and not as an error, so the user would get a blank
    // box. The loop catches that for each message number.
    for (int id : {velto::kPageScanTexts.areaTooSmall, velto::kPageScanTexts.noMemory, velto::kPageScanTexts.warmingUp,
                   velto::kPageScanTexts.warmUpFailed})
        EXPECT_FALSE(RcText(id).isEmpty()) << id;
    // The refusal of a page below half an inch.
    EXPECT_EQ(RcText(velto::kPageScanTexts.areaTooSmall), QStringLiteral("暖機失敗!!"));
}

TEST_F(PanelTest, ClosingHidesToTheTray) {
    Start();
    logo_->show();
    logo_->Close();
    EXPECT_FALSE(logo_->isVisible());
    EXPECT_TRUE(logo_->CoolTrayIcon1.Visible());
    // Closing only hides the window. The driver stays loaded because the program goes on running
    // in the tray.
    EXPECT_NE(logo_->Driver.DriverModule(), nullptr);
    logo_->ShowWindow1Click();
    EXPECT_TRUE(logo_->isVisible());
    logo_->HideWindow1Click();
    EXPECT_FALSE(logo_->isVisible());
}

TEST_F(PanelTest, PanelRequestZeroExitsAndFreesTheDriver) {
    Start();
    ASSERT_TRUE(PostMessageA(logo_->Handle(), velto::WM_PANEL_REQUEST, 0, 7));  // ignored
    // The request number is in the last argument: 0 means exit, and the 5 before it has no
    // influence. The message above has these the other way round, with 0 first and 7 last.
    ASSERT_TRUE(PostMessageA(logo_->Handle(), velto::WM_PANEL_REQUEST, 5, 0));
    // Posted messages arrive in order, so by the time the driver is gone the ignored request has
    // been handled too.
    ASSERT_TRUE(RunUntil([&] { return logo_->Driver.DriverModule() == nullptr; }));
    // Exactly one termination, so the ignored request did not count as an exit.
    EXPECT_EQ(Terminated(), 1);
    // The function table must be emptied together with the module, or its pointers would lead into
    // unloaded code.
    EXPECT_EQ(logo_->Driver.Functions().BoundCount(), 0);
}

TEST_F(PanelTest, ExitDuringAJobCancelsItAndRunsAfterIt) {
    Start();
    {
        // Marks a job as running for as long as this block lasts. The exit asked for inside it is
        // kept until the scope ends.
        velto::JobScope job(logo_->Jobs());
        logo_->Exit1Click(logo_->Exit1);
        EXPECT_EQ(main_->CancelRequested, 1);
        EXPECT_NE(logo_->Driver.DriverModule(), nullptr);  // the job may still be inside the driver
        EXPECT_EQ(Terminated(), 0);
    }
    // Leaving the block ended the job, and that alone ran the delayed exit: no message loop is
    // needed in between.
    EXPECT_EQ(logo_->Driver.DriverModule(), nullptr);
    EXPECT_EQ(Terminated(), 1);
}

TEST_F(PanelTest, FailedInitialisationIsSilentAtStartAndShownWhenAJobReloads) {
    Start("init_scanner_fails");
    EXPECT_TRUE(boxes_.Calls().empty());
    EXPECT_EQ(logo_->Driver.ScannerConnected, 0);
    EXPECT_EQ(logo_->ConnectScanner1->text(), RcText(velto::kScannerBindingTexts.notYetLoaded));

    // With this flag set, a failed load is reported to the user. At start-up the same failure
    // showed no box.
    logo_->Driver.ShowDriverProgress = 1;
    EXPECT_EQ(logo_->Driver.OpenScannerDriver(), 0);
    ASSERT_EQ(boxes_.Calls().size(), 1u);
    const plat::forms::MessageBoxCall box = boxes_.Calls()[0];
    // The message is built as title, colon, error number, space and reason, here with number 155.
    EXPECT_EQ(box.text, logo_->LoadRcString(10216) + ":155 " + logo_->LoadRcString(10228));
    EXPECT_EQ(box.caption, "Velto");
    // 0x1000 makes the box system modal and 0x10 adds the error icon.
    EXPECT_EQ(box.flags, 0x1010u);
    EXPECT_EQ(box.owner, logo_->Handle());
    EXPECT_EQ(velto::StatusForm(), nullptr);  // the progress window is gone again
    // The wait cursor has to be taken back on the failure path too.
    EXPECT_FALSE(plat::forms::Hourglass());
}

TEST_F(PanelTest, PhoneBookShowsTheFaxButtonUntilAReloadWithoutOne) {
    Start("phone_book");
    EXPECT_EQ(logo_->Driver.PhoneBookPresent, 1);
    EXPECT_TRUE(logo_->FaxImage->isVisibleTo(logo_.get()));
    EXPECT_EQ(logo_->FaxLbl->text(), RcText(61099));
    // The new path takes effect at the next open, which replaces the loaded driver and sets the
    // fax controls again from what that driver offers.
    SetDriverPath(FakeDriver("complete"));
    ASSERT_EQ(logo_->Driver.OpenScannerDriver(), 1);
    EXPECT_FALSE(logo_->FaxImage->isVisibleTo(logo_.get()));
    EXPECT_EQ(logo_->FaxLbl->text(), RcText(61098));
}

TEST_F(PanelTest, ButtonThreadReloadChangesControlsOnTheUiThread) {
    Start("no_init_scanner");
    EXPECT_EQ(logo_->ConnectScanner1->text(), RcText(velto::kScannerBindingTexts.offLine));
    SetDriverPath(FakeDriver("complete"));
    std::thread button([&] { logo_->Driver.OpenScannerDriver(); });
    // Joined before the check, so the reload is known to be complete. The text can then be old
    // only because this thread has not run its message loop yet.
    button.join();
    // The change waits for the UI thread.
    EXPECT_EQ(logo_->ConnectScanner1->text(), RcText(velto::kScannerBindingTexts.offLine));
    // Running the loop delivers the waiting change.
    ASSERT_TRUE(RunUntil([&] { return logo_->ConnectScanner1->text() == RcText(velto::kScannerBindingTexts.onLine); }));
}

TEST_F(PanelTest, ErrorMessagesThroughTheMessageBoxService) {
    Start();
    // Kind 0 takes its text from the id and ignores the code; kind 1 works from the code. Code 159
    // has a text of its own without a number, while 150 gives title, number and reason. The style
    // selects the icon: 0, 1 and 2 give 0x10, 0x30 and 0x40, each with 0x1000 added.
    struct Case {
        int kind;
        int code;
        int id;
        int style;
        std::string text;
        UINT flags;
    } const cases[] = {
        {0, 0, 61043, 0, logo_->LoadRcString(61043), 0x1010},
        {1, 159, 0, 1, logo_->LoadRcString(10245), 0x1030},
        {1, 150, 0, 2, logo_->LoadRcString(10216) + ":150 " + logo_->LoadRcString(10225), 0x1040},
    };
    // Mind the order: the call takes code, id, kind and style, while the rows begin with the kind.
    for (const Case& c : cases) velto::ShowErrorMessage(*logo_, main_.get(), c.code, c.id, c.kind, c.style);
    velto::ShowErrorMessage(*logo_, main_.get(), 150, 0, 1, 3);  // shows nothing
    const std::vector<plat::forms::MessageBoxCall> calls = boxes_.Calls();
    // Four calls but three boxes, since style 3 adds none.
    ASSERT_EQ(calls.size(), 3u);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].text, cases[i].text) << i;
        EXPECT_EQ(calls[i].flags, cases[i].flags) << i;
        EXPECT_EQ(calls[i].owner, main_->Handle());
    }
}

TEST_F(PanelTest, BoxIsNotHiddenBehindAProgressWindowOnTop) {
    Start();
    velto::TStatusForm status(*logo_, logo_.get());
    // Registering the window is what lets the message code find it: it is not passed to
    // ShowErrorMessage.
    velto::SetStatusForm(&status);
    status.SetStayOnTop(true);
    status.show();
    velto::ShowErrorMessage(*logo_, logo_.get(), 157, 0, 1, 0);
    // The window gives up its place on top before the box appears; otherwise it could cover a box
    // that is waiting for an answer.
    EXPECT_FALSE(status.StayOnTop());
    EXPECT_EQ(boxes_.Calls().size(), 1u);
}

TEST_F(PanelTest, EscInTheProgressWindowSetsBothFlags) {
    Start();
    velto::TStatusForm status(*logo_, logo_.get());
    EXPECT_EQ(status.CancelLbl->text(), RcText(10247));
    status.show();
    // An ordinary key must change neither flag, so the changes below come from ESC alone.
    status.PressKey('a');
    EXPECT_EQ(status.Cancelled, 0);
    EXPECT_EQ(main_->CancelRequested, 0);
    // 27 is the character code of ESC. The key sets the window's own flag and also the scan
    // dialog's, because different loops watch them.
    status.PressKey(27);
    EXPECT_EQ(status.Cancelled, 1);
    EXPECT_EQ(main_->CancelRequested, 1);
    // Printing stops once ESC was seen; without a window it goes on.
    velto::SetStatusForm(&status);
    EXPECT_EQ(velto::PrintProgress(30), 0);
    velto::SetStatusForm(nullptr);
    // The dialog's cancel flag is still 1 here, so the result depends on the registered window
    // only.
    EXPECT_EQ(velto::PrintProgress(30), 1);
}

TEST_F(PanelTest, WithoutRcIniEveryTextIsEmpty) {
    Start("complete", false);
    EXPECT_TRUE(logo_->ConnectScanner1->text().isEmpty());
    EXPECT_TRUE(logo_->Exit1->text().isEmpty());
    EXPECT_TRUE(logo_->CTo1Img->toolTip().isEmpty());
    // The label turns bold when its text differs from the reference text, and an empty text does.
    EXPECT_TRUE(logo_->SendMailLbl->font().bold());
    // Text 61184 names the scan folders: they lose the product name.
    EXPECT_EQ(logo_->Settings().ReadString("Email", "FilePath", ""),
              "C:\\Documents and Settings\\User\\My Documents\\My Pictures\\");
    velto::ShowErrorMessage(*logo_, logo_.get(), 150, 0, 1, 0);
    ASSERT_EQ(boxes_.Calls().size(), 1u);
    // Only the punctuation and the number are left, because they come from the code and the two
    // texts around them are empty.
    EXPECT_EQ(boxes_.Calls()[0].text, ":150 ");
}

}  // namespace
