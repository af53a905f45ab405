// The panel's device button thread on the offscreen platform against the
// simulated device: key presses posted to the scan dialog as
// WM_PANEL_REQUEST, the scan key's item, the mail warning, and the tray
// caption while the device goes away and comes back, and while it is there
// but its driver does not load.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "driver_harness.h"
#include "panel_test_device.h"
#include "forms/application.h"
#include "forms/dialogs.h"
#include "forms/testing/dialogs.h"
#include "logo_form.h"
#include "main_form.h"
#include "panel_ui_support.h"
#include "polling_view.h"
#include "driver_binding/twain_key.h"

namespace {

using namespace paneltest;
using Request = std::pair<WPARAM, LPARAM>;

// The scan dialog, recording the panel requests it receives.
class RecordingMainForm : public velto::TMainForm {
public:
    using TMainForm::TMainForm;
    std::vector<Request> requests;

protected:
    void OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == velto::WM_PANEL_REQUEST && lParam != 0) requests.emplace_back(wParam, lParam);
        TMainForm::OnWindowMessage(message, wParam, lParam);
    }
};

class PollingThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        plat::forms::SetApplicationTitle("Velto");
        MakeProgramFolder(root_);
        SetDriverPath(DriverPath());
        SetTwainValue("VID", "7A3E");
        SetTwainValue("PID", "6B15");
        logo_ = std::make_unique<velto::TLogoForm>(kProgramPath);
        main_ = std::make_unique<RecordingMainForm>(*logo_);
        logo_->SetMainForm(main_.get());
    }
    void TearDown() override {
        logo_->SetMainForm(nullptr);
        logo_.reset();  // stops the thread, also while it waits on the device
        main_.reset();
    }
    void Press(const std::string& key) {
        std::string out;
        ASSERT_TRUE(device_->Control("key " + key, out)) << out;
    }
    QString Caption(int id) const { return plat::forms::Text(logo_->LoadRcString(id)); }
    virtual std::string DriverPath() const { return (mfptest::BinDir() / "libRT552C.so").string(); }

    mfptest::TempRoot root_;
    rt552ctest::SimulatedDevice device_{WithHid()};
    plat::forms::test::ScriptedMessageBoxes boxes_;
    std::unique_ptr<velto::TLogoForm> logo_;
    std::unique_ptr<RecordingMainForm> main_;
};

TEST_F(PollingThreadTest, KeysArePostedToTheScanDialog) {
    ASSERT_EQ(logo_->Driver.ScannerConnected, 1);
    logo_->show();
    ASSERT_TRUE(RunUntil([&] { return logo_->PollingThreadStarted(); }));
    main_->FuncCombox->setVisible(false);

    Press("0 0 2 1");  // the application key of entry 1
    ASSERT_TRUE(RunUntil([&] { return main_->requests.size() == 1; }));
    EXPECT_EQ(main_->requests[0], Request(1, velto::kRequestScanToEntry));
    EXPECT_EQ(logo_->DeviceAppIndex, 1);
    EXPECT_EQ(logo_->JobOrigin, 2);

    Press("0 0 1 0");  // the scan key: no [3] "FName" counts as the document application
    ASSERT_TRUE(RunUntil([&] { return main_->requests.size() == 2; }));
    EXPECT_EQ(main_->requests[1], Request(0, velto::kRequestScanDialog));
    EXPECT_TRUE(main_->FuncCombox->isVisibleTo(main_.get()));

    Press("0 4 0 0");
    ASSERT_TRUE(RunUntil([&] { return main_->requests.size() == 3; }));
    EXPECT_EQ(main_->requests[2], Request(0, velto::kRequestCancel));

    logo_->MailBusy = 1;
    Press("0 0 2 0");
    ASSERT_TRUE(RunUntil([&] { return boxes_.Calls().size() == 1; }));
    EXPECT_EQ(boxes_.Calls()[0].text, logo_->LoadRcString(velto::kPollingTexts.finishMailFirst));
    EXPECT_EQ(main_->requests.size(), 3u);
}

TEST_F(PollingThreadTest, TrayCaptionFollowsTheDevice) {
    logo_->show();
    ASSERT_TRUE(RunUntil([&] { return logo_->PollingThreadStarted(); }));
    EXPECT_EQ(logo_->ConnectScanner1->text(), Caption(velto::kScannerBindingTexts.onLine));
    // Reading reports: a key reaches the dialog.
    Press("0 4 0 0");
    ASSERT_TRUE(RunUntil([&] { return main_->requests.size() == 1; }));

    device_->Vanish();
    ASSERT_TRUE(
        RunUntil([&] { return logo_->ConnectScanner1->text() == Caption(velto::kScannerBindingTexts.offLine); }));
    EXPECT_EQ(logo_->Driver.ScannerConnected, 0);

    ASSERT_TRUE(device_->Appear());
    // The next round (2 s later) loads the driver again through the binding.
    ASSERT_TRUE(RunUntil([&] { return logo_->Driver.ScannerConnected == 1; }));
    ASSERT_TRUE(
        RunUntil([&] { return logo_->ConnectScanner1->text() == Caption(velto::kScannerBindingTexts.onLine); }));
    EXPECT_NE(logo_->Driver.DriverModule(), nullptr);
    Press("0 4 0 0");
    ASSERT_TRUE(RunUntil([&] { return main_->requests.size() == 2; }));
}

// A driver whose scanner initialisation fails, from the panel's start on.
class DriverFailsPollingThreadTest : public PollingThreadTest {
protected:
    std::string DriverPath() const override { return FakeDriver("init_scanner_fails"); }
};

TEST_F(DriverFailsPollingThreadTest, TrayCaptionStaysOffLineWhileTheDriverDoesNotLoad) {
    ASSERT_EQ(logo_->Driver.ScannerConnected, 0);
    std::vector<QString> shown;  // every caption the tray item took
    QObject scope;               // ends the recording with the test
    QObject::connect(logo_->ConnectScanner1, &QAction::changed, &scope, [&] {
        const QString text = logo_->ConnectScanner1->text();
        if (shown.empty() || shown.back() != text) shown.push_back(text);
    });
    const long before = Terminated();
    logo_->show();
    ASSERT_TRUE(RunUntil([&] { return logo_->PollingThreadStarted(); }));
    // Each round finds the device and tries the driver once (each failed load
    // ends it once): two rounds, 2 s apart.
    ASSERT_TRUE(RunUntil([&] { return Terminated() >= before + 2; }, 30000));
    ASSERT_TRUE(RunUntil([&] { return shown.size() >= 1; }));
    EXPECT_EQ(shown, std::vector<QString>{Caption(velto::kScannerBindingTexts.offLine)});
    EXPECT_EQ(logo_->Driver.ScannerConnected, 0);
}

}  // namespace
