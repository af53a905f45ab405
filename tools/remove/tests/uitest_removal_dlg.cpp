// The dialog on the offscreen platform: its controls, its commands (which
// show nothing), the about box from the system menu, and OK.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>

#include "about_dlg.h"
#include "driver_removal.h"
#include "forms/application.h"
#include "forms/dialogs.h"
#include "forms/testing/dialogs.h"
#include "removal_dlg.h"
#include "removal_fixture.h"
#include "win/codepage.h"

namespace {

using namespace kestrunetest;
using plat::forms::Form;

// Qt allows one application object per process, so the first call creates it and later calls
// return the same one. argc and argv are static because Qt needs them for as long as the
// application lives.
plat::forms::Application& App() {
    static int argc = 1;
    static char name[] = "kestrune_test";
    static char* argv[] = {name, nullptr};
    static auto* app = new plat::forms::Application(argc, argv);  // lives until the process ends
    return *app;
}

// Members are built in declaration order before SetUp runs, so the temporary root exists before
// removal_ is set up. SetUp then makes sure the application exists before a test body creates a
// dialog.
class KestruneDialog : public ::testing::Test {
protected:
    void SetUp() override { App(); }
    mfptest::TempRoot root_;
    kestrune::DriverRemoval removal_{kestrune::CurrentVersion(), kestrune::InstallIniPath()};
    plat::forms::test::ScriptedMessageBoxes boxes_;
    plat::forms::test::ScriptedModals modals_;
};

TEST_F(KestruneDialog, ControlsInDialogUnitsOfItsFont) {
    kestrune::CRemovalDlg dialog(removal_);
    EXPECT_EQ(dialog.Caption(), "Kestrune");
    EXPECT_EQ(dialog.ClassName(), "CRemovalDlg");
    EXPECT_EQ(dialog.UninstallButton()->text(), "Uninstall");
    EXPECT_EQ(dialog.CopyOemInfButton()->text(), "CopyOEMINF");
    EXPECT_EQ(dialog.OkButton()->text(), QString::fromUtf8("確定"));
    // The default button is the one that Enter presses.
    EXPECT_TRUE(dialog.OkButton()->isDefault());
    // Three buttons of one size, one above the other, inside the dialog.
    const QRect a = dialog.UninstallButton()->geometry(), b = dialog.CopyOemInfButton()->geometry(),
                c = dialog.OkButton()->geometry();
    EXPECT_EQ(a.size(), b.size());
    EXPECT_EQ(b.size(), c.size());
    EXPECT_LT(a.bottom(), b.top());
    EXPECT_LT(b.bottom(), c.top());
    EXPECT_LT(a.left(), b.left());  // 15 against 17 units
    EXPECT_TRUE(QRect(QPoint(0, 0), dialog.size()).contains(c));
    EXPECT_FALSE(dialog.windowIcon().isNull());
}

TEST_F(KestruneDialog, CommandsShowNothingAndTheDialogStaysOpen) {
    InstallDevice(root_);
    WriteFile(root_.c() / "cdrom" / "printer.inf", Inf("DV47k2dr.dll=1", "new printer"));
    WriteFile(root_.c() / "windows" / "install.ini", "[INSTALL]\r\nPRINTERINF=c:\\cdrom\\printer.inf\r\n");
    int result = -1;
    // The script must be registered before ShowModal. It captures locals by reference, which is
    // fine because they outlive the call.
    modals_.Script("CRemovalDlg", [&](Form& form) {
        auto& dialog = static_cast<kestrune::CRemovalDlg&>(form);
        dialog.UninstallButton()->click();
        // Four queues were installed, and the two of the device on USB ports are gone.
        EXPECT_EQ(Printers().size(), 2u);
        EXPECT_TRUE(dialog.isVisible());
        dialog.CopyOemInfButton()->click();
        // This is the new file, not the old one. Uninstall deleted the old oem0.inf, which made 0
        // the first free number for the copy of printer.inf.
        EXPECT_TRUE(fs::exists(root_.c() / "windows" / "inf" / "oem0.inf"));
        EXPECT_TRUE(dialog.isVisible());
        dialog.OkButton()->click();
        return dialog.ModalResultValue();
    });
    kestrune::CRemovalDlg dialog(removal_);
    result = dialog.ShowModal();
    EXPECT_EQ(result, plat::forms::mrOk);
    // No message box was shown, and the next line proves that no second dialog opened either.
    EXPECT_TRUE(boxes_.Calls().empty());
    EXPECT_EQ(modals_.Calls(), std::vector<std::string>{"CRemovalDlg"});
}

TEST_F(KestruneDialog, TheSystemMenuOpensTheAboutBox) {
    kestrune::CRemovalDlg dialog(removal_);
    const auto actions = dialog.SystemMenu()->actions();
    // The lines below index the last two actions, so the test stops here if there are fewer.
    ASSERT_GE(actions.size(), 2);
    EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
    EXPECT_EQ(actions.back()->text(), QString::fromUtf8("關於 Kestrune(&A)..."));
    EXPECT_EQ(actions.back()->data().toUInt(), kestrune::IDM_ABOUTBOX);

    QString version, caption;
    modals_.Script("CAboutDlg", [&](Form& form) {
        auto& about = static_cast<kestrune::CAboutDlg&>(form);
        version = about.VersionText()->text();
        // The caption is in the ANSI code page and has to become UTF-8 before Qt can take it; the
        // version text is already a QString.
        caption = QString::fromUtf8(plat::AnsiToUtf8(about.Caption()).c_str());
        EXPECT_FALSE(about.Icon()->pixmap().isNull());
        about.OkButton()->click();
        return about.ModalResultValue();
    });
    // The menu entry opens the box once and the id at +15 opens it again, while +16 does not,
    // which gives exactly two calls below. Windows uses the low four bits of a system command
    // itself, so one command covers 16 ids.
    actions.back()->trigger();
    dialog.OnSysCommand(kestrune::IDM_ABOUTBOX + 15);  // every id of the about range
    dialog.OnSysCommand(kestrune::IDM_ABOUTBOX + 16);  // beyond it: default handling
    EXPECT_EQ(modals_.Calls(), (std::vector<std::string>{"CAboutDlg", "CAboutDlg"}));
    EXPECT_EQ(version, "Kestrune Version 1.0");
    EXPECT_EQ(caption, QString::fromUtf8("關於 Kestrune"));
}

TEST_F(KestruneDialog, EscapeAndTheCloseBoxEndItWithCancel) {
    // Round 0 presses Escape, key code 27, and round 1 sends the close command. Each round gets
    // its own script and dialog, so the second result cannot be left over from the first.
    for (int way = 0; way < 2; ++way) {
        modals_.Script("CRemovalDlg", [way](Form& form) {
            auto& dialog = static_cast<kestrune::CRemovalDlg&>(form);
            if (way == 0) dialog.PressKey(27);
            else dialog.OnSysCommand(kestrune::SC_CLOSE);
            return dialog.ModalResultValue();
        });
        kestrune::CRemovalDlg dialog(removal_);
        EXPECT_EQ(dialog.ShowModal(), plat::forms::mrCancel) << way;
    }
}

}  // namespace
