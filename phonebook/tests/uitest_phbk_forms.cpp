// The phone-book dialog, its editor and its add-to-group dialog on the
// offscreen platform, against a device double.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fake_flash.h"
#include "forms/application.h"
#include "forms/dialogs.h"
#include "forms/testing/dialogs.h"
#include "forms_test_app.h"
#include "phbk_forms.h"
#include "temp_root.h"

namespace {

using namespace phonebook;
using plat::forms::test::ScriptedFileDialogs;
using plat::forms::test::ScriptedMessageBoxes;
using plat::forms::test::ScriptedModals;

// Each test gets its own temporary root with a small table.ini, a sample flash image, and a book
// form bound to the editor and the add form. No real string table is needed: LoadRcString answers
// "T" plus the id, so expecting the caption T61099 checks that id 61099 was asked for.
class PhoneBookFormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(root_.c());
        std::ofstream((root_.c() / "table.ini").string()) << "[Table]\n01=A\n02=B\n11=1\n12=2\n";
        device_.flash = phonebooktest::SampleImage();
        PhoneBookServices s;
        s.LoadRcString = [](int id) { return "T" + std::to_string(id); };
        s.OwnString = [](int) { return std::string("1-Touch"); };
        // Id and style share one number, and the vector keeps the order of the messages. Id 61095
        // with style 0 is recorded as 610950; with style 1 it would be 610951. This stays readable
        // only while styles have one digit.
        s.ShowMessage = [this](plat::forms::Form*, int id, int style) { messages_.push_back(id * 10 + style); };
        s.PhoneBookPresent = [] { return true; };
        // The form gets the address, so a test can change device_ after SetUp and the next
        // download sees it, as the failed-load test does with readResult.
        s.Device = &device_;
        s.TableIniPath = "c:\\table.ini";
        book_.Bind(std::move(s), edit_, add_);
    }
    // Showing comes first because it empties the names and disables the controls. The click then
    // reads the device, so the tests that start here have filled lists.
    void Download() {
        book_.FormShow();
        book_.DownPHBKBtnClick();
    }
    // Clearing first leaves exactly one selected row. Selecting does not run the form's click
    // handlers here, so tests call them afterwards. The row must exist, since topLevelItem gives
    // null past the end.
    static void Select(QTreeWidget* list, int row) {
        list->clearSelection();
        list->topLevelItem(row)->setSelected(true);
    }
    static std::string Cell(QTreeWidget* list, int row, int column) {
        return list->topLevelItem(row)->text(column).toStdString();
    }

    mfptest::TempRoot root_;
    phonebooktest::FakeDevice device_;
    std::vector<int> messages_;
    // The comma expression runs App() for its effect and stores true. Members are initialised in
    // the order they are declared, so moving this below book_ would build widgets before the
    // application is set up. Destruction runs the other way, so the forms go before the device and
    // the root they use.
    bool appReady_ = (formstest::App(), true);  // before the forms
    PhBkFormBase book_{"TPhBkForm"};
    EditFormBase edit_{"TEditForm"};
    AddSpeedDialFormBase add_{"TAddSpeedDialForm"};
};

TEST_F(PhoneBookFormsTest, ShowDisablesUntilALoad) {
    EXPECT_EQ(book_.Caption(), "T61099");
    EXPECT_EQ(book_.ListView3->headerItem()->text(0).toStdString(), "T61085\\T61082");
    book_.FormShow();
    EXPECT_FALSE(book_.ListView1->isEnabled());
    EXPECT_FALSE(book_.UploadBtn->isEnabled());
    EXPECT_FALSE(book_.Exporttofile1->isEnabled());
    EXPECT_FALSE(book_.MenusPopUp());
    book_.DownPHBKBtnClick();
    EXPECT_TRUE(book_.ListView1->isEnabled());
    EXPECT_TRUE(book_.UploadBtn->isEnabled());
    EXPECT_TRUE(book_.MenusPopUp());
    // One row for each one-touch key and one for each speed dial, empty or not, so a row number is
    // also the index of its entry.
    ASSERT_EQ(book_.ListView1->topLevelItemCount(), 12);
    ASSERT_EQ(book_.ListView2->topLevelItemCount(), 100);
    EXPECT_EQ(Cell(book_.ListView1, 1, 1), "Group2");
    ASSERT_EQ(book_.ListView3->topLevelItemCount(), 1);  // group 1 shows speed dial #05
    EXPECT_EQ(Cell(book_.ListView3, 0, 0), "#05");
    // Closing brings back the disabled state although the download before it succeeded.
    book_.FormClose();
    EXPECT_FALSE(book_.UploadBtn->isEnabled());
    EXPECT_FALSE(book_.GroupDialCombx->isEnabled());
    EXPECT_FALSE(book_.MenusPopUp());
}

TEST_F(PhoneBookFormsTest, ShowOrAFailedLoadAfterAGoodOneDisablesUploadAndExport) {
    Download();
    ASSERT_TRUE(book_.UploadBtn->isEnabled() && book_.Exporttofile1->isEnabled());
    book_.FormShow();  // the names are emptied
    EXPECT_FALSE(book_.UploadBtn->isEnabled());
    EXPECT_FALSE(book_.Exporttofile1->isEnabled());
    EXPECT_FALSE(book_.MenusPopUp());

    // Loading again enables the buttons, so the checks after the failed read below see a real
    // change and not the state left by FormShow.
    book_.DownPHBKBtnClick();
    ASSERT_TRUE(book_.UploadBtn->isEnabled());
    device_.readResult = 0;
    book_.DownPHBKBtnClick();
    // Id 61095 with style 0, and nothing from the two good loads before it.
    EXPECT_EQ(messages_, std::vector<int>{610950});
    EXPECT_FALSE(book_.UploadBtn->isEnabled());
    EXPECT_FALSE(book_.Exporttofile1->isEnabled());
    EXPECT_FALSE(book_.MenusPopUp());
    EXPECT_EQ(book_.ListView1->topLevelItemCount(), 0);
}

TEST_F(PhoneBookFormsTest, HiddenSettingsPages) {
    const HiddenSettingsPages& h = book_.Hidden;
    EXPECT_FALSE(h.MenuTabSheet->isVisible() || h.FaxTabSheet->isVisible());
    struct Case {
        const char* combo;
        int count;
        int selected;
        const char* selectedText;
    };
    // Each row gives the item count, the 0-based default choice and its text. TxLevelCombx has 16
    // items and starts at index 10, which reads "-10dbm". Texts such as "5 T61168" are a fixed
    // number followed by a loaded string.
    for (const Case& c : {Case{"PaperSizeCombx", 5, 1, "T61113"}, Case{"SleepModeCombx", 5, 0, "5 T61168"},
                          Case{"NoRingCombx", 6, 2, "2"}, Case{"RedInt", 5, 0, "10T61167"},
                          Case{"TxLevelCombx", 16, 10, "-10dbm"}, Case{"TxSpeedCombx", 14, 1, "31.2"},
                          Case{"RxSpeedCombx", 14, 3, "26.4"}, Case{"ConTimeCombx", 5, 1, "45T61167"},
                          Case{"FooterCombx", 2, 1, "T61117"}, Case{"RedCountCombx", 7, 0, "0"}}) {
        QComboBox* combo = h.Combo(c.combo);
        // This must be an ASSERT: with EXPECT the test would go on and use the null pointer in the
        // next line.
        ASSERT_NE(combo, nullptr) << c.combo;
        EXPECT_EQ(combo->count(), c.count) << c.combo;
        EXPECT_EQ(combo->currentIndex(), c.selected) << c.combo;
        EXPECT_EQ(combo->currentText().toStdString(), c.selectedText) << c.combo;
    }
    EXPECT_EQ(h.Label("CodecLbl")->text().toStdString(), "T61179");
    // The zoom range controls follow item 1 of the zoom choice.
    EXPECT_TRUE(h.RangeEdt->isHidden());
    h.Combo("ZomCombx")->setCurrentIndex(1);
    // isHidden tells the control's own state. isVisible would also depend on its parents being
    // shown, and the page here is not visible.
    EXPECT_FALSE(h.RangeEdt->isHidden() || h.RangeLbl->isHidden() || h.RangeUpDown->isHidden());
    EXPECT_EQ(h.RangeEdt->text().toStdString(), "100");
    EXPECT_EQ(h.RangeUpDown->value(), 100);
    EXPECT_EQ(h.RangeUpDown->maximum(), 400);
    // Item 2 hides the controls again, so they follow item 1 alone and not every choice other than
    // the first.
    h.Combo("ZomCombx")->setCurrentIndex(2);
    EXPECT_TRUE(h.RangeEdt->isHidden());
}

TEST_F(PhoneBookFormsTest, EditorOpensOnNumbersNotOnGroupKeys) {
    Download();
    ScriptedModals modals;
    // The handler takes the place of the user while the form is modal: it fills the boxes, presses
    // OK and returns the modal result. It runs inside the double-click call, so the book is
    // already updated when that call returns.
    modals.Script("TEditForm", [this](plat::forms::Form&) {
        edit_.NameEdt->setText("Zoe");
        edit_.NumberEdt->setText("12a34");
        edit_.OkBtnClick();
        return plat::forms::mrOk;
    });
    Select(book_.ListView1, 1);  // *2 holds a group
    book_.ListView1Click();
    EXPECT_FALSE(book_.Edit1->isVisible() || book_.Delete1->isVisible());
    // A key that holds a group has no number to edit, so the double click must not reach the
    // scripted editor. The same script then serves the speed dial below.
    book_.ListView1DblClick();
    EXPECT_TRUE(modals.Calls().empty());

    Select(book_.ListView2, 7);
    book_.ListView2Click();
    EXPECT_FALSE(book_.MenuItem2->isVisible()) << "an empty dial offers no delete";
    book_.ListView2DblClick();
    ASSERT_EQ(modals.Calls().size(), 1u);
    EXPECT_EQ(edit_.NoEdt->text().toStdString(), "07");
    // The number ends at the first character that is not allowed: "12a34" is stored as "12", and
    // no message appears.
    EXPECT_EQ(book_.Book.speedDial[7].number, "12");
    EXPECT_EQ(Cell(book_.ListView2, 7, 1), "Zoe");
    EXPECT_EQ(Cell(book_.ListView2, 7, 2), "12");
    EXPECT_TRUE(messages_.empty());
}

TEST_F(PhoneBookFormsTest, EditorRefusesBadInput) {
    Download();
    // The editor is used without its modal loop, so the entry is chosen by hand: index 3, and 0
    // for a speed dial instead of a one-touch key.
    book_.CurrentIndex = 3;
    book_.EditOneTouch = 0;
    edit_.NameEdt->setText("");
    edit_.NumberEdt->setText("12");
    edit_.FormShow();
    // A letter typed into the number box is undone at key-up with 61097.
    char key = 'a';
    // The test sets the text as if the letter had already arrived, then sends the key events. The
    // key press clears the character through its reference, and key-up puts back the "12" that was
    // there before.
    edit_.NumberEdt->setText("12a");
    edit_.NumberEdtKeyPress(key);
    EXPECT_EQ(key, 0);
    edit_.NumberEdtKeyUp();
    EXPECT_EQ(edit_.NumberEdt->text().toStdString(), "12");
    // More than 40 characters: 61199.
    edit_.NumberEdt->setText(QString(41, '1'));
    // The digit itself is allowed, so only the length, 41 against a limit of 40, can cause the
    // refusal.
    key = '1';
    edit_.NumberEdtKeyPress(key);
    edit_.NumberEdtKeyUp();
    EXPECT_EQ(edit_.NumberEdt->text().toStdString(), "12");
    // A name of spaces only: 61096; a name over 20 at key-up: 61197.
    edit_.NameEdt->setText("   ");
    edit_.OkBtnClick();
    edit_.NameEdt->setText(QString(21, 'n'));
    edit_.NameEdtKeyUp();
    EXPECT_EQ(edit_.NameEdt->text().toStdString(), "");
    // The messages are compared in the order of the steps above. The two for the number have style
    // 0 and the two for the name have style 1, hence the added 1.
    EXPECT_EQ(messages_, (std::vector<int>{kEditingTexts.badCharacter * 10, kEditingTexts.numberTooLong * 10,
                                           kEditingTexts.emptyEntry * 10 + 1, kEditingTexts.tooLong * 10 + 1}));
    // 255 marks a free entry, so none of the refused input reached the book.
    EXPECT_EQ(book_.Book.speedDial[3].flag, 255u);
}

TEST_F(PhoneBookFormsTest, AddToGroupAndDeleteAll) {
    Download();
    book_.Book.oneTouch[1] = {"", "", 255};  // free key *2 for the test
    book_.GroupDialCombx->setCurrentIndex(2);  // group 3
    ScriptedModals modals;
    modals.Script("TAddSpeedDialForm", [this](plat::forms::Form&) {
        EXPECT_EQ(add_.CandidateCount, 2);  // #05 and *1
        // The candidates are listed as #05, then *1, so row 1 is the one-touch key *1.
        add_.ColListView->topLevelItem(1)->setSelected(true);
        add_.AddBtnClick();
        return plat::forms::mrOk;
    });
    // The popup handler works out which items to show from the current group, so it is called
    // again after the group gains a member. An empty group offers adding but no deleting.
    book_.PopupMenu2Popup();
    EXPECT_TRUE(book_.Add1->isVisible());
    EXPECT_FALSE(book_.Delete2->isVisible());
    book_.ListView3DblClick();
    // Slots number the speed dials from 0 to 99 and the one-touch keys from 100, so key *1 is
    // stored as 100.
    EXPECT_EQ(book_.Book.Slot(2, 0), 100);
    // A key's flag is 112 plus the group's index while it holds that group: index 2, which is
    // group 3, gives 114.
    EXPECT_EQ(book_.Book.oneTouch[2].flag, 114u);
    EXPECT_EQ(Cell(book_.ListView1, 2, 1), "Group3");
    ASSERT_EQ(book_.ListView3->topLevelItemCount(), 1);
    EXPECT_EQ(Cell(book_.ListView3, 0, 1), "AB");
    book_.PopupMenu2Popup();
    EXPECT_TRUE(book_.DeleteAll2->isVisible());

    ScriptedMessageBoxes boxes;
    // Answers are used up in order, so the first delete is declined and the second goes through.
    boxes.Answer(IDNO);
    boxes.Answer(IDYES);
    book_.DeleteAll2Click();
    EXPECT_EQ(book_.Book.Slot(2, 0), 100) << "No keeps the group";
    book_.DeleteAll2Click();
    ASSERT_EQ(boxes.Calls().size(), 2u);
    // 0x34 is MB_YESNO (0x04) together with MB_ICONWARNING (0x30).
    EXPECT_EQ(boxes.Calls()[1].flags, 0x34u);
    EXPECT_EQ(boxes.Calls()[1].text, "T61195");
    EXPECT_EQ(book_.Book.Slot(2, 0), 255);
    EXPECT_EQ(book_.Book.oneTouch[2].flag, 255u);
    EXPECT_EQ(Cell(book_.ListView1, 2, 1), "");
    EXPECT_EQ(book_.ListView3->topLevelItemCount(), 0);
}

TEST_F(PhoneBookFormsTest, RemovingTheLastMemberFreesTheKey) {
    Download();
    ScriptedModals modals;
    Select(book_.ListView3, 0);  // #05 in group 1
    // Set by hand so that key *1 counts as holding group 1 (112 plus index 0). Without it the test
    // could not show that removing the last member resets the flag to 255.
    book_.Book.oneTouch[0].flag = 112;
    book_.Delete2Click();
    EXPECT_EQ(book_.ListView3->topLevelItemCount(), 0);
    EXPECT_EQ(book_.Book.oneTouch[0].flag, 255u);
    EXPECT_EQ(Cell(book_.ListView1, 0, 1), "");
}

TEST_F(PhoneBookFormsTest, ExportAndImportThroughTheFileDialogs) {
    Download();
    ScriptedFileDialogs files;
    // One answer for each dialog in the order they open: the export path, a cancelled import, and
    // the import path.
    files.Answer(std::string("c:\\book.epf"));
    files.Answer(std::nullopt);
    files.Answer(std::string("c:\\book.epf"));
    book_.Exporttofile1Click();
    EXPECT_TRUE(std::filesystem::exists(root_.c() / "book.epf"));
    EXPECT_EQ(files.Calls()[0].filter, "*.epf|*.epf");
    book_.ImporttofileClick();  // cancelled: nothing happens
    // Changed after the export, so finding "AB" again proves that the import read the file and did
    // not just leave the book alone.
    book_.Book.speedDial[5].name = "changed";
    book_.ImporttofileClick();
    EXPECT_EQ(book_.Book.speedDial[5].name, "AB");
    EXPECT_EQ(book_.Transfer().FileMode, 1);
    EXPECT_TRUE(messages_.empty());
}

}  // namespace
