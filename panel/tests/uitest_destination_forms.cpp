// The preferences dialog and the application list editor on the offscreen
// platform: what each mode shows and writes, the refusals, Delete, New at
// the limit and FormClose; after every operation the editor's rows, its
// hidden lists, the scan dialog's pictures and destination box and the
// settings file agree.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "destinations/ap_list_edit.h"
#include "panel_forms_fixture.h"
#include "win/profile.h"
#include "forms/testing/dialogs.h"

namespace {

using namespace paneltest;
using plat::forms::AnsiText;
using plat::forms::Text;
using plat::forms::test::ScriptedModals;

// The tests change the settings file, the editor or the form fields directly and then call the
// click handlers themselves, so a handler runs even when its button is disabled. ExpectAligned is
// the shared check after an operation, and the fixture comparisons pin the whole file where single
// keys would miss a stray write.
class DestinationFormsTest : public PanelFormsTest {
protected:
    // The panel with entries 0-1 and programs at 2 and 3, the editor shown.
    void OpenEditor(int programs = 2) {
        // Order matters here: the panel starts, the program files are made, and their paths go
        // into the settings file before either list is shown. With the default of 2, p0.exe
        // becomes entry 2 and p1.exe entry 3, because entries 0 and 1 come first.
        Start();
        std::vector<std::string> paths;
        for (int i = 0; i < programs; ++i) {
            std::string file = "p";
            file += std::to_string(i);
            file += ".exe";
            paths.push_back(MakeProgram(file));
        }
        WriteEntries(paths);
        // The loop runs over entry numbers, not program numbers, hence the start at 2. Two
        // programs get the names "Program 2" and "Program 3", which column 0 of the editor is
        // later compared with.
        for (int i = 2; i < programs + 2; ++i) {
            std::string name = "Program ";
            name += std::to_string(i);
            Settings().WriteString(std::to_string(i), "Name", name);
        }
        main_->show();  // the scan dialog takes its list from the file
        main_->hide();
        editAp_->show();
    }

    // The settings file is the reference and each view is compared with it. The three hidden lists
    // leave out entries 0 and 1, so with ApNumber 4 the tree, pictures and box hold 4 items and
    // the hidden lists 2. The argument names the operation just done, to tell several calls in one
    // test apart.
    void ExpectAligned(const char* after) const {
        const destinations::SettingsFile file = Settings();
        // A missing ApNumber reads as -1, which no item count can equal, so a damaged file fails
        // here and does not pass as an empty list.
        const int n = file.ReadInteger("ApInfo", "ApNumber", -1);
        // The counts are asserted before the loop because the loop dereferences items by index. A
        // failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_EQ(editAp_->ApListView->topLevelItemCount(), n) << after;
        ASSERT_EQ(editAp_->NameList->count(), n - 2) << after;
        ASSERT_EQ(editAp_->PathList->count(), n - 2) << after;
        ASSERT_EQ(editAp_->FlagList->count(), n - 2) << after;
        ASSERT_EQ(main_->ImageList1.Count(), n) << after;
        ASSERT_EQ(main_->FuncCombox->count(), n) << after;
        for (int i = 0; i < n; ++i) {
            const std::string section = std::to_string(i);
            const std::string fName = file.ReadString(section, "FName", "");
            EXPECT_EQ(AnsiText(main_->FuncCombox->itemText(i)), fName) << after << " entry " << i;
            // FName is the DName, a bar and the entry's own number, such as "NewOne|4". When an
            // entry moves, the number has to move with it, so this also catches a deletion that
            // shifts sections without rewriting FName.
            EXPECT_EQ(fName, file.ReadString(section, "DName", "") + "|" + section) << after;
            EXPECT_EQ(AnsiText(editAp_->ApListView->topLevelItem(i)->text(1)), destinations::FNameNamePart(fName))
                << after << " entry " << i;
            // Row i of the tree matches item i - 2 of the hidden lists: entry 2 is item 0. Column
            // 0 is compared only from here on, since it comes from the Name key of the program
            // entries.
            if (i >= 2) {
                EXPECT_EQ(AnsiText(editAp_->NameList->item(i - 2)->text()), destinations::FNameNamePart(fName)) << after;
                EXPECT_EQ(AnsiText(editAp_->PathList->item(i - 2)->text()), file.ReadString(section, "Path", ""))
                    << after;
                EXPECT_EQ(AnsiText(editAp_->ApListView->topLevelItem(i)->text(0)), file.ReadString(section, "Name", ""))
                    << after;
            }
        }
    }

    // The mode, and for mode 1 EditEntryIndex too, must be set before the call, as the dialog is
    // filled for them when it is shown. Hiding it first makes this a new showing even when an
    // earlier step left it open.
    void ShowSetup(int mode) {
        main_->PreferencesMode = mode;
        setup_->hide();
        setup_->show();
    }
    // Puts the three texts in without any key events; the caller still has to click Apply or OK to
    // have them checked and stored.
    void TypeEntry(const std::string& path, const std::string& name, const std::string& dName) {
        setup_->PathEdit->setText(Text(path));
        setup_->NameEdit->setText(Text(name));
        setup_->DeviceEdit->setText(Text(dName));
    }
    // The settings file against a fixture; MFP_UPDATE_FIXTURES=1 rewrites it.
    void ExpectFixture(const std::string& name) const {
        // With the variable set, the file is written and the comparison is skipped, so such a run
        // proves nothing about the contents. Both sides are read in binary so that line endings
        // count. A fixture that cannot be opened reads as empty text and fails against a settings
        // file with contents.
        const auto fixture = std::filesystem::path(FIXTURE_DIR) / name;
        if (std::getenv("MFP_UPDATE_FIXTURES")) {
            std::ofstream(fixture, std::ios::binary) << FileText();
            return;
        }
        std::ifstream in(fixture, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(FileText(), text.str()) << name;
    }
    // Reads the file from disk on each call, so a text taken before an operation can be compared
    // with one taken after it. A file that cannot be opened gives an empty string.
    std::string FileText() const {
        std::ifstream in(root_.c() / "velto" / "VELTO.INI", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(DestinationFormsTest, EditorShowsOneRowPerEntryInStepWithTheScanDialog) {
    // The size checks are relations between controls, not fixed pixels, so they hold for other
    // fonts and control sizes as long as the form keeps the same margins.
    OpenEditor();
    ExpectAligned("show");
    EXPECT_EQ(editAp_->ApListView->columnCount(), 5);
    EXPECT_EQ(logo_->CopyMode, 0);
    EXPECT_FALSE(editAp_->RenameBtn->isEnabled());
    EXPECT_EQ(editAp_->height(), editAp_->ApListView->height() + editAp_->AddBtn->width() + 40);
    EXPECT_EQ(editAp_->width(), editAp_->OkBtn->x() + editAp_->OkBtn->width() + 20);
    EXPECT_EQ(editAp_->ApListView->width(), editAp_->width() - 20);
    EXPECT_EQ(editAp_->AddBtn->y(), editAp_->ApListView->y() + editAp_->ApListView->height() + 10);
    // The trailing space belongs to the expected cell text.
    EXPECT_EQ(AnsiText(editAp_->ApListView->topLevelItem(2)->text(4)), "200 ");
    editAp_->hide();
    editAp_->show();  // a second showing keeps the rows
    ExpectAligned("second show");
}

TEST_F(DestinationFormsTest, AddModeAppliesANewEntryThenModifiesIt) {
    OpenEditor();
    ShowSetup(0);
    EXPECT_EQ(setup_->height(), setup_->PathLbl->height() * 3 + setup_->PathEdit->height() * 3 +
                                    setup_->SetupPageControl->height() + setup_->OKButton->height() + 61);
    EXPECT_EQ(setup_->NameLbl->y(), setup_->PathEdit->y() + setup_->PathEdit->height() + 2);
    EXPECT_EQ(setup_->OKButton->y(), setup_->SetupPageControl->y() + setup_->SetupPageControl->height() + 2);
    EXPECT_EQ(setup_->FuncImgTypeComboBox->currentIndex(), 0);
    EXPECT_FALSE(setup_->FuncContrastTrackBar->isEnabled());  // line art
    EXPECT_EQ(setup_->FuncFileFormatComboBox->count(), 3);    // PDF, BMP, TIFF
    EXPECT_EQ(setup_->FuncFileFormatComboBox->currentIndex(), 2);
    EXPECT_EQ(setup_->FuncResComboBox->count(), 11);
    EXPECT_EQ(setup_->FuncSizeComboBox->count(), 5);  // business card with CopyMode 0
    const std::string program = MakeProgram("new.exe");
    TypeEntry(program, "New Program", "NewOne");
    setup_->FuncImgTypeComboBox->setCurrentIndex(2);
    // The change handler is called explicitly after the index is set; the contrast bar, disabled
    // for line art, has to be enabled before a contrast is entered.
    setup_->FuncImgTypeComboBoxChange();
    EXPECT_TRUE(setup_->FuncContrastTrackBar->isEnabled());
    setup_->FuncContrastTrackBar->setValue(3);
    setup_->ApplyButtonClick();
    EXPECT_FALSE(setup_->ApplyButton->isEnabled());
    ExpectAligned("add");
    const destinations::SettingsFile file = Settings();
    // Entries 0 to 3 exist, so the new one takes number 4. Its data is split: section "4" holds
    // the names, path and Format, while the section named after the DName holds the scan settings.
    EXPECT_EQ(file.ReadString("4", "FName", ""), "NewOne|4");
    EXPECT_EQ(file.ReadString("4", "Path", ""), program);
    // Format is one less than the image type's position: position 2 gives 1, and line art at
    // position 0 gives -1.
    EXPECT_EQ(file.ReadInteger("4", "Format", 0), 1);
    EXPECT_EQ(file.ReadInteger("NewOne", "File", -1), 2);  // TIFF
    EXPECT_EQ(file.ReadInteger("NewOne", "Contrast", 0), 3);
    // Apply turns the dialog from adding to modifying and points it at the new entry. Without both
    // changes the next Apply would add a second entry in place of changing number 4.
    EXPECT_EQ(main_->PreferencesMode, 1);
    EXPECT_EQ(editAp_->EditEntryIndex, 4);
    EXPECT_EQ(AnsiText(editAp_->ApListView->topLevelItem(4)->text(2)), logo_->LoadRcString(61006));

    // A second Apply in the same showing changes the new entry.
    setup_->DeviceEdit->setText(QStringLiteral("Renamed"));
    setup_->FuncFileFormatComboBox->setCurrentIndex(3);  // JPEG
    setup_->ApplyButtonClick();
    ExpectAligned("second apply");
    EXPECT_EQ(file.ReadString("4", "FName", ""), "Renamed|4");
    EXPECT_EQ(file.ReadInteger("Renamed", "File", -1), 3);
    // Still 5: the two original entries, the two programs and the one added, now under its new
    // name.
    EXPECT_EQ(file.ReadInteger("ApInfo", "ApNumber", 0), 5);
    ExpectFixture("setup_add_then_modify.INI");
}

TEST_F(DestinationFormsTest, OkOnAnUnchangedDialogWrites) {
    OpenEditor();
    // Entry 3 has to be chosen before the showing, since the dialog loads that entry's values
    // then.
    editAp_->EditEntryIndex = 3;
    ShowSetup(1);
    EXPECT_TRUE(setup_->PathEdit->isEnabled());  // a program entry
    setup_->OKButtonClick();
    const destinations::SettingsFile file = Settings();
    EXPECT_FALSE(setup_->isVisible());
    EXPECT_EQ(file.ReadInteger("App3", "Resolution", -1), 2);
    // The readers' position 2 lies beyond BMP, TIFF (line art, Format -1):
    // nothing is selected, and the first item is stored.
    EXPECT_EQ(setup_->FuncFileFormatComboBox->currentIndex(), -1);
    EXPECT_EQ(file.ReadInteger("App3", "File Format", -1), 0);
    // File holds a format code and not the position in the box: BMP is the first item of this
    // shorter list but keeps code 1, as TIFF keeps 2 and JPEG 3 in the test above.
    EXPECT_EQ(file.ReadInteger("App3", "File", -1), 1);  // BMP
    ExpectFixture("setup_modify_unchanged.INI");
    ExpectAligned("ok");
}

TEST_F(DestinationFormsTest, BrowseButtonsGoThroughTheFileDialogs) {
    OpenEditor();
    ShowSetup(0);
    // The answers are used in the order given: one for the program dialog, then two for the folder
    // dialog, the last being a cancel.
    plat::forms::test::ScriptedFileDialogs dialogs;
    dialogs.Answer(std::string("c:\\tools\\p0.exe"));
    dialogs.Answer(std::string("c:\\scans"));
    dialogs.Answer(std::nullopt);
    // The two similarly named fields differ: BrowseBtn fills PathEdit with a program, and BrowBtn
    // fills PathEdt with a folder.
    setup_->BrowseBtnClick();
    setup_->BrowBtnClick();
    setup_->BrowBtnClick();  // cancelled: the folder stays
    const std::vector<plat::forms::FileDialogCall> calls = dialogs.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, plat::forms::FileDialogCall::Kind::Open);
    EXPECT_EQ(calls[0].filter, "[*.exe]|*.exe");
    EXPECT_EQ(calls[0].title, logo_->LoadRcString(61071));
    EXPECT_EQ(calls[1].kind, plat::forms::FileDialogCall::Kind::Folder);
    EXPECT_EQ(calls[1].title, logo_->LoadRcString(61068));
    EXPECT_EQ(setup_->PathEdit->text(), QStringLiteral("c:\\tools\\p0.exe"));
    EXPECT_EQ(setup_->PathEdt->text(), QStringLiteral("c:\\scans"));
}

TEST_F(DestinationFormsTest, UpdateRebuildsTheViews) {
    OpenEditor();
    Settings().WriteInteger("ApInfo", "DefaultNumber", 2);
    editAp_->UpdateBtnClick();
    // The rebuild must neither lose nor reorder entries: the count stays at 2 + 2 = 4, and entry 3
    // is still the second program, p1.exe.
    EXPECT_EQ(Settings().ReadInteger("ApInfo", "ApNumber", 0), 4);
    EXPECT_EQ(Settings().ReadString("3", "Path", ""), "c:\\tools\\p1.exe");
    ExpectAligned("update");
}

TEST_F(DestinationFormsTest, RefusedFieldsWriteNothing) {
    OpenEditor();
    ShowSetup(0);
    // Taken after the dialog is shown, so that only a write by one of the refused Applies can make
    // the final comparison fail.
    const std::string before = FileText();
    // The program exists and its path is filled in for each case, which leaves the name fields as
    // the cause of the refusal.
    const std::string program = MakeProgram("x.exe");
    struct Case {
        const char* name;
        const char* dName;
        int textId;
    };
    // Two of the names clash with the file's layout: a DName is used as a section name, where
    // "ApInfo" already holds the entry count, and the bar separates name and number in FName.
    const Case cases[] = {{"Name", "TooLongName", 61039}, {"", "Ok", 61064}, {"Name", "ApInfo", 61201},
                          {"Name", "a|b", 61201}};
    for (const Case& c : cases) {
        TypeEntry(program, c.name, c.dName);
        setup_->ApplyButtonClick();
        EXPECT_FALSE(setup_->ApplyButton->isEnabled()) << c.dName;
        ASSERT_FALSE(boxes_.Calls().empty());
        EXPECT_EQ(boxes_.Calls().back().text, logo_->LoadRcString(c.textId)) << c.dName;
    }
    EXPECT_EQ(FileText(), before);
    ExpectAligned("refusals");
}

// A resolution above 300 dpi (position 5, 350 dpi, on) warns with its own
// text in the warning style; 300 dpi and below say nothing.
TEST_F(DestinationFormsTest, AHighResolutionWarns) {
    OpenEditor();
    ShowSetup(0);
    // An empty text here would let the later comparison succeed with a message box that says
    // nothing.
    ASSERT_FALSE(logo_->LoadRcString(61183).empty());
    for (int position = 0; position < setup_->FuncResComboBox->count(); ++position) {
        // The count is taken anew for each position, so a position that warns twice, or a late
        // warning from an earlier one, is noticed. Positions 5 to 10 each add exactly one box.
        const std::size_t before = boxes_.Calls().size();
        setup_->FuncResComboBox->setCurrentIndex(position);
        setup_->FuncResComboBoxChange();
        EXPECT_TRUE(setup_->ApplyButton->isEnabled());
        if (position <= 4) {
            EXPECT_EQ(boxes_.Calls().size(), before) << position;
            continue;
        }
        ASSERT_EQ(boxes_.Calls().size(), before + 1) << position;
        EXPECT_EQ(boxes_.Calls().back().text, logo_->LoadRcString(61183));
        // The mask keeps the icon bits and drops the button bits, so the check does not depend on
        // which buttons the box has.
        EXPECT_EQ(boxes_.Calls().back().flags & 0xF0u, 0x30u);  // the exclamation icon
    }
}

// Default resets the scan settings by mode: image type only outside copy
// presets, the format position only for entries 0 and 1 in mode 1; the
// program fields and the folder stay.
TEST_F(DestinationFormsTest, DefaultResetsTheScanSettingsByMode) {
    OpenEditor();
    struct Case {
        int mode;
        int entry;  // EditEntryIndex
        bool typeReset;
        bool formatToFirst;
    };
    // Entries 0 and 1 are both tried in mode 1, and entry 3 stands for the programs. Mode 0 with
    // entry 0 shows that the entry number alone does not reset the format.
    const Case cases[] = {{0, 0, true, false}, {1, 0, true, true}, {1, 1, true, true}, {1, 3, true, false},
                          {2, 0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " entry " << c.entry);
        editAp_->EditEntryIndex = c.entry;
        // Copy presets need a non-zero CopyMode and a chosen preset, while the other modes run
        // with CopyMode 0. Each case sets it again, because the forms are shared by the whole
        // loop.
        logo_->CopyMode = c.mode == 2 ? 1 : 0;
        main_->CopyCombox->setCurrentIndex(0);
        ShowSetup(c.mode);
        setup_->FuncImgTypeComboBox->setCurrentIndex(1);  // grey
        setup_->FuncImgTypeComboBoxChange();
        // findText gives -1 when the current list has no TIFF; the selection and the later check
        // are then skipped.
        const int tiff = setup_->FuncFileFormatComboBox->findText(QStringLiteral("TIFF"));
        if (tiff >= 0) setup_->FuncFileFormatComboBox->setCurrentIndex(tiff);
        setup_->FuncSizeComboBox->setCurrentIndex(2);
        setup_->FuncResComboBox->setCurrentIndex(3);
        setup_->FuncBrightTrackBar->setValue(4);
        setup_->FuncContrastTrackBar->setValue(-5);
        const QString folder = setup_->PathEdt->text(), name = setup_->NameEdit->text();
        // Disabled by hand, so that finding it enabled afterwards can only be the work of Default.
        setup_->ApplyButton->setEnabled(false);

        setup_->DefaultButtonClick();
        EXPECT_EQ(setup_->FuncImgTypeComboBox->currentIndex(), c.typeReset ? 0 : 1);
        EXPECT_EQ(setup_->FuncSizeComboBox->currentIndex(), 0);
        // The default resolution is position 2, unlike the size, which goes back to the first
        // item.
        EXPECT_EQ(setup_->FuncResComboBox->currentIndex(), 2);
        EXPECT_EQ(setup_->FuncBrightTrackBar->value(), 0);
        EXPECT_EQ(setup_->FuncContrastTrackBar->value(), 0);
        EXPECT_TRUE(setup_->ApplyButton->isEnabled());
        if (c.formatToFirst) {
            EXPECT_EQ(setup_->FuncFileFormatComboBox->currentIndex(), 0);
        } else if (c.mode != 2 && tiff >= 0) {
            EXPECT_EQ(setup_->FuncFileFormatComboBox->currentText(), QStringLiteral("TIFF"));  // kept through line art
        }
        EXPECT_EQ(setup_->PathEdt->text(), folder);
        EXPECT_EQ(setup_->NameEdit->text(), name);
        // Closes the dialog without applying, so the changed settings of one case are not stored
        // for the next.
        setup_->CancelButtonClick();
    }
}

TEST_F(DestinationFormsTest, ModifyingARestrictedEntryKeepsItsStoredPath) {
    OpenEditor();
    Settings().WriteInteger("Papy", "Find", 0);  // entry 2 is restricted too
    editAp_->EditEntryIndex = 2;
    ShowSetup(1);
    EXPECT_EQ(setup_->PathEdit->text(), QStringLiteral("Default"));
    EXPECT_FALSE(setup_->PathEdit->isEnabled());
    EXPECT_TRUE(setup_->DeviceEdit->isEnabled());
    EXPECT_FALSE(setup_->FuncFileFormatComboBox->isEnabled());
    EXPECT_EQ(setup_->FuncFileFormatComboBox->currentIndex(), 0);
    // Remembered before Apply because the field shows the word "Default" in place of the path.
    // Storing the field as it stands would overwrite the real program path, while the new DName
    // must still be written.
    const std::string path = Settings().ReadString("2", "Path", "");
    setup_->DeviceEdit->setText(QStringLiteral("Two"));
    setup_->ApplyButtonClick();
    EXPECT_EQ(Settings().ReadString("2", "Path", ""), path);
    EXPECT_EQ(Settings().ReadString("2", "FName", ""), "Two|2");
    ExpectAligned("modify 2");

    editAp_->EditEntryIndex = 0;
    ShowSetup(1);
    EXPECT_EQ(setup_->PathEdit->text(), QStringLiteral("Default"));
    setup_->PathEdt->setText(QStringLiteral("c:\\scans"));
    setup_->OKButtonClick();  // OK applies
    // The fallback "absent" tells a missing key from an empty one: entry 0 must not gain a Path.
    // Its folder goes to FilePath under "To File" and to the button's tool tip.
    EXPECT_EQ(Settings().ReadString("0", "Path", "absent"), "absent");
    EXPECT_EQ(Settings().ReadString("To File", "FilePath", ""), "c:\\scans");
    EXPECT_EQ(logo_->BtnImg2->toolTip(), QStringLiteral("c:\\scans"));
    ExpectAligned("modify 0");
    ExpectFixture("setup_modify_restricted.INI");
}

TEST_F(DestinationFormsTest, TheDocumentApplicationsEntryIsLockedByItsName) {
    OpenEditor();
    const destinations::SettingsFile file = Settings();
    file.WriteInteger("Papy", "Find", 0);
    // DName and FName are changed together to keep the name and number rule. Entry 2 with its
    // earlier name left DeviceEdit open in the test above; with this name the field is locked too.
    file.WriteString("2", "DName", "Papyrant");  // no paint program: it stands at 2
    file.WriteString("2", "FName", "Papyrant|2");
    file.WriteString("3", "Path", "");           // entry 3 is another program
    editAp_->EditEntryIndex = 2;
    ShowSetup(1);
    for (QWidget* w : std::initializer_list<QWidget*>{setup_->PathEdit, setup_->BrowseBtn, setup_->BrowsefoBtn,
                                                      setup_->DeviceEdit})
        EXPECT_FALSE(w->isEnabled());
    EXPECT_EQ(setup_->PathEdit->text(), QStringLiteral("c:\\tools\\p0.exe"));  // its own path, not "Default"
    // The other program entry is shown under the same Find value, which proves that the full lock
    // is not applied to all programs.
    editAp_->EditEntryIndex = 3;
    ShowSetup(1);
    EXPECT_TRUE(setup_->DeviceEdit->isEnabled());
    EXPECT_TRUE(setup_->BrowsefoBtn->isEnabled());
    EXPECT_EQ(setup_->PathEdit->text(), QStringLiteral("Default"));
}

TEST_F(DestinationFormsTest, CopyPresetModeWritesThePresetOnly) {
    Start();
    // The preset's section name joins the copy mode and the preset's position: mode 2 with
    // position 1 is "copy21". Both are set before the dialog is shown.
    logo_->CopyMode = 2;
    main_->CopyCombox->setCurrentIndex(1);
    ShowSetup(2);
    EXPECT_EQ(setup_->SetupPageControl->y(), 1);
    EXPECT_EQ(setup_->OKButton->y(), setup_->SetupPageControl->height() + 6);
    EXPECT_EQ(setup_->height(), setup_->SetupPageControl->height() + 2 * setup_->OKButton->height() + 35);
    EXPECT_TRUE(setup_->FuncFileFormatComboBox->isHidden());
    EXPECT_FALSE(setup_->FuncImgTypeComboBox->isEnabled());
    EXPECT_EQ(setup_->FuncSizeComboBox->count(), 4);  // no business card for copies
    setup_->FuncResComboBox->setCurrentIndex(4);
    setup_->FuncBrightTrackBar->setValue(-2);
    setup_->ApplyButtonClick();
    EXPECT_FALSE(setup_->ApplyButton->isEnabled());
    EXPECT_EQ(Settings().ReadInteger("copy21", "Resolution", -1), 4);
    EXPECT_EQ(Settings().ReadInteger("copy21", "ImageType", -1), 1);
    EXPECT_EQ(Settings().ReadInteger("copy21", "Brightness", 0), -2);
    ExpectFixture("setup_copy_preset.INI");

    // One snapshot serves both checks below: a changed resolution that is cancelled, and an Apply
    // with position -1, which has no preset section to write to.
    const std::string before = FileText();
    setup_->FuncResComboBox->setCurrentIndex(1);
    setup_->CancelButtonClick();  // Cancel writes nothing
    main_->CopyCombox->setCurrentIndex(-1);
    ShowSetup(2);
    setup_->ApplyButtonClick();  // no preset chosen: nothing to write
    EXPECT_EQ(FileText(), before);
}

TEST_F(DestinationFormsTest, DeleteAsksAndKeepsTheViewsInStep) {
    OpenEditor(3);  // entries 2, 3, 4
    Settings().WriteInteger("ApInfo", "DefaultNumber", 2);
    // The button setting refers to entry 4 by number. Deleting entry 3 moves entry 4 down, so the
    // stored value has to become 3 or the button would point past the last entry.
    Settings().WriteInteger("BtnNo", "4", 4);
    editAp_->ApListView->topLevelItem(3)->setSelected(true);
    EXPECT_TRUE(editAp_->DelBtn->isEnabled());
    boxes_.Answer(IDNO);
    editAp_->DelBtnClick();
    ASSERT_EQ(boxes_.Calls().size(), 1u);
    EXPECT_EQ(boxes_.Calls()[0].text, logo_->LoadRcString(61069));
    EXPECT_EQ(boxes_.Calls()[0].flags, MB_YESNO | MB_ICONEXCLAMATION);
    EXPECT_EQ(Settings().ReadInteger("ApInfo", "ApNumber", 0), 5);
    boxes_.Answer(IDYES);
    // The row is not selected again: answering No has to leave both the entry and the selection as
    // they were.
    editAp_->DelBtnClick();
    EXPECT_EQ(Settings().ReadInteger("ApInfo", "ApNumber", 0), 4);
    // The old entry 4 now stands in section 3, with its DName unchanged and the number in FName
    // rewritten.
    EXPECT_EQ(Settings().ReadString("3", "FName", ""), "App4|3");
    EXPECT_EQ(Settings().ReadInteger("BtnNo", "4", -1), 3);
    EXPECT_FALSE(editAp_->DelBtn->isEnabled());
    ExpectAligned("delete");
}

TEST_F(DestinationFormsTest, NewShowsNothingAtFifteenEntries) {
    // 13 programs and the entries 0 and 1 make 15. No modal answer is scripted, and the empty call
    // list shows that the dialog was not opened.
    OpenEditor(13);
    ScriptedModals modals;
    editAp_->AddBtnClick();
    EXPECT_TRUE(modals.Calls().empty());
    ExpectAligned("new at 15");
}

TEST_F(DestinationFormsTest, NewAndModifyOpenThePreferencesDialog) {
    OpenEditor();
    ScriptedModals modals;
    // The scripted answer closes the dialog at once with Cancel, so the test sees only what the
    // editor set up before opening it.
    modals.Script("TSetupForm", [](plat::forms::Form&) { return plat::forms::mrCancel; });
    editAp_->AddBtnClick();
    EXPECT_EQ(main_->PreferencesMode, 0);
    // Modify takes its entry from the selected row, so row 3 must become EditEntryIndex 3.
    editAp_->ApListView->topLevelItem(3)->setSelected(true);
    editAp_->RenameBtnClick();
    EXPECT_EQ(main_->PreferencesMode, 1);
    EXPECT_EQ(editAp_->EditEntryIndex, 3);
    EXPECT_EQ(modals.Calls(), (std::vector<std::string>{"TSetupForm", "TSetupForm"}));
}

TEST_F(DestinationFormsTest, FormCloseBringsTheUserButtonUpToDate) {
    OpenEditor();
    // Written to the file behind the forms' back, so FormClose has to look the entry up again when
    // it runs.
    Settings().WriteInteger("BtnNo", "5", 3);
    logo_->JobKind = 2;
    main_->FuncCombox->setCurrentIndex(1);
    editAp_->FormClose();
    EXPECT_EQ(main_->FuncCombox->currentIndex(), 1);  // kinds 1-3 change nothing
    EXPECT_EQ(logo_->JobKind, 2);
    logo_->JobKind = 5;
    editAp_->FormClose();
    EXPECT_EQ(logo_->JobKind, 5);
    // Kind 5 is found under key "5" of BtnNo, whose value 3 becomes the selected position; the job
    // kind itself stays as it was.
    EXPECT_EQ(main_->FuncCombox->currentIndex(), 3);
}

}  // namespace
