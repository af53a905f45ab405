// The scan dialog on the offscreen platform: both layouts of its show with
// their settings, what OK writes, the spin edits' exits, the panel requests
// posted through the window layer, the destination list's drawing and the
// file icons.
#include <QFile>
#include <QImage>
#include <QPainter>

#include "file_index_icon.h"
#include "panel_forms_fixture.h"
#include "panel_pictures.h"
#include "picture_combo_box.h"
#include "polling_view.h"
#include "status_form.h"
#include "win/profile.h"
#include "win/window.h"
#include "forms/testing/dialogs.h"

namespace {

using namespace paneltest;
using velto::TPictureComboBox;

// Helpers shared by the dialog tests. Their ASSERT_TRUE returns from the helper, not from the test
// that called it, so after a timed-out wait the test runs on with the failure recorded and later
// expectations may fail as a consequence.
class ScanDialogTest : public PanelFormsTest {
protected:
    void ShowDialog() {
        main_->show();
        ASSERT_TRUE(RunUntil([&] { return main_->isVisible(); }));
    }
    void CloseDialog() {
        main_->Close();
        ASSERT_TRUE(RunUntil([&] { return !main_->isVisible(); }));
    }
    // Reads captions through CaptionOf, so the expected lists hold the visible text without the
    // image number that an item's text carries after a bar.
    std::vector<QString> Items() const {
        std::vector<QString> items;
        for (int i = 0; i < main_->FuncCombox->count(); ++i) items.push_back(main_->FuncCombox->CaptionOf(i));
        return items;
    }
};

// List index and entry number are the same: 0 and 1 are the built-in items, and the programs
// written here follow from 2, so paint.exe is App2, the empty path App3 and viewer.exe App4. The
// empty entry still gets an item.
TEST_F(ScanDialogTest, FirstShowAppendsTheProgramsWithTheirIconsOnce) {
    Start();
    WriteEntries({MakeProgram("paint.exe"), "", MakeProgram("viewer.exe")});
    ShowDialog();
    EXPECT_EQ(Items(), (std::vector<QString>{"To File", "Email", "App2", "App3", "App4"}));
    EXPECT_EQ(main_->Caption(), logo_->LoadRcString(61070));
    // Pictures by entry: the dialog's own two, then one per program; the
    // missing program keeps an empty place so entry 4 still shows image 4.
    ASSERT_EQ(main_->ImageList1.Count(), 5);
    EXPECT_FALSE(main_->ImageList1.Pixmap(2).isNull());
    EXPECT_TRUE(main_->ImageList1.Pixmap(3).isNull());
    EXPECT_FALSE(main_->ImageList1.Pixmap(4).isNull());
    EXPECT_EQ(main_->FuncCombox->ImageIndexOf(4), 4);
    EXPECT_TRUE(main_->ScanPageControl->isHidden());
    // In this layout the scan page is hidden, so height and button position depend on the settings
    // page alone: its height plus 92 for the dialog, plus 13 for the top of OK.
    EXPECT_EQ(main_->height(), main_->SettingPageControl->height() + 25 + 19 + 48);
    EXPECT_EQ(main_->OkBtn->y(), main_->SettingPageControl->height() + 13);
    CloseDialog();

    // The second show must find the list and the pictures already filled. Appending again would
    // give eight items and shift nothing visibly at the top, so the counts are compared.
    ShowDialog();
    EXPECT_EQ(main_->FuncCombox->count(), 5);
    EXPECT_EQ(main_->ImageList1.Count(), 5);
}

TEST_F(ScanDialogTest, SelectionByJobKind) {
    struct Case {
        int jobKind;
        const char* btnNo;  // [BtnNo] key jobKind, nullptr: missing
        int selected;
    };
    // With three entries written the list has five items, 0 to 4. A stored "3" is taken as it is,
    // a missing key 4 selects item 4, and both "9" and "-1" lie outside the list and fall back to
    // item 0.
    const Case cases[] = {
        {4, "3", 3},
        {4, nullptr, 4},  // the key's own number
        {4, "9", 0},      // beyond the list
        {5, "-1", 0},
    };
    Start();
    WriteEntries({"", "", ""});
    for (const Case& c : cases) {
        const std::string key = std::to_string(c.jobKind);
        // A null value makes WritePrivateProfileStringA delete the key. The case before has left
        // "3" under key 4, so without the deletion the second case would read that instead of a
        // missing key.
        if (c.btnNo)
            Settings().WriteString("BtnNo", key, c.btnNo);
        else
            WritePrivateProfileStringA("BtnNo", key.c_str(), nullptr, Settings().FileName().c_str());
        logo_->JobKind = c.jobKind;
        // The entry's style section: "2" and the entry number.
        std::string styleSection = "2";
        styleSection += std::to_string(c.selected);
        // Style 4 goes into the section of the expected item alone, for example "23" for item 3.
        // The style box then shows 4 only if the dialog read the section that belongs to its
        // selection.
        Settings().WriteInteger(styleSection, "ScanStyle", 4);
        ShowDialog();
        EXPECT_EQ(main_->FuncCombox->currentIndex(), c.selected) << c.jobKind << " " << (c.btnNo ? c.btnNo : "-");
        EXPECT_EQ(main_->StyleCombox->currentIndex(), 4);
        EXPECT_TRUE(main_->ApTabVisible());
        EXPECT_FALSE(main_->CopyTabVisible());
        CloseDialog();
        // Puts the section back to 0, so that a later case reading the wrong section cannot find a
        // 4 left over from this one.
        Settings().WriteInteger(styleSection, "ScanStyle", 0);
    }
}

TEST_F(ScanDialogTest, EmailJobSelectsItemOneAndLocksTheList) {
    Start();
    // Job kind 2 stands for a fixed destination: the Email item is selected, the list is disabled
    // so it cannot be changed, and the application tab is gone.
    logo_->JobKind = 2;
    ShowDialog();
    EXPECT_EQ(main_->FuncCombox->currentIndex(), 1);
    EXPECT_FALSE(main_->ApTabVisible());
    EXPECT_FALSE(main_->FuncCombox->isEnabled());
    EXPECT_EQ(main_->Caption(), "Outlook Express");
}

TEST_F(ScanDialogTest, CopyLayoutReadsThePresetOfTheChosenQuality) {
    struct Case {
        int copyMode;
        bool enabled;
    };
    Start();
    for (const Case& c : {Case{1, true}, Case{2, false}}) {
        const std::string mode = std::to_string(c.copyMode);
        // The stored quality is the second digit of the preset's section: for mode 1, key "1"
        // holds 2 and the values come from "copy12"; for mode 2 they come from "copy22".
        Settings().WriteInteger("copy", mode, 2);
        Settings().WriteInteger("copy" + mode + "2", "CopyPage", 7);
        Settings().WriteInteger("copy" + mode + "2", "Scale", 150);
        Settings().WriteBool("copy" + mode + "2", "Collate", true);
        logo_->CopyMode = c.copyMode;
        // Both copy tests set CopyMode and hide the destination list before the show; the dialog
        // is in the copy layout when it appears. The scan layout tests leave the list alone.
        main_->FuncCombox->hide();
        // Drops the calls of the round before, otherwise the second round would count two printer
        // list fills instead of its own one.
        calls_.clear();
        ShowDialog();
        EXPECT_EQ(CallsOf("FillDevicePrinterList").size(), 1u);
        EXPECT_FALSE(main_->ScanPageControl->isHidden());
        EXPECT_FALSE(main_->CopyCombox->isHidden());
        EXPECT_TRUE(main_->StyleCombox->isHidden());
        EXPECT_EQ(main_->CopyCombox->currentIndex(), 2);
        EXPECT_EQ(main_->CopyCSpinEdt->value(), 7);
        EXPECT_EQ(main_->ScaleCSpinEdt->value(), 150);
        // The stored values are shown in both modes. Mode 2 locks the collate box and the scale
        // but does not blank or reset them.
        EXPECT_TRUE(main_->CollateCheck->isChecked());
        EXPECT_EQ(main_->CollateCheck->isEnabled(), c.enabled) << c.copyMode;
        EXPECT_EQ(main_->ScaleCSpinEdt->isEnabled(), c.enabled) << c.copyMode;
        EXPECT_EQ(main_->height(), 137 + 217 + 25 + 19 + 53);
        EXPECT_EQ(main_->SettingPageControl->y(), 137 + 13);
        EXPECT_TRUE(main_->PrinterOptBtn->isHidden());
        CloseDialog();
    }
}

TEST_F(ScanDialogTest, OkInTheScanLayoutWritesTheButtonsEntry) {
    Start();
    WriteEntries({"", ""});
    // For job kind 5, OK only assigns the button: the chosen index is stored under [BtnNo] key 5
    // and no scan starts. Two entries make index 3 the last item.
    logo_->JobKind = 5;
    ShowDialog();
    main_->FuncCombox->setCurrentIndex(3);
    main_->OkBtnClick();
    EXPECT_EQ(Settings().ReadString("BtnNo", "5", ""), "3");
    EXPECT_TRUE(CallsOf("ScanToDestination").empty());
    EXPECT_TRUE(RunUntil([&] { return !main_->isVisible(); }));
}

TEST_F(ScanDialogTest, OkForAScanButtonRunsTheJobOnce) {
    Start();
    logo_->JobKind = 4;
    logo_->JobOrigin = 2;
    ShowDialog();
    // Index -1 leaves the list without a selection. The job must still get a usable destination,
    // and item 0 is used.
    main_->FuncCombox->setCurrentIndex(-1);
    main_->OkBtnClick();
    // Read straight after the click without running events: OK calls the job before it returns.
    const auto jobs = CallsOf("ScanToDestination");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].selected, 0);
}

TEST_F(ScanDialogTest, OkInTheCopyLayoutWritesThePresetAfterTheSpinExits) {
    struct Case {
        const char* copies;
        const char* scale;
        bool collate;
        const char* copiesWritten;
        const char* scaleWritten;
    };
    // The exits bring the typed numbers into range: 0 copies become 1, a scale of 20 becomes 25
    // and 401 becomes 400. The values 99 and 25 are kept unchanged.
    const Case cases[] = {
        {"0", "20", true, "1", "25"},
        {"5", "401", false, "5", "400"},
        {"99", "25", true, "99", "25"},
    };
    Start();
    for (const Case& c : cases) {
        logo_->CopyMode = 1;
        main_->FuncCombox->hide();
        ShowDialog();
        main_->CopyCombox->setCurrentIndex(1);
        // SetEditText places raw text in the edit, and no focus moves in this test, so the exit
        // handlers are called by hand. They have to run after the text is set and before OK, which
        // writes the corrected numbers.
        main_->CopyCSpinEdt->SetEditText(c.copies);
        main_->CopyCSpinEdtExit();
        main_->ScaleCSpinEdt->SetEditText(c.scale);
        main_->ScaleCSpinEdtExit();
        main_->CollateCheck->setChecked(c.collate);
        main_->OkBtnClick();
        ASSERT_TRUE(RunUntil([&] { return !main_->isVisible(); }));
        // Mode 1 with quality 1 gives the section "copy11"; the quality itself is stored in [copy]
        // under the mode's number.
        EXPECT_EQ(Settings().ReadString("copy", "1", ""), "1");
        EXPECT_EQ(Settings().ReadString("copy11", "CopyPage", ""), c.copiesWritten) << c.copies;
        EXPECT_EQ(Settings().ReadString("copy11", "Scale", ""), c.scaleWritten) << c.scale;
        EXPECT_EQ(Settings().ReadString("copy11", "Collate", ""), c.collate ? "1" : "0");
        EXPECT_EQ(Settings().ReadString("copy11", "Printer", "none"), "-1");  // no printer listed yet
    }
}

TEST_F(ScanDialogTest, SetupButtonOpensThePreferencesForTheCopyPreset) {
    Start();
    // Must exist before the click, so that the modal form is recorded by its class name. The
    // dialog itself need not be shown for its button handler to work.
    plat::forms::test::ScriptedModals modals;
    main_->SetupBtnClick();
    EXPECT_EQ(main_->PreferencesMode, 2);
    EXPECT_EQ(modals.Calls(), (std::vector<std::string>{"TSetupForm"}));
}

TEST_F(ScanDialogTest, PanelRequestsPostedThroughTheWindowLayer) {
    Start();
    WriteEntries({"", "", ""});
    // One show and close fills the list with five items, so entries 0 to 4 exist. The requests
    // that follow then reach a hidden dialog.
    ShowDialog();
    CloseDialog();
    const HWND dialog = main_->Handle();
    // wParam carries the entry and lParam the command. Posting returns at once, so a result can be
    // checked only after RunUntil or settle has let the message be handled.
    auto post = [&](WPARAM wParam, LPARAM lParam) { PostMessageA(dialog, velto::WM_PANEL_REQUEST, wParam, lParam); };
    // Every batch ends with command 4 on entry 0, so that once it is seen
    // the requests before it have been handled.
    auto settle = [&] {
        // Waits for one more open call than before and then removes that record again, so the
        // marker does not show up in the expectations. The pop relies on the marker being the
        // latest call.
        const std::size_t before = CallsOf("OpenDestination").size();
        post(0, velto::kRequestOpenEntry);
        ASSERT_TRUE(RunUntil([&] { return CallsOf("OpenDestination").size() == before + 1; }));
        calls_.pop_back();
    };

    post(3, velto::kRequestScanToEntry);
    ASSERT_TRUE(RunUntil([&] { return CallsOf("ScanToDestination").size() == 1; }));
    EXPECT_EQ(CallsOf("ScanToDestination")[0].selected, 3);

    // That nothing happens cannot be waited for directly. With five items, 9 and 15 are out of
    // range, and the marker behind them proves that both were handled and dropped.
    post(9, velto::kRequestScanToEntry);  // no such entry
    post(15, velto::kRequestOpenEntry);
    settle();
    EXPECT_EQ(CallsOf("ScanToDestination").size(), 1u);
    EXPECT_TRUE(CallsOf("OpenDestination").empty());

    post(2, velto::kRequestOpenEntry);
    ASSERT_TRUE(RunUntil([&] { return CallsOf("OpenDestination").size() == 1; }));
    EXPECT_EQ(CallsOf("OpenDestination")[0].argument, 2);
    EXPECT_EQ(CallsOf("OpenDestination")[0].selected, 2);
    // Also removes the scan of entry 3 from the record; the check below that no job starts beside
    // a progress window needs it empty.
    calls_.clear();

    post(0, velto::kRequestScanDialog);
    ASSERT_TRUE(RunUntil([&] { return main_->isVisible(); }));
    EXPECT_EQ(logo_->JobKind, 1);
    EXPECT_TRUE(main_->ApTabVisible());
    CloseDialog();

    // While a progress window exists: no new job, no dialog; cancel reaches it.
    velto::TStatusForm progress(*logo_, nullptr);
    // The registered pointer refers to a local object and has to be reset before that object ends.
    // The body uses just EXPECT until the reset, because an ASSERT there would return with the
    // pointer still set.
    velto::SetStatusForm(&progress);
    post(1, velto::kRequestScanToEntry);
    post(0, velto::kRequestScanDialog);
    post(0, velto::kRequestCancel);
    // Opening an entry is still carried out while the progress window exists, which is why the
    // marker works here too.
    settle();
    EXPECT_TRUE(CallsOf("ScanToDestination").empty());
    EXPECT_FALSE(main_->isVisible());
    EXPECT_EQ(progress.Cancelled, 1);
    velto::SetStatusForm(nullptr);
}

TEST_F(ScanDialogTest, CancelWithoutProgressWindowDoesNothing) {
    Start();
    PostMessageA(main_->Handle(), velto::WM_PANEL_REQUEST, 0, velto::kRequestCancel);
    PostMessageA(main_->Handle(), velto::WM_PANEL_REQUEST, 0, 7);  // no such command
    PostMessageA(main_->Handle(), velto::WM_PANEL_REQUEST, 1, velto::kRequestOpenEntry);
    ASSERT_TRUE(RunUntil([&] { return CallsOf("OpenDestination").size() == 1; }));
    // The one recorded call is the open request posted last, so neither the cancel nor the unknown
    // command 7 before it called anything.
    EXPECT_EQ(calls_.size(), 1u);
}

// --- TPictureComboBox -----------------------------------------------------

class PictureComboBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        box_ = std::make_unique<TPictureComboBox>(nullptr);
        QFont font = box_->font();
        font.setStyleStrategy(QFont::NoAntialias);  // exact colours to look for
        font.setPixelSize(12);
        box_->setFont(font);
        QPalette palette = box_->palette();
        palette.setColor(QPalette::Text, Qt::black);
        box_->setPalette(palette);
        QPixmap red(16, 16);
        red.fill(Qt::red);
        images_.Add(red);
        box_->SetImageList(&images_);
        // Background, shadow, text and image each have their own colour, so a test can tell from a
        // pixel which part was drawn there.
        box_->BackgroundColour = Qt::white;
        box_->ShadowColour = Qt::blue;
    }

    // Left-most column and top-most row of the pixels in colour c.
    static QPoint FirstOf(const QImage& image, QColor c) {
        // Starts at the image's size, which no pixel can have, so a colour that is absent yields
        // (width, height). Column and row are tracked separately; the returned point need not
        // itself be a pixel of that colour.
        int left = image.width(), top = image.height();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == c) {
                    left = std::min(left, x);
                    top = std::min(top, y);
                }
        return QPoint(left, top);
    }

    QImage Draw(int item) {
        QImage image(200, box_->ItemHeight(), QImage::Format_RGB32);
        // Gray is none of the item's colours, so a spot that DrawItem leaves unpainted stands out.
        // The item's rectangle starts at 0, 0, which makes item and image coordinates equal.
        image.fill(Qt::gray);
        QPainter painter(&image);
        box_->DrawItem(painter, item, QRect(0, 0, 200, box_->ItemHeight()));
        return image;
    }

    // Declared before the box, which holds a pointer to it: members are destroyed in reverse
    // order, so the box goes first.
    plat::forms::ImageList images_;
    std::unique_ptr<TPictureComboBox> box_;
};

TEST_F(PictureComboBoxTest, TextsSplitAtTheFirstBar) {
    struct Case {
        const char* text;
        int image;
        const char* caption;
    };
    // The part after the first bar must be a number as a whole: "2|3" and "x" give -1, while the
    // leading space in " 12" is accepted. The caption is cut at the bar even when the number is
    // invalid.
    const Case cases[] = {{"Email|1", 1, "Email"}, {"Plain", -1, "Plain"}, {"A|2|3", -1, "A"},
                          {"B|x", -1, "B"},        {"|4", 4, ""},          {"C| 12", 12, "C"}};
    for (const Case& c : cases) {
        EXPECT_EQ(TPictureComboBox::ImageIndexOf(c.text), c.image) << c.text;
        EXPECT_EQ(TPictureComboBox::CaptionOf(c.text), c.caption) << c.text;
    }
}

TEST_F(PictureComboBoxTest, ItemHeightFollowsTheImages) {
    EXPECT_EQ(box_->ItemHeight(), 20);  // 16 + 4 over a 12-pixel font
    TPictureComboBox other(nullptr);
    const int before = other.ItemHeight();
    other.SetImageList(nullptr);  // ignored
    EXPECT_EQ(other.ItemHeight(), before);
    EXPECT_EQ(other.ImageList(), nullptr);
}

TEST_F(PictureComboBoxTest, ItemsDrawnAtTheirPlaces) {
    box_->addItem("Red|0");
    box_->addItem("Plain");
    const int h = QFontMetrics(box_->font()).height();
    // The text is centred in the item: with a height of 20 and a font height of 14 it would start
    // at row 10 - 7 = 3.
    const int textTop = box_->ItemHeight() / 2 - h / 2;

    const QImage withImage = Draw(0);
    EXPECT_EQ(withImage.pixelColor(0, 0), QColor(Qt::white));  // background over the whole item
    EXPECT_EQ(withImage.pixelColor(0, 2), QColor(Qt::red));     // the image at top + 2
    // The 16-pixel image covers rows 2 to 17 and columns 0 to 15, so this is its last pixel, and
    // row 1 above it is still background.
    EXPECT_EQ(withImage.pixelColor(15, 17), QColor(Qt::red));
    EXPECT_EQ(withImage.pixelColor(0, 1), QColor(Qt::white));
    const QPoint text = FirstOf(withImage, Qt::black);
    EXPECT_GE(text.x(), 20);  // image width + 4
    EXPECT_LE(text.x(), 22);
    EXPECT_GE(text.y(), textTop);
    EXPECT_EQ(FirstOf(withImage, Qt::blue).x(), withImage.width());  // no shadow

    const QImage plain = Draw(1);
    EXPECT_EQ(plain.pixelColor(0, 2), QColor(Qt::white));  // no image without a bar
    // Text without an image starts at the same column as text with one, which keeps the captions
    // aligned. The two pixels of tolerance leave room for the blank edge of the first letter.
    EXPECT_GE(FirstOf(plain, Qt::black).x(), 20);
    EXPECT_LE(FirstOf(plain, Qt::black).x(), 22);

    box_->Shadow = true;
    const QImage shadowed = Draw(0);
    const QPoint shadow = FirstOf(shadowed, Qt::blue);
    const QPoint front = FirstOf(shadowed, Qt::black);
    // The shadow is the same text one pixel to the left and one up, so its first column and row
    // each lie one before those of the front text.
    EXPECT_EQ(shadow.x(), front.x() - 1);
    EXPECT_EQ(shadow.y(), front.y() - 1);
}

// --- TFileIndexIcon ---------------------------------------------------------

TEST_F(ScanDialogTest, FileIndexIconOnMissingAndExistingFiles) {
    Start();
    velto::TFileIndexIcon icon;
    EXPECT_EQ(icon.IconIndex(), -1);
    EXPECT_EQ(icon.NumberOfIcons(), -1);
    icon.SetFileName("c:\\tools\\missing.exe");
    icon.SetIconIndex(3);  // no icons: ignored
    EXPECT_EQ(icon.IconIndex(), -1);
    EXPECT_EQ(icon.NumberOfIcons(), -1);
    EXPECT_TRUE(icon.Picture(QSize(16, 16)).isNull());

    // An existing file selects its first icon by itself, without a call to SetIconIndex.
    icon.SetFileName(MakeProgram("viewer.exe"));
    EXPECT_EQ(icon.NumberOfIcons(), 1);
    EXPECT_EQ(icon.IconIndex(), 0);
    EXPECT_FALSE(icon.Picture(QSize(16, 16)).isNull());
    // With one icon, 0 is the only valid index. Too large and negative ones leave 0 selected, and
    // the icon stays available.
    for (int index : {5, -2, 0, 1}) {
        icon.SetIconIndex(index);
        EXPECT_EQ(icon.IconIndex(), 0) << index;
        EXPECT_FALSE(icon.Icon().isNull()) << index;
    }
    // Changing to a missing file must also drop the icon loaded from the file before.
    icon.SetFileName("c:\\tools\\MISSING.exe");
    EXPECT_EQ(icon.NumberOfIcons(), -1);
    EXPECT_TRUE(icon.Icon().isNull());
}

// --- Pictures ------------------------------------------------------------------

TEST(PanelPicturesTest, ShippedPicturesDecodeAndBrokenBytesDoNot) {
    // This test has no fixture to do it, and a QPixmap needs the application object to exist
    // first.
    App();
    struct Case {
        const char* name;
        int width;
        int height;
    };
    for (const Case& c : {Case{"copy1", 185, 33}, Case{"copy4", 185, 41}, Case{"email", 32, 32},
                          Case{"background", 384, 440}}) {
        const QPixmap picture = velto::PanelPicture(c.name);
        EXPECT_EQ(picture.size(), QSize(c.width, c.height)) << c.name;
    }
    EXPECT_TRUE(velto::PanelPicture("nothing").isNull());
    QFile file(":/pictures/email.jpg");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The whole file is decoded first as a control, so that the null results below come from the
    // damaged bytes and not from the decoder.
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(velto::DecodeJpeg(bytes).isNull());
    EXPECT_TRUE(velto::DecodeJpeg(QByteArray("not a picture")).isNull());
    EXPECT_TRUE(velto::DecodeJpeg(bytes.left(20)).isNull());  // cut inside the header
    EXPECT_TRUE(velto::DecodeJpeg(QByteArray()).isNull());
}

}  // namespace
