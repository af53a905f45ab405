/*
 * Builds the scan dialog, arranges it for a scan to a destination or for a copy, stores the user's
 * choices and scans single pages. The job fields on the dialog are packed into a PageScanJob for a
 * PageScanEngine, which reports back through MainFormScanView to the progress window and the
 * dialog. Device requests arrive as window messages. The four job entries go to an installed hook
 * first and to the dialog's own code otherwise. Whether FuncCombox is hidden steers the layout,
 * what OK stores and the copy flag of a page scan.
 */
#include "main_form.h"

#include <QFocusEvent>
#include <QLineEdit>

#include <cstdio>
#include <cstring>

#include "common_unit.h"
#include "file_index_icon.h"
#include "panel_pictures.h"
#include "error_message.h"
#include "forms/application.h"
#include "logo_form.h"
#include "main_form_texts.h"
#include "page_scan_engine.h"
#include "polling_device.h"
#include "status_form.h"
#include "win/root.h"
#include "win/window.h"

namespace velto {
namespace {

// What a page scan shows, on the progress window now open and this dialog.
class MainFormScanView : public PageScanView {
public:
    MainFormScanView(TMainForm& dialog, TLogoForm& logo) : dialog_(dialog), logo_(logo) {}

    void ShowText(int textId, int style) override { ShowErrorMessage(logo_, &dialog_, 0, textId, 0, style); }
    void ShowStatus(BYTE code, int style) override { ShowErrorMessage(logo_, &dialog_, code, 0, 1, style); }
    void ProgressNormal() override {
        // The progress window is looked up anew for each call and a missing one is skipped, so no
        // call here relies on a window that was destroyed in between.
        if (TStatusForm* s = StatusForm()) s->SetStayOnTop(false);
    }
    void ProgressOnTop() override {
        if (TStatusForm* s = StatusForm()) s->SetStayOnTop(true);
    }
    void Repaint() override {
        if (TStatusForm* s = StatusForm()) s->repaint();
    }
    void SetProgress(int percent) override {
        if (TStatusForm* s = StatusForm()) s->SetProgress(percent);
    }
    void CloseProgress() override {
        if (TStatusForm* s = StatusForm()) s->Close();
    }
    void ShowWarmUp() override {
        TStatusForm* s = StatusForm();
        if (s == nullptr) return;
        s->SetCaption(plat::forms::ApplicationTitle());
        s->StatusLabel->setText(plat::forms::Text(logo_.LoadRcString(kPageScanTexts.warmingUp)));
        s->StatusText->setText("30");
        s->SetStayOnTop(true);
        s->show();
    }
    void WaitWarmUp(DWORD milliseconds) override { WaitShowingSeconds(milliseconds); }
    // The platform has no wait for the next message; the blocks are read as
    // soon as the pending messages have run.
    void PumpAndWait() override { plat::forms::ProcessMessages(); }
    // Latches the cancel: once the window's Cancelled has been seen, CancelRequested keeps the
    // answer true even after the window is gone, until the flag is cleared, as ShowScanLayout
    // does.
    bool PollCancel() override {
        if (TStatusForm* s = StatusForm(); s != nullptr && s->Cancelled != 0) dialog_.CancelRequested = 1;
        return dialog_.CancelRequested != 0;
    }
    // Reads the latched flag alone; a Cancelled set on the window since the last PollCancel is not
    // seen here.
    bool CancelRequested() override { return dialog_.CancelRequested != 0; }
    // Does not close the dialog inside this call. Timer1Timer does it on a later tick, once
    // messages are processed.
    void RequestDialogClose() override {
        dialog_.Timer1.SetEnabled(true);
        logo_.CloseScanRequest = 1;
    }

private:
    TMainForm& dialog_;
    TLogoForm& logo_;
};


// Positions of the form, in pixels.
constexpr int kFormWidth = 434;
// Holds only until the dialog is shown; both layouts then work out the height from their tab
// controls.
constexpr int kFormHeight = 471;
constexpr int kOkButtonHeight = 25;
constexpr int kStatusBarHeight = 19;

// The settings section with an entry's scan style, the digit 2 followed by the entry: entry 0
// gives "20", entry 12 gives "212".
std::string StyleSection(int item) {
    std::string section = "2";
    return section += std::to_string(item);
}

// A hidden tab keeps its sheet, contents and index. The index is looked up by widget, so no tab
// order is assumed.
void SetTab(QTabWidget* pages, QWidget* sheet, bool on) { pages->setTabVisible(pages->indexOf(sheet), on); }
bool Tab(const QTabWidget* pages, QWidget* sheet) { return pages->isTabVisible(pages->indexOf(sheet)); }

}  // namespace

TSpinEdit::TSpinEdit(QWidget* parent) : QSpinBox(parent) {
    // A typed number below the range goes to the nearest bound instead of back to the previous
    // value: 7 in a box from 25 to 400 becomes 25.
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

// The text as typed, which value() does not give while the number is out of range. lineEdit() is
// protected in the base class, so the dialog reaches the text through this pair.
QString TSpinEdit::EditText() const { return lineEdit()->text(); }
void TSpinEdit::SetEditText(const QString& text) { lineEdit()->setText(text); }

void TSpinEdit::focusOutEvent(QFocusEvent* event) {
    // Runs before the base class, whose own handling of the lost focus brings the text in line
    // with the value; afterwards the handler would no longer find what was typed.
    if (OnExit) OnExit();
    QSpinBox::focusOutEvent(event);
}

TMainForm::TMainForm(TLogoForm& logo) : Form("TMainForm", "Scan"), logo_(logo) {
    // Has to come first: the control pointers have no value until then, and FormCreate writes
    // captions into the controls.
    BuildControls();
    Timer1.SetInterval(200);
    Timer1.SetEnabled(false);
    Timer1.SetHandler([this] { Timer1Timer(); });
    FormCreate();
}

void TMainForm::BuildControls() {
    setFixedWidth(kFormWidth);
    resize(kFormWidth, kFormHeight);

    ScanPageControl = new QTabWidget(this);
    ScanPageControl->setGeometry(16, 0, 409, 137);
    // Created without a parent; addTab hands the sheet, and with it the controls on it, to the tab
    // widget.
    ScanTabSheet = new QWidget;
    ScanPageControl->addTab(ScanTabSheet, QString());
    SetupBtn = new QPushButton(ScanTabSheet);
    SetupBtn->setGeometry(264, 16, 121, kOkButtonHeight);
    StyleCombox = new QComboBox(ScanTabSheet);
    StyleCombox->setGeometry(16, 16, 225, 21);
    // Lies exactly over StyleCombox, so each layout must hide one of the two.
    CopyCombox = new QComboBox(ScanTabSheet);
    CopyCombox->setGeometry(16, 16, 225, 21);
    Memo1 = new QPlainTextEdit(ScanTabSheet);
    Memo1->setGeometry(16, 48, 225, 49);
    // Stays hidden: it only holds lines of text for the delivery of the scans.
    Memo1->hide();
    ScanPageControl->hide();

    SettingPageControl = new QTabWidget(this);
    SettingPageControl->setGeometry(16, 160, 409, 217);
    CopyTabSheet = new QWidget;
    SettingPageControl->addTab(CopyTabSheet, QString());
    Copylbl = new QLabel(CopyTabSheet);
    Copylbl->setGeometry(16, 20, 120, 16);
    CopyCSpinEdt = new TSpinEdit(CopyTabSheet);
    CopyCSpinEdt->setGeometry(144, 16, 73, 22);
    CopyCSpinEdt->setRange(1, 99);
    CopyCSpinEdt->setValue(1);
    Scalelbl = new QLabel(CopyTabSheet);
    Scalelbl->setGeometry(16, 52, 120, 16);
    ScaleCSpinEdt = new TSpinEdit(CopyTabSheet);
    ScaleCSpinEdt->setGeometry(144, 48, 73, 22);
    // The range must be set before the value. A new spin box ends at 99, so setting 100 first
    // would leave 99.
    ScaleCSpinEdt->setRange(25, 400);
    ScaleCSpinEdt->setSingleStep(5);
    ScaleCSpinEdt->setValue(100);
    CollateCheck = new QCheckBox(CopyTabSheet);
    CollateCheck->setGeometry(240, 18, 140, 18);
    CollateCheck->setEnabled(false);
    PntNamelbl = new QLabel(CopyTabSheet);
    PntNamelbl->setGeometry(16, 88, 120, 16);
    cbPrinters = new QComboBox(CopyTabSheet);
    cbPrinters->setEditable(true);  // a simple combo: an edit over its list
    cbPrinters->setGeometry(16, 108, 265, 22);
    cbPrinters->setEnabled(false);
    PrinterOptBtn = new QPushButton(CopyTabSheet);
    PrinterOptBtn->setGeometry(296, 106, 89, kOkButtonHeight);
    PrinterOptBtn->hide();  // never shown
    ApTabSheet = new QWidget;
    SettingPageControl->addTab(ApTabSheet, QString());
    ApInfolbl = new QLabel(ApTabSheet);
    ApInfolbl->setGeometry(16, 16, 369, 16);
    FuncCombox = new TPictureComboBox(ApTabSheet);
    FuncCombox->setGeometry(16, 40, 369, 24);
    // The two fixed entries. ShowScanLayout may rename them, and it takes a count of exactly 2 as
    // the sign that the configured entries are still to be added.
    FuncCombox->addItem(QStringLiteral("Image File|0"));
    FuncCombox->addItem(QStringLiteral("Outlook Express|1"));
    FuncCombox->Shadow = false;
    FuncCombox->BackgroundColour = Qt::white;
    // Added in the order of the entries, file at 0 and mail at 1, so that the pictures of further
    // entries follow from 2.
    ImageList1.Add(PanelPicture("file"));
    ImageList1.Add(PanelPicture("email"));
    FuncCombox->SetImageList(&ImageList1);

    OkBtn = new QPushButton(this);
    OkBtn->setGeometry(16, 384, 75, kOkButtonHeight);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setGeometry(0, kFormHeight - kStatusBarHeight, kFormWidth, kStatusBarHeight);
    AttachList = new QListWidget(this);
    AttachList->hide();
    PreviewBtn = new QPushButton(this);
    PreviewBtn->hide();
    ImgTypeList = new QListWidget(this);
    ImgTypeList->hide();

    // activated comes only from a choice by the user. Code that calls setCurrentIndex must call
    // FuncComboxChange itself when the style and tabs have to follow.
    connect(FuncCombox, &QComboBox::activated, this, [this](int) { FuncComboxChange(); });
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(SetupBtn, &QPushButton::clicked, this, [this] { SetupBtnClick(); });
    CopyCSpinEdt->OnExit = [this] { CopyCSpinEdtExit(); };
    ScaleCSpinEdt->OnExit = [this] { ScaleCSpinEdtExit(); };
}

void TMainForm::FormCreate() {
    ApplyFormHelpers(*this);
    auto text = [this](int id) { return plat::forms::Text(logo_.LoadRcString(id)); };
    const MainFormTexts& t = kMainFormTexts;
    ScanPageControl->setTabText(ScanPageControl->indexOf(ScanTabSheet), text(t.scanTabSheet));
    SetupBtn->setText(text(t.setupBtn));
    SettingPageControl->setTabText(SettingPageControl->indexOf(CopyTabSheet), text(t.copyTabSheet));
    SettingPageControl->setTabText(SettingPageControl->indexOf(ApTabSheet), text(t.apTabSheet));
    Copylbl->setText(text(t.copylbl));
    Scalelbl->setText(text(t.scalelbl));
    PrinterOptBtn->setText(text(t.printerOptBtn));
    ApInfolbl->setText(text(t.apInfolbl));
    OkBtn->setText(text(t.okBtn));
    CollateCheck->setText(text(t.collateCheck));
    PntNamelbl->setText(text(t.pntNamelbl));
    CopyCombox->clear();
    // The position of an item is what is stored in the settings and passed as CopyQuality, so
    // reordering the ids would change the meaning of stored values.
    for (const int id : t.copyItems) CopyCombox->addItem(text(id));
    CopyCombox->setCurrentIndex(0);
    StyleCombox->clear();
    for (const int id : t.styleItems) StyleCombox->addItem(text(id));
    StyleCombox->setCurrentIndex(0);
}

// Takes its parameters from the dialog's and the panel's fields, so the caller fills the Scan
// fields first; the two job views do so before each page.
int TMainForm::ScanOnePage(PageImage& image) {
    PageScanJob job;
    job.ScanDpi = ScanDpi;
    job.ScanSizeIndex = ScanSizeIndex;
    job.ScanImageType = ScanImageType;
    job.ScanBrightness = ScanBrightness;
    job.ScanContrast = ScanContrast;
    job.JobOrigin = logo_.JobOrigin;
    job.CopyMode = logo_.CopyMode;
    // isHidden() asks for the combo's own flag. isVisible() would also be false while the dialog
    // is not on screen, as can be the case when the device starts a job.
    job.CopyLayout = FuncCombox->isHidden();
    job.CopyQuality = CopyCombox->currentIndex();

    PageScanSettings settings;
    static_assert(sizeof(settings) == sizeof(logo_.PageScanSettings));
    // The panel keeps these settings as plain bytes. The engine works on a copy, and the assertion
    // above keeps the copy from running past either side.
    std::memcpy(&settings, logo_.PageScanSettings.data(), sizeof(settings));
    MainFormScanView view(*this, logo_);
    PageScanEngine engine(logo_.Driver, view, IccFunctions{logo_.IccInitial, logo_.IccConvert}, settings);
    const int result = engine.ScanOnePage(job, image);
    // Written back whatever the result, so that what the engine changed is there for the next
    // page.
    std::memcpy(logo_.PageScanSettings.data(), &settings, sizeof(settings));
    return result;
}

// An installed hook replaces the dialog's own job completely; the own one runs only when the hook
// is empty. The three entries below work the same way.
void TMainForm::ScanToDestination() {
    if (JobHooks.ScanToDestination) JobHooks.ScanToDestination();
    else RunScanToDestination();
}

void TMainForm::OpenDestination(int entry) {
    if (JobHooks.OpenDestination) JobHooks.OpenDestination(entry);
    else OpenEntryDestination(entry);
}

void TMainForm::RunCopyJob() {
    if (JobHooks.RunCopyJob) JobHooks.RunCopyJob();
    else RunCopyJobHere();
}

void TMainForm::FillDevicePrinterList() {
    if (JobHooks.FillDevicePrinterList) JobHooks.FillDevicePrinterList();
    else FillPrinterListHere();
}

void TMainForm::SetCopyTabVisible(bool on) { SetTab(SettingPageControl, CopyTabSheet, on); }
void TMainForm::SetApTabVisible(bool on) { SetTab(SettingPageControl, ApTabSheet, on); }
bool TMainForm::CopyTabVisible() const { return Tab(SettingPageControl, CopyTabSheet); }
bool TMainForm::ApTabVisible() const { return Tab(SettingPageControl, ApTabSheet); }

bool TMainForm::SelectItem(int item) {
    // Checked here because setCurrentIndex with an index past the end would clear the selection
    // instead of leaving it alone.
    if (item < 0 || item >= FuncCombox->count()) return false;
    FuncCombox->setCurrentIndex(item);
    return true;
}

void TMainForm::OnShow() { FormShow(); }

// A job from the device gets the scan layout even when the destination list is hidden.
void TMainForm::FormShow() {
    try {
        // The opener picks the layout by showing or hiding the destination list.
        if (!FuncCombox->isHidden() || logo_.JobOrigin == kJobFromDevice)
            ShowScanLayout();
        else
            ShowCopyLayout();
    } catch (...) {
        // The dialog shows with whatever was set.
    }
}

void TMainForm::ShowScanLayout() {
    SetCaption(logo_.LoadRcString(kMainFormTexts.scanCaption));
    // With the tab control at its initial height of 217 the form becomes 217 + 25 + 19 + 48 = 309
    // high, with OK at 230 and the status bar at 260.
    const int pages = SettingPageControl->height();
    resize(width(), pages + kOkButtonHeight + kStatusBarHeight + 48);
    ScanPageControl->hide();
    SettingPageControl->move(16, 8);
    OkBtn->move(16, pages + 13);
    StatusBar1->move(0, pages + kOkButtonHeight + 18);
    CopyCombox->hide();
    StyleCombox->show();
    // Drops a cancel latched by an earlier scan, which PollCancel would otherwise report at once.
    CancelRequested = 0;

    const destinations::SettingsFile settings = logo_.Settings();
    const int count = settings.ReadInteger("ApInfo", "ApNumber", 3);
    for (int i = 0; i < 2; ++i) {
        // Sections "0" and "1" can rename the fixed entries; an empty or absent name keeps the
        // present text.
        const std::string fName = settings.ReadString(std::to_string(i), "FName", "");
        if (!fName.empty() && i < FuncCombox->count()) FuncCombox->setItemText(i, plat::forms::Text(fName));
    }
    // Adds the configured entries once: after that the list holds more than 2 items, and showing
    // the dialog again does not double them. The default count of 3 adds a single entry, from
    // section "2".
    if (count > 2 && FuncCombox->count() == 2) {
        for (int j = 2; j < count; ++j) {
            const std::string section = std::to_string(j);
            TFileIndexIcon icon;
            icon.SetFileName(settings.ReadString(section, "Path", ""));
            icon.SetIconIndex(0);
            // An icon that does not load keeps its place, so that the later
            // pictures stay with their entries.
            ImageList1.Add(icon.Picture(ImageList1.Size()));
            FuncCombox->addItem(plat::forms::Text(settings.ReadString(section, "FName", "")));
        }
    }
    // Needs the complete list, since a stored choice may be one of the entries just added.
    SelectByJobKind();
    // Job kind 1 returns from SelectByJobKind before any style is read, so the style of the kept
    // entry is loaded here.
    SetStyleFromSettings(FuncCombox->currentIndex());
}

void TMainForm::SelectByJobKind() {
    const int kind = logo_.JobKind;
    // Kind 1 keeps the current entry; the device's request for the scan dialog sets it.
    if (kind == 1) return;
    if (kind == 2 || kind == 3) {
        FuncCombox->setCurrentIndex(1);
    } else {
        // OkBtnClick stores the choice per job kind. Without one the kind itself serves as the
        // index: kind 5 asks for entry 5, and in a list of three entries falls back to entry 0.
        const int item = logo_.Settings().ReadInteger("BtnNo", std::to_string(kind), kind);
        // An index outside the list (also -1) selects the first entry.
        if (!SelectItem(item)) FuncCombox->setCurrentIndex(0);
    }
    FuncComboxChange();
}

void TMainForm::SetStyleFromSettings(int item) {
    StyleCombox->setCurrentIndex(logo_.Settings().ReadInteger(StyleSection(item), "ScanStyle", 0));
}

void TMainForm::ShowCopyLayout() {
    // With the initial heights 137 and 217 the form becomes 137 + 217 + 25 + 19 + 53 = 451 high,
    // the settings pages start at 150, OK at 372 and the status bar at 402.
    const int scanPages = ScanPageControl->height();
    const int pages = SettingPageControl->height();
    resize(width(), scanPages + pages + kOkButtonHeight + kStatusBarHeight + 53);
    ScanPageControl->show();
    SettingPageControl->move(16, scanPages + 13);
    OkBtn->move(16, scanPages + pages + 18);
    StatusBar1->move(0, scanPages + pages + kOkButtonHeight + 23);
    CopyCombox->show();
    StyleCombox->hide();

    FillDevicePrinterList();
    const destinations::SettingsFile settings = logo_.Settings();
    const int mode = logo_.CopyMode;
    CopyCombox->setCurrentIndex(settings.ReadInteger("copy", std::to_string(mode), 0));
    // Each pair of copy mode and quality has its own preset: mode 1 with quality 2 uses section
    // "copy12". The quality must therefore be selected before this line.
    const std::string preset = "copy" + std::to_string(mode) + std::to_string(CopyCombox->currentIndex());
    CopyCSpinEdt->setValue(settings.ReadInteger(preset, "CopyPage", 1));
    // The spin box limits what it is given, so a stored scale of 500 shows as 400.
    ScaleCSpinEdt->setValue(settings.ReadInteger(preset, "Scale", 100));
    CollateCheck->setChecked(settings.ReadBool(preset, "Collate", false));
    // Only copy mode 1 lets the user change collation and scale; in other modes the stored values
    // are shown but locked.
    CollateCheck->setEnabled(mode == 1);
    ScaleCSpinEdt->setEnabled(mode == 1);
}

void TMainForm::FuncComboxChange() {
    const int item = FuncCombox->currentIndex();
    SetStyleFromSettings(item);
    ApInfolbl->show();
    SetCopyTabVisible(false);
    SetApTabVisible(true);
    // Undoes the lock that an earlier mail job may have left, before the test below decides anew.
    FuncCombox->setEnabled(true);
    // For job kinds 2 and 3 the mail entry is fixed, so the page is hidden and the list locked.
    if (item == 1 && (logo_.JobKind == 2 || logo_.JobKind == 3)) {
        SetApTabVisible(false);
        FuncCombox->setEnabled(false);
        SetCaption("Outlook Express");
    }
}

void TMainForm::OkBtnClick() {
    const destinations::SettingsFile settings = logo_.Settings();
    if (!FuncCombox->isHidden()) {
        // With nothing selected this stores -1, which SelectByJobKind later turns into the first
        // entry.
        settings.WriteInteger("BtnNo", std::to_string(logo_.JobKind), FuncCombox->currentIndex());
    } else {
        const int mode = logo_.CopyMode;
        const int quality = CopyCombox->currentIndex();
        settings.WriteInteger("copy", std::to_string(mode), quality);
        const std::string preset = "copy" + std::to_string(mode) + std::to_string(quality);
        // Takes over text still being typed, so that value() below does not return the number from
        // before the edit.
        CopyCSpinEdt->interpretText();
        ScaleCSpinEdt->interpretText();
        settings.WriteString(preset, "CopyPage", std::to_string(CopyCSpinEdt->value()));
        settings.WriteString(preset, "Scale", std::to_string(ScaleCSpinEdt->value()));
        settings.WriteBool(preset, "Collate", CollateCheck->isChecked());
        settings.WriteInteger(preset, "Printer", cbPrinters->currentIndex());
    }
    // Only a job from the device starts on OK; otherwise OK just stores the choices. The job runs
    // before the dialog is closed.
    if (logo_.JobOrigin == kJobFromDevice) {
        if (FuncCombox->currentIndex() < 0) FuncCombox->setCurrentIndex(0);
        ScanToDestination();
    }
    Close();
}

void TMainForm::OnClose(plat::forms::CloseAction& action) {
    (void)action;
    // A dialog opened from the panel may have changed what the buttons stand for, so their images
    // are refreshed, except while the panel's first show is pending.
    if (logo_.JobOrigin != kJobFromDevice && logo_.FirstShowPending == 0) logo_.UpdateButtonImages();
}

void TMainForm::SetupBtnClick() {
    PreferencesMode = 2;
    // SetupForm may return null; then only PreferencesMode has changed.
    if (plat::forms::Form* setup = logo_.SetupForm()) setup->ShowModal();
}

void TMainForm::Timer1Timer() {
    // The timer can tick before the request is set, so it keeps running until it finds a 1. The
    // request is cleared before closing, so it closes the dialog once.
    if (logo_.CloseScanRequest != 1) return;
    logo_.CloseScanRequest = 0;
    Timer1.SetEnabled(false);
    Close();
}

void TMainForm::CopyCSpinEdtExit() {
    bool ok = false;
    const int value = CopyCSpinEdt->EditText().trimmed().toInt(&ok);
    // 0 becomes 1. Text that is no number is left to the base class, and the upper limit to the
    // range of the box.
    if (ok && value < 1) CopyCSpinEdt->SetEditText(QStringLiteral("1"));
}

void TMainForm::ScaleCSpinEdtExit() {
    bool ok = false;
    const int value = ScaleCSpinEdt->EditText().trimmed().toInt(&ok);
    if (!ok) return;
    // 10 becomes 25 and 500 becomes 400; a value between the limits stays as typed.
    if (value < 25) ScaleCSpinEdt->SetEditText(QStringLiteral("25"));
    if (value > 400) ScaleCSpinEdt->SetEditText(QStringLiteral("400"));
}

bool TMainForm::ProgressWindowExists() const {
    const std::string title = plat::forms::ApplicationTitle();
    // Matches by window class and title, so it depends on the progress window carrying the
    // application title, which CreateProgress gives it.
    return FindWindowA("TStatusForm", title.c_str()) != nullptr;
}

void TMainForm::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_PANEL_REQUEST) return;
    // The device sends any 4-bit value: a request for an entry the list does
    // not hold is ignored.
    const int entry = static_cast<int>(wParam);
    switch (lParam) {
        case 0:  // ends the program, as the tray's Exit does
            logo_.Exit1Click(nullptr);
            break;
        case kRequestScanToEntry:
            // The window is tested first, so a request that arrives during a job does not move the
            // selection either.
            if (!ProgressWindowExists() && SelectItem(entry)) ScanToDestination();
            break;
        case kRequestScanDialog:
            FuncComboxChange();
            // FuncComboxChange still saw the previous job kind and hides this tab after a mail
            // job, so it is shown again.
            SetApTabVisible(true);
            // Set before show(), whose SelectByJobKind then leaves the current entry selected.
            logo_.JobKind = 1;
            if (!ProgressWindowExists()) {
                show();
                TraceDialog();
            }
            break;
        case kRequestCancel:  // as ESC does
            // Only leaves a mark; the running job notices it at its next PollCancel or
            // TakeCancelled.
            if (TStatusForm* s = StatusForm()) s->Cancelled = 1;
            break;
        case kRequestOpenEntry:
            if (SelectItem(entry)) OpenDestination(entry);
            break;
        default:
            break;
    }
}

void TMainForm::TraceDialog() const {
    if (plat::RootSetting("velto.trace") != "1") return;
    std::printf("scan dialog: %s\n", plat::forms::Text(Caption()).toUtf8().constData());
    for (int i = 0; i < FuncCombox->count(); ++i)
        std::printf("  %c %d %s\n", i == FuncCombox->currentIndex() ? '*' : ' ', i,
                    FuncCombox->CaptionOf(i).toUtf8().constData());
    // Standard output into a pipe is buffered in blocks; the flush lets a reader see the list at
    // once.
    std::fflush(stdout);
}

}  // namespace velto
