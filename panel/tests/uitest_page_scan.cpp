// The scan dialog's page scan on the offscreen platform, against the driver
// library and the simulated device: the dialog's job fields and copy
// quality reach the engine, a panel cancel request stops the page, and the
// self-closing timer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "driver_harness.h"
#include "error_message.h"
#include "forms/application.h"
#include "forms/dialogs.h"
#include "forms/testing/dialogs.h"
#include "logo_form.h"
#include "main_form.h"
#include "page_scan_engine.h"
#include "panel_ui_support.h"
#include "scan_test_support.h"
#include "status_form.h"
#include "win/window.h"

namespace {

using namespace paneltest;
using plat::forms::test::ScriptedMessageBoxes;

// Runs page scans through the loaded driver library, with a simulated device behind it. SetUp
// leaves the status window registered and a scan button's job selected, so a test changes only the
// fields its case depends on.
class DialogPageScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        plat::forms::SetApplicationTitle("Velto");
        rt552ctest::LampReady(device_);
        MakeProgramFolder(root_);
        // The path must be set before the panel form exists: nothing here opens the driver
        // explicitly, yet the connection is already checked after construction.
        SetDriverPath((mfptest::BinDir() / "libRT552C.so").string());
        logo_ = std::make_unique<velto::TLogoForm>(kProgramPath);
        main_ = std::make_unique<velto::TMainForm>(*logo_);
        logo_->SetMainForm(main_.get());
        // A failed assertion leaves SetUp before status_ is created. TearDown still runs, so it
        // has to cope with null pointers.
        ASSERT_EQ(logo_->Driver.ScannerConnected, 1);
        status_ = std::make_unique<velto::TStatusForm>(*logo_, main_.get());
        status_->show();
        velto::SetStatusForm(status_.get());
        main_->ScanDpi = 100;
        main_->ScanSizeIndex = 9;
        main_->ScanImageType = 1;
        logo_->JobOrigin = 2;  // a scan button's job
    }
    void TearDown() override {
        // Unregister first, because the registration is a raw pointer that would dangle once the
        // window is destroyed.
        velto::SetStatusForm(nullptr);
        status_.reset();
        if (logo_) logo_->SetMainForm(nullptr);
        // The dialog was built on a reference to the panel form, so it goes first, after the panel
        // has dropped its pointer back to it.
        main_.reset();
        logo_.reset();
    }

    velto::PageScanSettings Settings() const {
        velto::PageScanSettings s;
        // The settings are kept as raw bytes. Copying them into a typed object avoids alignment
        // trouble, but the buffer must hold at least sizeof(s) bytes in this layout.
        std::memcpy(&s, logo_->PageScanSettings.data(), sizeof(s));
        return s;
    }

    mfptest::TempRoot root_;
    rt552ctest::SimulatedDevice device_;
    ScriptedMessageBoxes boxes_;
    std::unique_ptr<velto::TLogoForm> logo_;
    std::unique_ptr<velto::TMainForm> main_;
    std::unique_ptr<velto::TStatusForm> status_;
};

TEST_F(DialogPageScanTest, CopyLayoutPageUsesTheCopyQualityPreset) {
    logo_->JobOrigin = 0;  // a copy job
    logo_->CopyMode = 1;
    main_->FuncCombox->hide();
    main_->CopyCombox->setCurrentIndex(0);  // text: highlight 140, shadow 40
    main_->ScanSizeIndex = 3;               // A5: big enough with the copy margins
    velto::PageImage image;
    const int scanned = main_->ScanOnePage(image);
    // Reported before the assertion, so a failed scan also shows what the dialog told the user.
    for (const auto& call : boxes_.Calls()) ADD_FAILURE() << "box: " << call.text << " flags " << call.flags;
    ASSERT_EQ(scanned, 1);
    EXPECT_EQ(image.BitsPerPixel(), 8);
    const velto::PageScanSettings s = Settings();
    EXPECT_EQ(s.Highlight, 140);
    EXPECT_EQ(s.Shadow, 40);
    EXPECT_EQ(s.Mode, velto::kModeGrey);
    EXPECT_EQ(s.Gamma, 200);
    // The copy margins, in 1/300 inch once scanned.
    EXPECT_EQ(s.Top, 7 * 3);
    // SetUp scans at 100 dpi, so the factor to 1/300 inch is 3: (583 - 8) * 3 = 1725, or 5.75
    // inches.
    EXPECT_EQ(s.Width, (583 - 8) * 3);
    EXPECT_EQ(status_->ProgressBar1->value(), 100);
}

TEST_F(DialogPageScanTest, ScanLayoutPageTakesFullToneRange) {
    logo_->CopyMode = 0;
    velto::PageImage image;
    ASSERT_EQ(main_->ScanOnePage(image), 1);
    // With SetUp's job origin and copy mode 0, the copy quality preset must not narrow the tones.
    EXPECT_EQ(Settings().Highlight, 255);
    EXPECT_EQ(Settings().Shadow, 0);
}

TEST_F(DialogPageScanTest, PanelCancelRequestStopsThePage) {
    ASSERT_TRUE(PostMessageA(main_->Handle(), velto::WM_PANEL_REQUEST, 0, 3));
    // The request is only posted, so the flag changes once the message loop runs. The scan starts
    // with the cancel already pending and must not clear it.
    ASSERT_TRUE(RunUntil([&] { return status_->Cancelled == 1; }));
    velto::PageImage image;
    EXPECT_EQ(main_->ScanOnePage(image), 0);
    EXPECT_TRUE(image.Empty());
    EXPECT_EQ(main_->CancelRequested, 1);
    ASSERT_EQ(boxes_.Calls().size(), 1u);
    const velto::ErrorBox expected =
        velto::ComposeErrorMessage(logo_->Texts(), velto::kStatusCancelled, 0, 1, velto::kStyleInformation);
    EXPECT_EQ(boxes_.Calls()[0].text, expected.text);
}

TEST_F(DialogPageScanTest, TimerClosesTheDialogOnceAfterAWarmUpFailure) {
    main_->show();
    logo_->CloseScanRequest = 1;
    main_->Timer1.SetEnabled(true);
    // Firing by hand runs the handler at once, without waiting for the interval.
    main_->Timer1.Fire();
    EXPECT_EQ(logo_->CloseScanRequest, 0);
    // The handler uses up the request and stops its own timer, so the dialog is closed a single
    // time.
    EXPECT_FALSE(main_->Timer1.Enabled());
    EXPECT_FALSE(main_->isVisible());
    EXPECT_EQ(main_->Timer1.Interval(), 200u);
}

}  // namespace
