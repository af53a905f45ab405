// The panel's mail hand-off on the offscreen platform, through the installed
// mapi32 stand-in and the recorder as the mail composer: the scan dialog's
// e-mail delivery hides the panel and hands the pages over; while the
// composer is open the panel keeps answering and refuses a second e-mail job
// with text 10246; without the library nothing is sent or shown.
#include <QTimer>

#include "panel_forms_fixture.h"
#include "recorder_log.h"
#include "win/codepage.h"
#include "win/root.h"

namespace {

using namespace paneltest;
namespace fs = std::filesystem;
using Args = std::vector<std::string>;

class MailHandOffTest : public PanelFormsTest {
protected:
    void SetUp() override {
        PanelFormsTest::SetUp();
        ASSERT_TRUE(plat::SetRootSetting("mail.composer", composer_.string()));
        mfptest::InstallRecorderAs(composer_);
        fs::create_directories(root_.c() / "My Scans");
        for (const char* name : {"a.bmp", "b.bmp"}) std::ofstream(root_.c() / "My Scans" / name) << "BM";
    }
    void InstallMapi() {
        fs::path system = root_.c() / "windows" / "system32";
        for (const auto& e : fs::directory_iterator(root_.c()))
            if (plat::EqualNoCaseUtf8(e.path().filename().string(), "windows")) system = e.path() / "system32";
        fs::copy_file(mfptest::BinDir() / "system" / "libmapi32.so", system / "libmapi32.so");
    }
    void AttachPages() {
        for (const char* name : {"c:\\My Scans\\a.bmp", "c:\\My Scans\\b.bmp"})
            main_->AttachList->addItem(plat::forms::Text(name));
    }

    fs::path composer_ = root_.path() / "desktop" / "xdg-email";
    fs::path records_ = mfptest::RecorderFolder(root_.path());
};

TEST_F(MailHandOffTest, AScanToEmailHandsThePagesOverWhileThePanelRefusesASecondMail) {
    Start();
    InstallMapi();
    fs::create_directories(records_);
    std::ofstream(records_ / "hold") << "\n";  // the composer stays open
    logo_->show();
    main_->show();
    AttachPages();

    int busyDuring = -1;
    bool panelHiddenDuring = false;
    std::size_t boxesDuring = 0;
    // While the hand-off waits for the composer: the e-mail button is pressed.
    QTimer::singleShot(0, [&] {
        RunUntil([&] { return !mfptest::ReadRecordedStarts(records_).empty(); });
        busyDuring = logo_->MailBusy;
        panelHiddenDuring = !logo_->isVisible();
        logo_->BtnImg1->Click();
        boxesDuring = boxes_.Calls().size();
        fs::remove(records_ / "hold");
    });
    main_->DeliverScans(1, "c:\\My Scans\\a.bmp");

    EXPECT_EQ(busyDuring, 1);
    EXPECT_TRUE(panelHiddenDuring);
    ASSERT_EQ(boxesDuring, 1u);
    EXPECT_EQ(plat::forms::Text(boxes_.Calls()[0].text), RcText(10246));
    EXPECT_TRUE(CallsOf("ScanToDestination").empty());  // the second job did not start
    EXPECT_EQ(logo_->MailBusy, 0);
    EXPECT_EQ(logo_->FirstShowPending, 0);
    EXPECT_EQ(main_->AttachList->count(), 0);
    EXPECT_TRUE(main_->isVisible());  // the scan dialog stays open
    EXPECT_FALSE(logo_->isVisible());
    auto starts = mfptest::ReadRecordedStarts(records_);
    ASSERT_EQ(starts.size(), 1u);
    const std::string scans = (root_.c() / "My Scans").string();
    EXPECT_EQ(starts[0].argv, (Args{composer_.string(), "--attach", scans + "/a.bmp", "--attach", scans + "/b.bmp"}));
}

TEST_F(MailHandOffTest, WithoutTheLibraryNothingIsSentOrShown) {
    Start();
    logo_->show();
    AttachPages();
    main_->DeliverScans(1, "c:\\My Scans\\a.bmp");
    EXPECT_EQ(logo_->MailBusy, 0);
    EXPECT_TRUE(boxes_.Calls().empty());
    EXPECT_EQ(main_->AttachList->count(), 0);
    EXPECT_TRUE(mfptest::WaitForRecordedStarts(records_, 1, 300).empty());
    // Opening the e-mail destination without scanning: an empty message.
    InstallMapi();
    main_->JobHooks.OpenDestination = nullptr;
    main_->AttachList->addItem("c:\\My Scans\\a.bmp");
    logo_->show();
    main_->OpenDestination(1);
    EXPECT_FALSE(logo_->isVisible());
    EXPECT_EQ(main_->AttachList->count(), 1);  // nothing of the last scan is sent
    auto starts = mfptest::ReadRecordedStarts(records_);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].argv, (Args{composer_.string()}));
}

}  // namespace
