/*
 * Edits one set of scan settings, for a purpose set by the main form's PreferencesMode: 0 adds an
 * entry, 1 changes the entry the editor form points at, and 2 edits a copy preset. FormShow
 * reloads the controls on each show, and ApplyButtonClick hands them to the writer for the mode.
 * The lists depend on one another: the image type decides the file formats and the format decides
 * the resolutions, so they are filled in that order. The other forms, the settings and the texts
 * are all reached through the logo form.
 */
#include "setup_form.h"

#include "common_unit.h"
#include "destinations/ap_list_edit.h"
#include "destinations/copy_presets.h"
#include "destinations/setup_rules.h"
#include "edit_ap_form.h"
#include "forms/application.h"
#include "forms/dialogs.h"
#include "logo_form.h"
#include "main_form.h"
#include "setup_form_texts.h"

namespace velto {

namespace {

using plat::forms::AnsiText;
using plat::forms::Text;

constexpr int kWarning = 1;

// Both sliders run from -10 to 10 with 0 as neutral, and that raw value is what the settings
// store. QSlider clamps what it is given, so a stored 15 would show as 10.
QSlider* NewTrackBar(QWidget* parent) {
    auto* bar = new QSlider(Qt::Horizontal, parent);
    bar->setRange(-10, 10);
    bar->setTickInterval(1);
    bar->setTickPosition(QSlider::TicksBelow);
    return bar;
}

// Clearing drops the selection, and Qt selects the first item added to an empty box. Callers that
// want to keep a position must read it before this call and set it again afterwards.
void SetItems(QComboBox* box, const std::vector<std::string>& items) {
    box->clear();
    for (const std::string& item : items) box->addItem(Text(item));
}

}  // namespace

TSetupForm::TSetupForm() : Form("TSetupForm", plat::forms::ApplicationTitle()) {
    PathLbl = new QLabel(this);
    PathEdit = new QLineEdit(this);
    BrowseBtn = new QPushButton(this);
    NameLbl = new QLabel(this);
    NameEdit = new QLineEdit(this);
    DeviceLbl = new QLabel(this);
    DeviceEdit = new QLineEdit(this);
    // The three labels share one place here, as do the three edits below. LayOutEntryMode later
    // spreads them vertically and keeps their x and size.
    for (QLabel* label : {PathLbl, NameLbl, DeviceLbl}) label->setGeometry(10, 8, 300, 16);
    for (QLineEdit* edit : {PathEdit, NameEdit, DeviceEdit}) edit->setGeometry(10, 25, 300, 22);
    BrowseBtn->setGeometry(320, 25, 75, 22);
    PathEdit->setEnabled(false);

    SetupPageControl = new QTabWidget(this);
    SetupPageControl->setGeometry(10, 100, 390, 250);
    ScanFuncTabSheet = new QWidget;
    SetupPageControl->addTab(ScanFuncTabSheet, QString());
    GroupBox3 = new QGroupBox(ScanFuncTabSheet);
    GroupBox3->setGeometry(6, 4, 370, 210);
    ImgTypeLbl = new QLabel(GroupBox3);
    FuncImgTypeComboBox = new QComboBox(GroupBox3);
    Size2Lbl = new QLabel(GroupBox3);
    FuncSizeComboBox = new QComboBox(GroupBox3);
    Res2Lbl = new QLabel(GroupBox3);
    FuncResComboBox = new QComboBox(GroupBox3);
    Brightness2Lbl = new QLabel(GroupBox3);
    FuncBrightTrackBar = NewTrackBar(GroupBox3);
    Label18 = new QLabel(QStringLiteral("0"), GroupBox3);
    Contrast2Lbl = new QLabel(GroupBox3);
    FuncContrastTrackBar = NewTrackBar(GroupBox3);
    FuncContrastTrackBar->setEnabled(false);
    Label19 = new QLabel(QStringLiteral("0"), GroupBox3);
    FomatLbl = new QLabel(GroupBox3);
    FuncFileFormatComboBox = new QComboBox(GroupBox3);
    FilePathLbl = new QLabel(GroupBox3);
    PathEdt = new QLineEdit(GroupBox3);
    PathEdt->setReadOnly(true);
    PathEdt->setFrame(false);
    BrowsefoBtn = new QPushButton(GroupBox3);
    // Rows are 26 pixels apart starting at 20, so brightness lands at 98, contrast at 124 and the
    // folder row at 176. The value labels and the folder button copy their y from these controls,
    // so they are placed after the loop.
    int top = 20;
    for (auto [label, control] : std::initializer_list<std::pair<QLabel*, QWidget*>>{
             {ImgTypeLbl, FuncImgTypeComboBox}, {Size2Lbl, FuncSizeComboBox}, {Res2Lbl, FuncResComboBox},
             {Brightness2Lbl, FuncBrightTrackBar}, {Contrast2Lbl, FuncContrastTrackBar},
             {FomatLbl, FuncFileFormatComboBox}, {FilePathLbl, PathEdt}}) {
        label->setGeometry(10, top, 110, 22);
        control->setGeometry(125, top, 180, 22);
        top += 26;
    }
    Label18->setGeometry(310, FuncBrightTrackBar->y(), 40, 22);
    Label19->setGeometry(310, FuncContrastTrackBar->y(), 40, 22);
    BrowsefoBtn->setGeometry(310, PathEdt->y(), 55, 22);

    OKButton = new QPushButton(this);
    CancelButton = new QPushButton(this);
    ApplyButton = new QPushButton(this);
    DefaultButton = new QPushButton(this);
    int left = 10;
    for (QPushButton* button : {OKButton, CancelButton, ApplyButton, DefaultButton}) {
        button->setGeometry(left, 360, 90, 25);
        left += 100;
    }

    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    connect(ApplyButton, &QPushButton::clicked, this, [this] { ApplyButtonClick(); });
    connect(DefaultButton, &QPushButton::clicked, this, [this] { DefaultButtonClick(); });
    connect(BrowseBtn, &QPushButton::clicked, this, [this] { BrowseBtnClick(); });
    connect(BrowsefoBtn, &QPushButton::clicked, this, [this] { BrowBtnClick(); });
    // The user's picks; the code runs the handlers itself where it changes a list.
    connect(FuncImgTypeComboBox, &QComboBox::activated, this, [this] { FuncImgTypeComboBoxChange(); });
    connect(FuncFileFormatComboBox, &QComboBox::activated, this, [this] { FuncFileFormatComboBoxChange(); });
    connect(FuncResComboBox, &QComboBox::activated, this, [this] { FuncResComboBoxChange(); });
    connect(FuncSizeComboBox, &QComboBox::activated, this, [this] { PathEditChange(); });
    // Unlike activated, valueChanged also fires when code moves the slider, so the number beside
    // it stays right while FormShow loads. It does not fire when the value is unchanged, which is
    // why the labels start as "0".
    connect(FuncBrightTrackBar, &QSlider::valueChanged, this, [this] { FuncBrightTrackBarChange(); });
    connect(FuncContrastTrackBar, &QSlider::valueChanged, this, [this] { FuncContrastTrackBarChange(); });
    // textChanged fires for setText as well, so a path chosen in a dialog enables the Apply button
    // just as typing does.
    for (QLineEdit* edit : {PathEdit, NameEdit, DeviceEdit, PathEdt})
        connect(edit, &QLineEdit::textChanged, this, [this] { PathEditChange(); });
}

TLogoForm* TSetupForm::Logo() const { return LogoForm(); }
TMainForm* TSetupForm::Main() const { return LogoForm() ? LogoForm()->MainForm() : nullptr; }
TEditApForm* TSetupForm::Editor() const {
    return LogoForm() ? dynamic_cast<TEditApForm*>(LogoForm()->EditApForm()) : nullptr;
}
// Without a main form the mode falls back to 0, the same value as adding an entry, so OnShow and
// ApplyButtonClick test for the main form before they act on it.
int TSetupForm::Mode() const { return Main() ? Main()->PreferencesMode : 0; }

// A product name of "Abc" would give "c:\Abc". It needs the logo form, which is not tested here.
std::string TSetupForm::DefaultFolder() const { return "c:\\" + Logo()->LoadRcString(kSetupFormTexts.productName); }

// Sets the texts that stay the same between shows. The size, format and resolution lists are left
// out because they depend on the mode, the image type or the chosen format and are rebuilt later.
void TSetupForm::FormCreate() {
    TLogoForm* logo = Logo();
    auto text = [logo](int id) { return Text(logo->LoadRcString(id)); };
    const SetupFormTexts& t = kSetupFormTexts;
    setWindowTitle(text(t.caption));
    PathLbl->setText(text(t.pathLbl));
    NameLbl->setText(text(t.nameLbl));
    DeviceLbl->setText(text(t.deviceLbl));
    SetupPageControl->setTabText(0, text(t.scanFuncTabSheet));
    GroupBox3->setTitle(text(t.groupBox3));
    ImgTypeLbl->setText(text(t.imgTypeLbl));
    Size2Lbl->setText(text(t.size2Lbl));
    Res2Lbl->setText(text(t.res2Lbl));
    Brightness2Lbl->setText(text(t.brightness2Lbl));
    Contrast2Lbl->setText(text(t.contrast2Lbl));
    FomatLbl->setText(text(t.fomatLbl));
    FilePathLbl->setText(text(t.filePathLbl));
    OKButton->setText(text(t.okButton));
    CancelButton->setText(text(t.cancelButton));
    ApplyButton->setText(text(t.applyButton));
    DefaultButton->setText(text(t.defaultButton));
    BrowseBtn->setText(text(t.browseButtons));
    BrowsefoBtn->setText(text(t.browseButtons));
    FuncImgTypeComboBox->clear();
    for (const int id : t.imageTypes) FuncImgTypeComboBox->addItem(text(id));
}

// The texts come from the logo form, so filling them waits for the first show that finds both
// forms. created_ is set only then, so a show that comes too early does not use up the one-time
// setup.
void TSetupForm::OnShow() {
    if (!Logo() || !Main()) return;
    if (!created_) {
        created_ = true;
        FormCreate();
    }
    FormShow();
}

// The card size goes last and only in copy modes 0 and 1. The settings store the position in this
// list, so the other sizes keep their numbers whether or not it is present. Refilling loses the
// selection, so FormShow sets it afterwards.
void TSetupForm::FillSizeList() {
    TLogoForm* logo = Logo();
    FuncSizeComboBox->clear();
    for (const int id : kSetupFormTexts.sizes) FuncSizeComboBox->addItem(Text(logo->LoadRcString(id)));
    if (logo->CopyMode == 0 || logo->CopyMode == 1)
        FuncSizeComboBox->addItem(Text(logo->LoadRcString(kSetupFormTexts.cardSize)));
}

// Stacks the entry fields above the page and the buttons under it. Everything is measured from
// PathLbl, which neither layout moves, so the result is the same after a show in copy mode.
void TSetupForm::LayOutEntryMode() {
    for (QWidget* w : std::initializer_list<QWidget*>{PathLbl, PathEdit, BrowseBtn, NameLbl, NameEdit, DeviceLbl,
                                                      DeviceEdit})
        w->show();
    int top = PathLbl->y() + PathLbl->height();
    // Puts a control `gap` pixels under the previous one and makes its bottom edge the new `top`.
    // PathLbl ends at 24, so PathEdit goes to 25 and ends at 47, and NameLbl goes to 49.
    auto below = [&top](QWidget* w, int gap) {
        w->move(w->x(), top + gap);
        top = w->y() + w->height();
    };
    below(PathEdit, 1);
    BrowseBtn->move(BrowseBtn->x(), PathEdit->y());
    below(NameLbl, 2);
    below(NameEdit, 1);
    below(DeviceLbl, 2);
    below(DeviceEdit, 1);
    below(SetupPageControl, 2);
    for (QPushButton* button : {OKButton, CancelButton, ApplyButton, DefaultButton})
        button->move(button->x(), top + 2);
    // With the constructor's sizes this is 48 + 66 + 250 + 25 + 61 = 450. The buttons start at 383
    // and end at 408, which leaves 42 pixels below them; the 61 also covers the gaps between the
    // rows.
    const int height = PathLbl->height() + NameLbl->height() + DeviceLbl->height() + PathEdit->height() +
                       NameEdit->height() + DeviceEdit->height() + SetupPageControl->height() + OKButton->height() + 61;
    resize(width(), height);
}

// Hides the entry fields and moves the page to the top. With a 250-pixel page the buttons start at
// 256, and the window becomes 250 + 50 + 35 = 335 high.
void TSetupForm::LayOutCopyMode() {
    for (QWidget* w : std::initializer_list<QWidget*>{PathLbl, PathEdit, BrowseBtn, NameLbl, NameEdit, DeviceLbl,
                                                      DeviceEdit})
        w->hide();
    SetupPageControl->move(SetupPageControl->x(), 1);
    for (QPushButton* button : {OKButton, CancelButton, ApplyButton, DefaultButton})
        button->move(button->x(), SetupPageControl->height() + 6);
    resize(width(), SetupPageControl->height() + 2 * OKButton->height() + 35);
}

// Loads the controls for the current mode. Setting a combo box index from code does not emit
// activated, so the change handlers are called by hand after the type and format are set. Each
// handler refills the next list, so the format must be selected after the type handler and the
// resolution after the format handler; set earlier, the choice would be replaced by the refill.
void TSetupForm::FormShow() {
    TLogoForm* logo = Logo();
    TMainForm* main = Main();
    TEditApForm* editor = Editor();
    ApplyFormHelpers(*this);
    loading_ = true;
    FillSizeList();
    const destinations::SettingsFile settings = logo->Settings();
    const int mode = Mode();
    pathRestricted_ = false;
    if (mode == 0) {
        LayOutEntryMode();
        // The same form serves all modes, so this undoes what an earlier show left behind:
        // controls hidden for a copy preset or disabled for a locked entry.
        for (QWidget* w : std::initializer_list<QWidget*>{FuncImgTypeComboBox, FuncFileFormatComboBox, PathEdt,
                                                          BrowsefoBtn, FomatLbl, FilePathLbl, BrowseBtn, DeviceEdit}) {
            w->show();
            w->setEnabled(true);
        }
        PathEdit->clear();
        NameEdit->clear();
        DeviceEdit->clear();
        // Must be set before the image type handler runs, because the handler passes it to
        // FormatList. The value 1 matches the "Format" that ApplyAdd writes for a new entry.
        EntryFormat = 1;
        FuncImgTypeComboBox->setCurrentIndex(0);
        FuncImgTypeComboBoxChange();
        // Prefers the third format; a list with two or fewer formats is left with no selection.
        FuncFileFormatComboBox->setCurrentIndex(2 < FuncFileFormatComboBox->count() ? 2 : -1);
        FuncFileFormatComboBoxChange();
        FuncResComboBox->setCurrentIndex(2);
        FuncSizeComboBox->setCurrentIndex(0);
        FuncBrightTrackBar->setValue(0);
        FuncContrastTrackBar->setValue(0);
        PathEdt->setText(Text(DefaultFolder()));
    } else if (mode == 1) {
        LayOutEntryMode();
        FuncImgTypeComboBox->setEnabled(true);
        for (QWidget* w : std::initializer_list<QWidget*>{FuncFileFormatComboBox, PathEdt, BrowsefoBtn, FomatLbl,
                                                          FilePathLbl})
            w->show();
        // An entry is spread over two sections. The one named by its number holds its names and
        // path, and its DName names the section with the scan settings. If section "3" has DName
        // "Fax", the resolution is read from section "Fax".
        const int e = editor ? editor->EditEntryIndex : 0;
        const std::string section = std::to_string(e);
        DeviceEdit->setText(Text(settings.ReadString(section, "DName", "")));
        NameEdit->setText(Text(settings.ReadString(section, "Name", "")));
        const std::string path = settings.ReadString(section, "Path", "");
        PathEdit->setText(Text(path));
        EntryFormat = settings.ReadInteger(section, "Format", -1);
        const destinations::EntryProtection protection =
            destinations::ProtectionFor(e, path, settings.ReadInteger("Papy", "Find", 1),
                                        destinations::IsDocumentApplicationEntry(settings, e));
        // A locked entry keeps its program path, scan folder and device name fixed, while its name
        // and the other scan settings can still be changed.
        if (protection.locked) {
            for (QWidget* w : std::initializer_list<QWidget*>{PathEdit, BrowseBtn, BrowsefoBtn, DeviceEdit})
                w->setEnabled(false);
        } else if (protection.restricted) {
            // A restricted entry hides its real path behind a fixed text. pathRestricted_ records
            // this so that ApplyModify keeps the stored path instead of saving the text on screen.
            PathEdit->setEnabled(false);
            BrowseBtn->setEnabled(false);
            PathEdit->setText(QString::fromLatin1(destinations::kRestrictedPathText));
            BrowsefoBtn->setEnabled(true);
            DeviceEdit->setEnabled(true);
            pathRestricted_ = true;
        } else {
            for (QWidget* w : std::initializer_list<QWidget*>{PathEdit, BrowseBtn, BrowsefoBtn, DeviceEdit})
                w->setEnabled(true);
        }
        const std::string dName = AnsiText(DeviceEdit->text());
        FuncImgTypeComboBox->setCurrentIndex(settings.ReadInteger(dName, "ImageType", 0));
        FuncImgTypeComboBoxChange();
        const int format = settings.ReadInteger(dName, "File Format", 2);
        // A stored position past the end of the list for this image type becomes no selection.
        FuncFileFormatComboBox->setCurrentIndex(format < FuncFileFormatComboBox->count() ? format : -1);
        FuncFileFormatComboBoxChange();
        FuncResComboBox->setCurrentIndex(settings.ReadInteger(dName, "Resolution", 2));
        FuncSizeComboBox->setCurrentIndex(settings.ReadInteger(dName, "ScanSize", 0));
        FuncBrightTrackBar->setValue(settings.ReadInteger(dName, "Brightness", 0));
        FuncContrastTrackBar->setValue(settings.ReadInteger(dName, "Contrast", 0));
        // Entry 2 is held at the first format, and its list is disabled so the user cannot pick
        // another. The other branch enables the list again after such an entry was shown.
        if (e == 2) {
            FuncFileFormatComboBox->setCurrentIndex(0);
            FuncFileFormatComboBox->setEnabled(false);
        } else {
            FuncFileFormatComboBox->setEnabled(true);
        }
        PathEdt->setText(Text(settings.ReadString(dName, "FilePath", DefaultFolder())));
    } else {
        LayOutCopyMode();
        FuncFileFormatComboBox->hide();
        // Though hidden, the format list still decides which resolutions are offered, so a
        // position is chosen and its handler run before the resolution is selected below.
        if (FuncFileFormatComboBox->count() > 1) FuncFileFormatComboBox->setCurrentIndex(1);
        FuncFileFormatComboBoxChange();
        for (QWidget* w : std::initializer_list<QWidget*>{PathEdt, BrowsefoBtn, FomatLbl, FilePathLbl}) w->hide();
        const int k = main->CopyCombox->currentIndex();
        // Only positions 0 to 2 have a stored preset; with any other choice the controls keep the
        // values they have. The image type of a preset is fixed at position 1.
        if (k >= 0 && k <= 2) {
            FuncImgTypeComboBox->setCurrentIndex(1);
            FuncImgTypeComboBox->setEnabled(false);
            const std::string section = destinations::CopyPresetSection(logo->CopyMode, k);
            FuncResComboBox->setCurrentIndex(settings.ReadInteger(section, "Resolution", 2));
            FuncSizeComboBox->setCurrentIndex(settings.ReadInteger(section, "ScanSize", 0));
            FuncBrightTrackBar->setValue(settings.ReadInteger(section, "Brightness", 0));
            FuncContrastTrackBar->setValue(settings.ReadInteger(section, "Contrast", 0));
        }
    }
    // The preset branch selects the image type without running its handler, so the state of the
    // contrast slider is settled here for every mode.
    FuncContrastTrackBar->setEnabled(FuncImgTypeComboBox->currentIndex() != destinations::kImageTypeLineArt);
    loading_ = false;
}

// Refills the format list for the new image type and asks FormatPositionAfterTypeChange where the
// old selection goes. The old position is read first because SetItems loses it. For line art the
// contrast is set to 0 and its slider disabled. The resolution list is not touched, so FormShow
// calls the format handler next.
void TSetupForm::FuncImgTypeComboBoxChange() {
    const int oldPosition = FuncFileFormatComboBox->currentIndex();
    const int type = FuncImgTypeComboBox->currentIndex();
    FuncContrastTrackBar->setEnabled(type != destinations::kImageTypeLineArt);
    ApplyButton->setEnabled(true);
    const std::vector<std::string> formats = destinations::FormatList(EntryFormat, type);
    SetItems(FuncFileFormatComboBox, formats);
    if (type == destinations::kImageTypeLineArt) FuncContrastTrackBar->setValue(0);
    // The entry-2 rule belongs to the edited entry: mode 1 only.
    TEditApForm* editor = Editor();
    const bool pinned = Mode() == 1 && editor && editor->EditEntryIndex == 2;
    FuncFileFormatComboBox->setCurrentIndex(destinations::FormatPositionAfterTypeChange(
        oldPosition, type, static_cast<int>(formats.size()), pinned));
}

// Offers the resolutions that suit the selected format's text and the job's origin. As with the
// formats, the old position is saved before the refill and then mapped onto the new list.
void TSetupForm::FuncFileFormatComboBoxChange() {
    const int oldPosition = FuncResComboBox->currentIndex();
    ApplyButton->setEnabled(true);
    const std::vector<std::string> resolutions =
        destinations::ResolutionList(AnsiText(FuncFileFormatComboBox->currentText()), Logo()->JobOrigin);
    SetItems(FuncResComboBox, resolutions);
    FuncResComboBox->setCurrentIndex(
        destinations::ResolutionPositionAfterRebuild(oldPosition, static_cast<int>(resolutions.size())));
}

void TSetupForm::FuncResComboBoxChange() {
    ApplyButton->setEnabled(true);
    // Position 4 passes silently and position 5 is the first to warn. The choice is kept either
    // way. Only a user's pick gets here, so loading a stored high resolution shows no message.
    if (FuncResComboBox->currentIndex() > 4) {
        Warn(kSetupFormTexts.resolutionTooHigh);
        activateWindow();
    }
}

void TSetupForm::FuncBrightTrackBarChange() {
    ApplyButton->setEnabled(true);
    Label18->setText(QString::number(FuncBrightTrackBar->value()));
}

void TSetupForm::FuncContrastTrackBarChange() {
    ApplyButton->setEnabled(true);
    Label19->setText(QString::number(FuncContrastTrackBar->value()));
}

void TSetupForm::PathEditChange() { ApplyButton->setEnabled(true); }

// Resets the controls only; the settings change when the user applies. A copy preset keeps its
// image type, because that is fixed and its list is disabled. For entries 0 and 1 the format also
// returns to the first in the list.
void TSetupForm::DefaultButtonClick() {
    if (Mode() != 2) {
        FuncImgTypeComboBox->setCurrentIndex(0);
        FuncImgTypeComboBoxChange();
    }
    FuncSizeComboBox->setCurrentIndex(0);
    FuncResComboBox->setCurrentIndex(2);
    FuncBrightTrackBar->setValue(0);
    FuncContrastTrackBar->setValue(0);
    TEditApForm* editor = Editor();
    if (Mode() == 1 && editor && (editor->EditEntryIndex == 0 || editor->EditEntryIndex == 1))
        FuncFileFormatComboBox->setCurrentIndex(0);
    // Needed here because selecting a combo box item from code runs no handler, and a slider
    // already at 0 reports no change.
    ApplyButton->setEnabled(true);
}

void TSetupForm::Warn(int textId) { ShowErrorMessage(*Logo(), Main(), 0, textId, 0, kWarning); }

// CheckEntryFields returns 0 for acceptable fields or the id of the message to show. The focus
// moves to the device name for every refusal except an empty field, which may be any of the three.
bool TSetupForm::CheckFields() {
    const int refused = destinations::CheckEntryFields(AnsiText(PathEdit->text()), AnsiText(NameEdit->text()),
                                                       AnsiText(DeviceEdit->text()));
    if (refused == 0) return true;
    Warn(refused);
    if (refused != destinations::kSetupRuleTexts.emptyField) DeviceEdit->setFocus();
    return false;
}

// Writes the scan settings to the section named by the entry's device name, the same one FormShow
// reads them from in mode 1. "File Format" keeps the position in the list, used to select it
// again, while "File" keeps the format code.
void TSetupForm::WriteScanSettings(const std::string& section, bool modify) {
    const destinations::SettingsFile settings = Logo()->Settings();
    const int type = FuncImgTypeComboBox->currentIndex();
    const int size = FuncFileFormatComboBox->count();
    // No selection is -1 in Qt and is stored as 0, the first format.
    const int position = FuncFileFormatComboBox->currentIndex() < 0 ? 0 : FuncFileFormatComboBox->currentIndex();
    settings.WriteInteger(section, "ImageType", type);
    settings.WriteInteger(section, "Resolution", FuncResComboBox->currentIndex());
    settings.WriteInteger(section, "ScanSize", FuncSizeComboBox->currentIndex());
    settings.WriteInteger(section, "Brightness", FuncBrightTrackBar->value());
    settings.WriteInteger(section, "Contrast", FuncContrastTrackBar->value());
    settings.WriteInteger(section, "File Format", position);
    // A new entry's list starts with PDF, so its position is the format code.
    settings.WriteInteger(section, "File", modify ? destinations::FileCodeFor(size, position, type) : position);
    settings.WriteString(section, "FilePath", AnsiText(PathEdt->text()));
}

void TSetupForm::ApplyAdd() {
    TMainForm* main = Main();
    TEditApForm* editor = Editor();
    const destinations::SettingsFile settings = Logo()->Settings();
    const std::string d = AnsiText(DeviceEdit->text());
    const std::string name = AnsiText(NameEdit->text());
    const std::string path = AnsiText(PathEdit->text());
    // Taken before the entry is appended, so it becomes the new entry's number: with 5 entries
    // numbered 0 to 4, the new one is 5 and its section is "5".
    const int m = main->FuncCombox->count();
    editor->AppendEntryViews(name, d, path);
    const std::string section = std::to_string(m);
    settings.WriteInteger("ApInfo", "ApNumber", editor->ApListView->topLevelItemCount());
    // Has the caption, bar and number form that TPictureComboBox splits when drawing: "Fax" as
    // entry 5 becomes "Fax|5".
    settings.WriteString(section, "FName", d + "|" + section);
    settings.WriteString(section, "DName", d);
    settings.WriteString(section, "Name", name);
    settings.WriteInteger(section, "Office", -1);
    settings.WriteString(section, "Path", path);
    settings.WriteInteger(section, "Format", 1);
    WriteScanSettings(d, false);
    editor->DescribeScanSettings(m);
    editor->SetRowSummaries(m);
    // From here on the dialog edits the entry just added. Without this, a second Apply, or OK
    // after Apply, would append the entry again.
    main->PreferencesMode = 1;
    editor->EditEntryIndex = m;
}

// Saves the fields over the entry being edited and then refreshes its row in the editor. The
// summaries are made after WriteScanSettings, so that any values they read from the settings are
// the new ones.
void TSetupForm::ApplyModify() {
    TLogoForm* logo = Logo();
    TEditApForm* editor = Editor();
    const destinations::SettingsFile settings = logo->Settings();
    const int e = editor->EditEntryIndex;
    const std::string section = std::to_string(e);
    const std::string d = AnsiText(DeviceEdit->text());
    const std::string name = AnsiText(NameEdit->text());
    // A restricted entry shows "Default" in place of its path and keeps the stored one.
    const std::string path = pathRestricted_ ? settings.ReadString(section, "Path", "") : AnsiText(PathEdit->text());
    editor->SetEntryViews(e, name, d, path);
    settings.WriteInteger("ApInfo", "ApNumber", editor->ApListView->topLevelItemCount());
    settings.WriteString(section, "FName", d + "|" + section);
    settings.WriteString(section, "DName", d);
    settings.WriteString(section, "Name", name);
    if (!pathRestricted_) settings.WriteString(section, "Path", path);
    WriteScanSettings(d, true);
    if (e == 0) {
        // Entry 0's scan folder is the tooltip of BtnImg2. It is read back through the entry's
        // DName, so this must come after the new DName and folder are written.
        const std::string folder = settings.ReadString(settings.ReadString("0", "DName", ""), "FilePath", DefaultFolder());
        logo->BtnImg2->setToolTip(Text(folder));
    }
    editor->RefreshPictures();
    editor->DescribeScanSettings(e);
    editor->SetRowSummaries(e);
    editor->DelBtn->setEnabled(false);
    editor->RenameBtn->setEnabled(true);
}

// Stores the values FormShow loads for a preset, together with the image type. The format and
// folder controls are hidden in this mode, so they are not written.
void TSetupForm::ApplyCopyPreset() {
    TLogoForm* logo = Logo();
    const int k = Main()->CopyCombox->currentIndex();
    const bool copyMode = logo->CopyMode == 1 || logo->CopyMode == 2 || logo->CopyMode == 4;
    // Outside the presets the dialog loaded nothing, and it writes nothing.
    if (k < 0 || k >= destinations::kCopyPresetsPerMode || !copyMode) return;
    const destinations::SettingsFile settings = logo->Settings();
    const std::string section = destinations::CopyPresetSection(logo->CopyMode, k);
    settings.WriteInteger(section, "ImageType", FuncImgTypeComboBox->currentIndex());
    settings.WriteInteger(section, "Resolution", FuncResComboBox->currentIndex());
    settings.WriteInteger(section, "ScanSize", FuncSizeComboBox->currentIndex());
    settings.WriteInteger(section, "Brightness", FuncBrightTrackBar->value());
    settings.WriteInteger(section, "Contrast", FuncContrastTrackBar->value());
}

void TSetupForm::ApplyButtonClick() {
    if (!Logo() || !Main()) return;
    // Kept in a local because ApplyAdd changes PreferencesMode to 1 while it runs, and the test
    // after the call needs the mode the click began with.
    const int mode = Mode();
    if (mode == 2) {
        ApplyCopyPreset();
    } else if (Editor() && CheckFields()) {
        if (mode == 0) ApplyAdd();
        else ApplyModify();
        pathRestricted_ = pathRestricted_ && mode == 1;
    }
    ApplyButton->setEnabled(false);
}

// Applies whether or not the Apply button is enabled. After an Apply that added an entry, the mode
// is already 1, so this saves the same entry again and adds nothing.
void TSetupForm::OKButtonClick() {
    ApplyButtonClick();
    SetModalResult(plat::forms::mrOk);
    Close();
}

void TSetupForm::CancelButtonClick() {
    SetModalResult(plat::forms::mrCancel);
    Close();
}

void TSetupForm::BrowseBtnClick() {
    plat::forms::FileDialogCall call;
    call.kind = plat::forms::FileDialogCall::Kind::Open;
    call.owner = Handle();
    call.title = Logo()->LoadRcString(kSetupFormTexts.programDialogTitle);
    call.filter = "[*.exe]|*.exe";
    // An empty result leaves the field as it was.
    if (const std::optional<std::string> chosen = plat::forms::ShowFileDialog(call)) PathEdit->setText(Text(*chosen));
}

void TSetupForm::BrowBtnClick() { BrowseForScanFolder(Handle()); }

// The owner window is a parameter, so the folder dialog can belong to a window other than this
// form. The chosen folder goes only into PathEdt and reaches the settings when the user applies.
void TSetupForm::BrowseForScanFolder(HWND owner) {
    plat::forms::FileDialogCall call;
    call.kind = plat::forms::FileDialogCall::Kind::Folder;
    call.owner = owner;
    call.title = Logo()->LoadRcString(kSetupFormTexts.folderDialogTitle);
    if (const std::optional<std::string> chosen = plat::forms::ShowFileDialog(call)) PathEdt->setText(Text(*chosen));
}

}  // namespace velto
