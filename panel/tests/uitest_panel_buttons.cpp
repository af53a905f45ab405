// The panel's buttons and menus on the offscreen platform: what each one
// sets and starts, the user buttons' pictures and labels from the settings
// file, the hover highlights, and screenshots of the panel and both layouts
// of the scan dialog.
#include <QImage>

#include "panel_forms_fixture.h"
#include "panel_pictures.h"
#include "picture_combo_box.h"
#include "win/profile.h"
#include "forms/testing/dialogs.h"

namespace {

using namespace paneltest;
using plat::forms::test::ScriptedModals;

class PanelButtonsTest : public PanelFormsTest {};

TEST_F(PanelButtonsTest, ScanAndCopyButtonsSetTheJobAndStartIt) {
    // The handlers are held as member pointers, so one loop can click each button and compare the
    // job that was recorded. When listShown is false, selected is not checked.
    struct Case {
        const char* name;
        void (velto::TLogoForm::*click)();
        const char* entry;
        int jobKind;
        int jobOrigin;
        int copyMode;
        int selected;
        bool listShown;
    };
    // The stored number picks the list entry. WriteEntries adds two entries to the two built-in
    // ones, so 0 to 3 are valid: button 4 stores 3 and gets 3, while button 5 stores 9 and falls
    // back to 0. Button 6 has no stored number and also ends at 0.
    const Case cases[] = {
        {"SpeedButton1", &velto::TLogoForm::SpeedButton1Click, "ScanToDestination", 2, 2, 0, 0, true},
        {"SpeedButton2", &velto::TLogoForm::SpeedButton2Click, "ScanToDestination", 1, 2, 0, 1, true},
        {"SpeedButton4", &velto::TLogoForm::SpeedButton4Click, "ScanToDestination", 4, 2, 0, 3, true},
        {"SpeedButton5", &velto::TLogoForm::SpeedButton5Click, "ScanToDestination", 5, 2, 0, 0, true},  // 9: none
        {"SpeedButton6", &velto::TLogoForm::SpeedButton6Click, "ScanToDestination", 6, 2, 0, 0, true},  // missing
        {"Image21", &velto::TLogoForm::Image21Click, "RunCopyJob", 6, 0, 1, 0, false},
        {"Copy2Btn", &velto::TLogoForm::Copy2BtnClick, "RunCopyJob", 6, 0, 2, 0, false},
        {"Copy4Btn", &velto::TLogoForm::Copy4BtnClick, "RunCopyJob", 6, 0, 4, 0, false},
    };
    Start();
    WriteEntries({"", ""});
    Settings().WriteInteger("BtnNo", "4", 3);
    Settings().WriteInteger("BtnNo", "5", 9);
    // Showing the dialog once fills the destination list. Without that there would be no entries
    // for the buttons to select.
    main_->show();
    main_->hide();
    for (const Case& c : cases) {
        // Starting values that expose a missing assignment: no row expects copy mode 3, so each
        // handler has to set its own. The copy rows expect job kind 6 because a copy button leaves
        // the kind as it was.
        logo_->JobKind = 6;
        logo_->CopyMode = 3;
        // Emptied for each row, so that a size of 1 means this click started exactly one job.
        calls_.clear();
        (logo_.get()->*c.click)();
        ASSERT_EQ(calls_.size(), 1u) << c.name;
        const JobCall& call = calls_[0];
        EXPECT_EQ(call.entry, c.entry) << c.name;
        EXPECT_EQ(call.jobKind, c.jobKind) << c.name;
        EXPECT_EQ(call.jobOrigin, c.jobOrigin) << c.name;
        EXPECT_EQ(call.copyMode, c.copyMode) << c.name;
        // A copy job hides the destination list, so its selection has no meaning there.
        if (c.listShown) {
            EXPECT_EQ(call.selected, c.selected) << c.name;
        }
        EXPECT_EQ(call.listShown, c.listShown) << c.name;
        // Undoes the hiding done by a copy row. Otherwise the next row could find the list hidden
        // by its predecessor and pass for the wrong reason.
        main_->FuncCombox->show();
    }
}

TEST_F(PanelButtonsTest, CopyJobExceptionsAreDropped) {
    Start();
    // Replaces the recording hook with one that throws, to show that the click handler catches the
    // exception instead of passing it on to the event code.
    main_->JobHooks.RunCopyJob = [] { throw std::runtime_error("copy failed"); };
    EXPECT_NO_THROW(logo_->Copy2BtnClick());
    // The mode chosen by the button stays set even though the job failed.
    EXPECT_EQ(logo_->CopyMode, 2);
}

TEST_F(PanelButtonsTest, ConfigurationItemsOpenTheScanDialogSetUpForTheirButton) {
    // A snapshot of the dialog taken while it is open, since the state after it closes need not be
    // the same. The default selected = -1 matches no row.
    struct Seen {
        int jobKind = 0, jobOrigin = 0, copyMode = 0, selected = -1;
        bool listShown = false, listEnabled = false, pagesShown = false, copyTab = false, apTab = false;
        bool copyLabels = false;
        std::string caption;
    };
    // Expected dialog state for each menu item. The items are pointers to data members, because
    // the actions belong to the panel object made by Start. A selected value of -2 means that the
    // selection is not checked.
    struct Case {
        QAction* velto::TLogoForm::*item;
        const char* name;
        int jobKind, jobOrigin, copyMode, selected;
        bool listShown, listEnabled, pagesShown, copyTab, apTab;
        std::string caption;  // after the dialog's show
    };
    Start();
    WriteEntries({"", "", "", "", ""});  // seven entries
    // Seven entries make 0 to 6 valid, so 6 is the highest number that is still accepted. These
    // three numbers come back as the selection in the pdf, Ap and Ap2 rows.
    Settings().WriteInteger("BtnNo", "4", 2);
    Settings().WriteInteger("BtnNo", "5", 3);
    Settings().WriteInteger("BtnNo", "6", 6);
    // Captions are read from the loaded resources rather than spelled out, so the rows follow the
    // text file. The Email row differs: its caption is the name of the mail entry.
    const std::string application = logo_->LoadRcString(61070);
    const std::string print = logo_->LoadRcString(61041);
    // Read the rows against the preset of 5 for both job origin and copy mode. Scan and Email
    // leave the origin at 5, while the others set it to 1. The scan items leave the copy mode at
    // 5, and the three Print items set it to 1, 2 and 4. The list can be changed only for the user
    // buttons; for Scan and Email it is shown but disabled.
    const Case cases[] = {
        {&velto::TLogoForm::ScanConfiguration, "Scan", 1, 5, 5, 0, true, false, true, false, true, application},
        {&velto::TLogoForm::EmailConfiguration, "Email", 2, 5, 5, 1, true, false, false, false, false,
         "Outlook Express"},
        {&velto::TLogoForm::pdfConfiguration, "pdf", 4, 1, 5, 2, true, true, true, false, true, application},
        {&velto::TLogoForm::ApConfiguration, "Ap", 5, 1, 5, 3, true, true, true, false, true, application},
        {&velto::TLogoForm::Ap2Configuration, "Ap2", 6, 1, 5, 6, true, true, true, false, true, application},
        {&velto::TLogoForm::Print1Configuration, "Print1", 7, 1, 1, -2, false, true, true, true, false, print},
        {&velto::TLogoForm::Print2Configuration, "Print2", 7, 1, 2, -2, false, true, true, true, false, print},
        {&velto::TLogoForm::Print3Configuration, "Print3", 7, 1, 4, -2, false, true, true, true, false, print},
    };
    // The first show fills the list, as the panel's first show does.
    main_->show();
    main_->hide();
    // Only the dialog was shown above, not the panel, so the panel's own first-show flag is
    // cleared by hand.
    logo_->FirstShowPending = 0;
    ScriptedModals modals;
    Seen seen;
    // The callback stands in for the user: it runs when a form of this class is opened modally,
    // and its return value becomes the dialog's result. It writes into seen by reference, so seen
    // must outlive the loop.
    modals.Script("TMainForm", [&](plat::forms::Form&) {
        seen.jobKind = logo_->JobKind;
        seen.jobOrigin = logo_->JobOrigin;
        seen.copyMode = logo_->CopyMode;
        seen.selected = main_->FuncCombox->currentIndex();
        // isHidden reports the control's own state. isVisible would also depend on whether its
        // parents are on screen.
        seen.listShown = !main_->FuncCombox->isHidden();
        seen.listEnabled = main_->FuncCombox->isEnabled();
        seen.pagesShown = !main_->SettingPageControl->isHidden();
        seen.copyTab = main_->CopyTabVisible();
        seen.apTab = main_->ApTabVisible();
        seen.copyLabels = !main_->Copylbl->isHidden() && !main_->Scalelbl->isHidden();
        seen.caption = main_->Caption();
        return plat::forms::mrOk;
    });
    for (const Case& c : cases) {
        logo_->JobOrigin = 5;
        logo_->CopyMode = 5;
        // Reset for each row, so a dialog that fails to open shows up as wrong values and not as a
        // repeat of the previous row.
        seen = Seen{};
        (logo_.get()->*c.item)->trigger();
        EXPECT_EQ(seen.jobKind, c.jobKind) << c.name;
        EXPECT_EQ(seen.jobOrigin, c.jobOrigin) << c.name;
        EXPECT_EQ(seen.copyMode, c.copyMode) << c.name;
        if (c.selected != -2) {
            EXPECT_EQ(seen.selected, c.selected) << c.name;
        }
        EXPECT_EQ(seen.listShown, c.listShown) << c.name;
        // Whether a hidden list is enabled does not matter, so the Print rows leave it unchecked.
        if (c.listShown) {
            EXPECT_EQ(seen.listEnabled, c.listEnabled) << c.name;
        }
        EXPECT_EQ(seen.pagesShown, c.pagesShown) << c.name;
        EXPECT_EQ(seen.copyTab, c.copyTab) << c.name;
        EXPECT_EQ(seen.apTab, c.apTab) << c.name;
        if (c.copyTab) {
            EXPECT_TRUE(seen.copyLabels) << c.name;
        }
        EXPECT_EQ(seen.caption, c.caption) << c.name;
    }
    // One modal dialog for each row: no item opened a second form or none at all.
    EXPECT_EQ(modals.Calls().size(), std::size(cases));
    EXPECT_TRUE(CallsOf("ScanToDestination").empty());  // no job ran
    EXPECT_TRUE(CallsOf("RunCopyJob").empty());
}

TEST_F(PanelButtonsTest, SettingsButtonsOpenTheListEditorAndTheFaxButtonOnlyOnLine) {
    // This fake driver leaves the scanner unconnected, which the fax button has to notice.
    Start("no_init_scanner");  // off line
    ASSERT_NE(logo_->Driver.ScannerConnected, 1);
    ScriptedModals modals;
    // Values other than zero, so that the zeros below prove the click reset them.
    logo_->JobOrigin = 2;
    logo_->CopyMode = 4;
    logo_->ScanToImgB->Click();
    EXPECT_EQ(logo_->JobOrigin, 0);
    EXPECT_EQ(logo_->CopyMode, 0);
    logo_->SetupConfiguration->trigger();
    logo_->FaxImage->Click();
    // Three controls were used but only two forms opened. The exact list shows that the fax button
    // did nothing while off line.
    EXPECT_EQ(modals.Calls(), (std::vector<std::string>{"TEditApForm", "TEditApForm"}));
    // Setting the flag is enough: the handler looks at the connection state at the time of the
    // click, so no driver reload is needed.
    logo_->Driver.ScannerConnected = 1;
    logo_->FaxImageClick();
    EXPECT_EQ(modals.Calls().back(), "TPhBkForm");
    EXPECT_EQ(logo_->FileConfiguration->text(), RcText(61046));
    EXPECT_TRUE(logo_->FileConfiguration->associatedObjects().isEmpty());  // on no menu
}

TEST_F(PanelButtonsTest, EmailButtonIsRefusedWhileAMailIsOpen) {
    Start();
    logo_->MailBusy = 1;
    // The refusal has to come before the job starts, so no call may be recorded and a single box
    // must appear.
    logo_->BtnImg1->Click();
    EXPECT_TRUE(calls_.empty());
    ASSERT_EQ(boxes_.Calls().size(), 1u);
    EXPECT_EQ(plat::forms::Text(boxes_.Calls()[0].text), RcText(10246));
    // The flags also carry button and modality bits, so only the icon bits are compared. For
    // example, 0x1030 masked with 0xF0 gives 0x30, the warning icon.
    EXPECT_EQ(boxes_.Calls()[0].flags & MB_ICONMASK, MB_ICONWARNING);
    logo_->MailBusy = 0;
    // A different control for the same mail job. It succeeds once the busy flag is cleared, which
    // shows that the flag alone caused the refusal.
    logo_->Image3->Click();
    EXPECT_EQ(CallsOf("ScanToDestination").size(), 1u);
}

TEST_F(PanelButtonsTest, UserButtonPicturesAndLabelsFromTheSettingsFile) {
    Start();
    WriteEntries({MakeProgram("paint.exe"), "", "", ""});  // six entries, entry 3's program missing
    const destinations::SettingsFile settings = Settings();
    main_->show();
    main_->hide();
    // Reference pictures taken from the panel's fixed buttons. User buttons assigned to entry 0 or
    // 1 must show the same pixels.
    const QImage filePicture = logo_->Image1->Picture().toImage();
    const QImage mailPicture = logo_->Image3->Picture().toImage();

    struct Case {
        const char* button4;  // nullptr: key missing
        const char* button5;
        const char* button6;
        const char* labels[3];
        int entries[3];
    };
    // Six entries make 0 to 5 valid. In the first row the missing key for button 4 becomes 3, its
    // default, and "7" is past the end and becomes 0. In the second row "-4" is below the range
    // and also becomes 0. Numbers within the range are kept.
    const Case cases[] = {
        {nullptr, "7", "1", {"App3", "To File", "Email"}, {3, 0, 1}},
        {"2", "-4", "5", {"App2", "To File", "App5"}, {2, 0, 5}},
    };
    for (const Case& c : cases) {
        const char* values[] = {c.button4, c.button5, c.button6};
        for (int n = 0; n < 3; ++n) {
            // The array index runs from 0 to 2 but the keys are the button numbers, so n = 0
            // stands for key "4".
            const std::string key = std::to_string(n + 4);
            if (values[n])
                settings.WriteString("BtnNo", key, values[n]);
            else  // the key removed
                WritePrivateProfileStringA("BtnNo", key.c_str(), nullptr, settings.FileName().c_str());
        }
        // Does more than draw: it also writes corrected numbers back to the settings file, which
        // the loop below reads again.
        logo_->UpdateButtonImages();
        const QLabel* labels[] = {logo_->lbl4, logo_->lbl5, logo_->lbl6};
        const plat::forms::Image* icons[] = {logo_->Image11, logo_->Image12, logo_->Image14};
        const plat::forms::Image* defaults[] = {logo_->Image5, logo_->Image6, logo_->Image7};
        for (int n = 0; n < 3; ++n) {
            SCOPED_TRACE("button " + std::to_string(n + 4));
            EXPECT_EQ(labels[n]->text(), c.labels[n]);
            // The default of -9 matches no expected entry, so a key that was not written back
            // makes the check fail.
            EXPECT_EQ(settings.ReadInteger("BtnNo", std::to_string(n + 4), -9), c.entries[n]);
            // The built-in picture and the assigned icon are separate controls, and exactly one of
            // the two may be showing.
            EXPECT_TRUE(defaults[n]->isHidden());
            EXPECT_FALSE(icons[n]->isHidden());
            EXPECT_TRUE(icons[n]->Stretch());
            const int entry = c.entries[n];
            if (entry == 0) {
                EXPECT_EQ(icons[n]->Picture().toImage(), filePicture);
            }
            if (entry == 1) {
                EXPECT_EQ(icons[n]->Picture().toImage(), mailPicture);
            }
            // Entry 2 is the program that was really created, so it has an icon. The later entries
            // have no program file.
            if (entry == 2) {
                EXPECT_FALSE(icons[n]->Picture().isNull());
            }
            if (entry >= 3) {
                EXPECT_TRUE(icons[n]->Picture().isNull());  // program missing: no icon, label shown
            }
        }
        // A side effect to know about: the update goes through the buttons in turn and leaves the
        // job kind and the list on the last one, button 6. After the first row the list stands at
        // 1, after the second at 5.
        EXPECT_EQ(logo_->JobKind, 6);
        EXPECT_EQ(main_->FuncCombox->currentIndex(), c.entries[2]);
    }
}

TEST_F(PanelButtonsTest, PanelFirstShowSetsTheButtonPictures) {
    Start();
    // Stored before the first show, so the pictures must come from the file and not from the
    // built-in default.
    Settings().WriteInteger("BtnNo", "4", 1);
    logo_->show();
    // The first show finishes its work later, from the message loop, so the labels are read only
    // once the flag has dropped.
    ASSERT_TRUE(RunUntil([&] { return logo_->FirstShowPending == 0; }));
    EXPECT_EQ(logo_->lbl4->text(), "Email");
    EXPECT_EQ(logo_->lbl5->text(), "To File");  // "5" defaults to 4: beyond a list of two
    EXPECT_FALSE(logo_->Image11->isHidden());
    // The dialog's close after its first show leaves the pictures alone;
    // a later close refreshes them.
    Settings().WriteInteger("BtnNo", "4", 0);
    logo_->JobOrigin = 0;
    main_->show();
    // This close is a later one, so it reads the file again and the label changes from "Email" to
    // "To File".
    main_->Close();
    EXPECT_EQ(logo_->lbl4->text(), "To File");
}

TEST_F(PanelButtonsTest, HoverHighlights) {
    Start();
    using velto::TLogoForm;
    // The three flags tell which group background is expected to be lit. BtnImg2B is its own
    // marker: the control under the mouse is also the one that stays shown.
    struct Case {
        const char* name;
        plat::forms::Image* TLogoForm::*control;
        plat::forms::Image* TLogoForm::*marker;  // nullptr: none shown
        bool mfp, copy, scan;
    };
    // The last two rows have no marker. ScanToImgB lights only its own background, and BkImage,
    // the panel's background, turns all three off.
    const Case cases[] = {
        {"CTo1Img", &TLogoForm::CTo1Img, &TLogoForm::CTo1ImgB, false, true, false},
        {"CTo2Img", &TLogoForm::CTo2Img, &TLogoForm::CTo2ImgB, false, true, false},
        {"CTo3Img", &TLogoForm::CTo3Img, &TLogoForm::CTo3ImgB, false, true, false},
        {"BtnImg1", &TLogoForm::BtnImg1, &TLogoForm::BtnImg1B, false, false, true},
        {"BtnImg2B", &TLogoForm::BtnImg2B, &TLogoForm::BtnImg2B, false, false, true},
        {"BtnImg4", &TLogoForm::BtnImg4, &TLogoForm::BtnImg4B, false, false, true},
        {"BtnImg5", &TLogoForm::BtnImg5, &TLogoForm::BtnImg5B, false, false, true},
        {"BtnImg6", &TLogoForm::BtnImg6, &TLogoForm::BtnImg6B, false, false, true},
        {"ScanToImgB", &TLogoForm::ScanToImgB, nullptr, true, false, false},
        {"BkImage", &TLogoForm::BkImage, nullptr, false, false, false},
    };
    plat::forms::Image* TLogoForm::*copyMarkers[] = {&TLogoForm::CTo1ImgB, &TLogoForm::CTo2ImgB, &TLogoForm::CTo3ImgB};
    plat::forms::Image* TLogoForm::*scanMarkers[] = {&TLogoForm::BtnImg1B, &TLogoForm::BtnImg2B, &TLogoForm::BtnImg4B,
                                                     &TLogoForm::BtnImg5B, &TLogoForm::BtnImg6B};
    // Start from every marker shown, so that each hides the rest of its group.
    for (const Case& c : cases) {
        // Both groups are shown again for each row, since the previous move hid markers. A marker
        // found hidden afterwards was therefore hidden by this move.
        for (auto marker : copyMarkers) (logo_.get()->*marker)->show();
        for (auto marker : scanMarkers) (logo_.get()->*marker)->show();
        (logo_.get()->*c.control)->MouseMove();
        EXPECT_EQ(!logo_->MBtnImgW->isHidden(), c.mfp) << c.name;
        EXPECT_EQ(!logo_->CBtnImgW->isHidden(), c.copy) << c.name;
        EXPECT_EQ(!logo_->SBtnImgW->isHidden(), c.scan) << c.name;
        if (!c.marker) continue;
        const bool copyGroup = c.copy;
        // Within the group under the mouse, only the marker of this control may remain. The other
        // group is checked separately, because a move must not touch it.
        for (auto marker : copyGroup ? std::vector(std::begin(copyMarkers), std::end(copyMarkers))
                                     : std::vector(std::begin(scanMarkers), std::end(scanMarkers)))
            EXPECT_EQ(!(logo_.get()->*marker)->isHidden(), marker == c.marker) << c.name;
        for (auto marker : copyGroup ? std::vector(std::begin(scanMarkers), std::end(scanMarkers))
                                     : std::vector(std::begin(copyMarkers), std::end(copyMarkers)))
            EXPECT_FALSE((logo_.get()->*marker)->isHidden()) << c.name << ": the other group stays";
    }
    // The last row ended on BkImage with every background off, so a handler that did something
    // here would show up as a lit background.
    logo_->ScanToImgW->MouseMove();  // does nothing
    EXPECT_TRUE(logo_->MBtnImgW->isHidden());
}

TEST_F(PanelButtonsTest, ControlsHintsAndMenus) {
    Start();
    // The three rows share their left edge and width, and each overlaps the next by one pixel: 144
    // + 33 = 177, while the second starts at 176.
    EXPECT_EQ(logo_->CTo1Img->geometry(), QRect(184, 144, 185, 33));
    EXPECT_EQ(logo_->CTo2Img->geometry(), QRect(184, 176, 185, 33));
    EXPECT_EQ(logo_->CTo3Img->geometry(), QRect(184, 208, 185, 41));
    EXPECT_EQ(logo_->CTo1Img->toolTip(), RcText(61051));
    EXPECT_EQ(logo_->BtnImg1->toolTip(), RcText(61054));
    EXPECT_EQ(logo_->CTo1Img->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(logo_->BkImage->Stretch());
    // The context menu belongs to the control under the mouse, so each group of buttons needs its
    // own menu to reach the matching configuration item.
    EXPECT_EQ(logo_->CTo1Img->PopupMenu(), logo_->PrintPopupMenu);
    EXPECT_EQ(logo_->Image3->PopupMenu(), logo_->EmailConfigPopMenu);
    EXPECT_EQ(logo_->Image1->PopupMenu(), logo_->ScanConfigPopMenu);
    EXPECT_EQ(logo_->ScanToImgB->PopupMenu(), logo_->SetupPopupMenu);
    // Compares the whole list, so an extra item in the menu fails as well as a missing one.
    EXPECT_EQ(logo_->PdfPopupMenu->actions(), QList<QAction*>{logo_->pdfConfiguration});
    EXPECT_EQ(logo_->Ap2PopupMenu->actions(), QList<QAction*>{logo_->Ap2Configuration});
    EXPECT_FALSE(logo_->Image1->Picture().isNull());
    EXPECT_FALSE(logo_->Image7->Picture().isNull());
}

TEST_F(PanelButtonsTest, ScreenshotsOfThePanelAndBothLayouts) {
    Start();
    WriteEntries({MakeProgram("paint.exe")});
    logo_->show();
    ASSERT_TRUE(RunUntil([&] { return logo_->FirstShowPending == 0; }));
    // The first show may end with the panel hidden in the tray, so it is brought back before the
    // picture is taken.
    logo_->ShowPanel();
    ASSERT_TRUE(RunUntil([&] { return logo_->isVisible(); }));
    // isVisible is right here, unlike in the layout checks: the picture needs the control and all
    // its parents on screen.
    for (QWidget* w : std::initializer_list<QWidget*>{logo_->CTo1Img, logo_->BtnImg1, logo_->Image3, logo_->Image11,
                                                      logo_->lbl4, logo_->ScanToImgB})
        EXPECT_TRUE(w->isVisible());
    // save returns false when the file cannot be written, so the check covers the output folder as
    // well as the drawing.
    EXPECT_TRUE(logo_->grab().save(QString::fromStdString((ScreenshotDir() / "panel.png").string())));

    ScriptedModals modals;
    // The picture is taken inside the callback because the dialog is on screen only while it is
    // modal.
    modals.Script("TMainForm", [&](plat::forms::Form& form) {
        EXPECT_TRUE(main_->SettingPageControl->isVisible());
        EXPECT_TRUE(main_->FuncCombox->isVisible());
        EXPECT_FALSE(main_->ScanPageControl->isVisible());
        EXPECT_TRUE(form.grab().save(QString::fromStdString((ScreenshotDir() / "scan_dialog_scan.png").string())));
        return plat::forms::mrOk;
    });
    logo_->pdfConfiguration->trigger();
    // Scripts the same form anew for the copy layout. It has to come after the first trigger,
    // which still needs the scan script.
    modals.Script("TMainForm", [&](plat::forms::Form& form) {
        EXPECT_TRUE(main_->ScanPageControl->isVisible());
        EXPECT_TRUE(main_->CopyCombox->isVisible());
        EXPECT_TRUE(main_->CopyCSpinEdt->isVisible());
        // Asks whether the list would show if its dialog did, so the answer does not depend on the
        // dialog's own visibility.
        EXPECT_FALSE(main_->FuncCombox->isVisibleTo(main_.get()));
        EXPECT_TRUE(form.grab().save(QString::fromStdString((ScreenshotDir() / "scan_dialog_copy.png").string())));
        return plat::forms::mrOk;
    });
    logo_->Print1Configuration->trigger();
    EXPECT_EQ(modals.Calls().size(), 2u);
}

}  // namespace
