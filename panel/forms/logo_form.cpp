#include "logo_form.h"

#include <QGridLayout>
#include <QPainter>
#include <QPixmap>

#include <cstdio>

#include "app_paths.h"
#include "common_unit.h"
#include "destinations/ap_list.h"
#include "error_message.h"
#include "forms/application.h"
#include "main_form.h"
#include "polling_thread.h"
#include "status_form.h"
#include "win/root.h"
#include "win/window.h"

namespace velto {

namespace {

std::atomic<TLogoForm*> theLogoForm{nullptr};

// Runs a change of the controls on the UI thread: at once there, queued from
// any other thread (which must not wait: the UI thread may be waiting for it).
void OnUiThread(std::function<void()> change) {
    if (plat::forms::IsUiThread())
        change();
    else
        plat::forms::RunOnUiThread(std::move(change));
}

QPixmap TrayPicture(QColor colour) {
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setBrush(colour);
    painter.setPen(Qt::black);
    painter.drawRect(1, 3, 13, 10);
    return picture;
}

QLabel* NewLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setMinimumSize(16, 16);
    return label;
}

}  // namespace

TLogoForm* LogoForm() { return theLogoForm.load(); }

TLogoForm::TLogoForm(std::string programPath)
    : Form("TLogoForm", "Velto"),
      programPath_(std::move(programPath)),
      texts_(programPath_),
      settingsFileName_(destinations::SettingsFileNameFor(programPath_)) {
    theLogoForm.store(this);
    BuildControls();
    FormCreate();
}

TLogoForm::~TLogoForm() {
    // The button thread first: it changes this form's controls.
    pollingThread_.reset();
    TLogoForm* self = this;
    theLogoForm.compare_exchange_strong(self, nullptr);
    if (initProgress_) {
        SetStatusForm(nullptr);
        delete initProgress_;
    }
}

void TLogoForm::BuildControls() {
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    SetBorderIcons(false);

    auto* grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetFixedSize);  // auto-size
    BkImage = NewLabel(this);
    MFPLbl = NewLabel(this);
    CopyLbl = NewLabel(this);
    ScanLbl = NewLabel(this);
    CTo1Img = NewLabel(this);
    CTo2Img = NewLabel(this);
    CTo3Img = NewLabel(this);
    ScanToImgB = NewLabel(this);
    BtnImg1 = NewLabel(this);
    BtnImg2 = NewLabel(this);
    BtnImg4 = NewLabel(this);
    BtnImg5 = NewLabel(this);
    BtnImg6 = NewLabel(this);
    SendMailLbl = NewLabel(this);
    SendFileLbl = NewLabel(this);
    UserLbl1 = NewLabel(this);
    UserLbl2 = NewLabel(this);
    UserLbl3 = NewLabel(this);
    ScanToLbl = NewLabel(this);
    FaxImage = NewLabel(this);
    FaxLbl = NewLabel(this);
    grid->addWidget(BkImage, 0, 0, 1, 6);
    grid->addWidget(MFPLbl, 1, 0, 1, 6);
    grid->addWidget(CopyLbl, 2, 0);
    grid->addWidget(CTo1Img, 2, 1);
    grid->addWidget(CTo2Img, 2, 2);
    grid->addWidget(CTo3Img, 2, 3);
    grid->addWidget(ScanLbl, 3, 0);
    grid->addWidget(BtnImg1, 3, 1);
    grid->addWidget(BtnImg2, 3, 2);
    grid->addWidget(BtnImg4, 3, 3);
    grid->addWidget(BtnImg5, 3, 4);
    grid->addWidget(BtnImg6, 3, 5);
    grid->addWidget(SendMailLbl, 4, 1);
    grid->addWidget(SendFileLbl, 4, 2);
    grid->addWidget(UserLbl1, 4, 3);
    grid->addWidget(UserLbl2, 4, 4);
    grid->addWidget(UserLbl3, 4, 5);
    grid->addWidget(ScanToLbl, 5, 0);
    grid->addWidget(ScanToImgB, 5, 1);
    grid->addWidget(FaxImage, 5, 4);
    grid->addWidget(FaxLbl, 5, 5);

    for (std::size_t i = 0; i < ConfigurationMenus.size(); ++i) {
        ConfigurationMenus[i] = new QMenu(this);
        ConfigurationItems[i] = ConfigurationMenus[i]->addAction(QString());
    }

    TrayiconPopupMenu = new QMenu(this);
    ShowWindow1 = TrayiconPopupMenu->addAction(QString());
    HideWindow1 = TrayiconPopupMenu->addAction(QString());
    ConnectScanner1 = TrayiconPopupMenu->addAction(QString());
    TrayiconPopupMenu->addSeparator();
    BalloonHint1 = TrayiconPopupMenu->addAction(QStringLiteral("About..."));
    BalloonHint1->setVisible(false);
    TrayiconPopupMenu->addSeparator();
    Exit1 = TrayiconPopupMenu->addAction(QString());
    TrayiconPopupMenu->setDefaultAction(ShowWindow1);
    connect(ShowWindow1, &QAction::triggered, this, [this] { ShowWindow1Click(); });
    connect(HideWindow1, &QAction::triggered, this, [this] { HideWindow1Click(); });
    connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(Exit1); });

    ImageListq.Add(TrayPicture(Qt::gray));
    ImageList1.Add(TrayPicture(QColor(0, 120, 215)));
    ImageList1.Add(TrayPicture(QColor(0, 180, 90)));
    CoolTrayIcon1.SetIcon(ImageListq.Icon(0));
    CoolTrayIcon1.SetHint(plat::forms::ApplicationTitle());
    CoolTrayIcon1.SetMenu(TrayiconPopupMenu);
    CoolTrayIcon1.SetClickHandler([this] { CoolTrayIcon1Click(); });

    Timer1.SetEnabled(false);
    Timer1.SetInterval(10000);
    Timer1.SetHandler([this] { Timer1Timer(); });
}

void TLogoForm::LoadTexts() {
    auto text = [this](int id) { return plat::forms::Text(LoadRcString(id)); };
    ScanToImgB->setToolTip(text(61050));
    CTo1Img->setToolTip(text(61051));
    CTo2Img->setToolTip(text(61052));
    CTo3Img->setToolTip(text(61053));
    BtnImg1->setToolTip(text(61054));
    BtnImg2->setToolTip(text(61043));
    for (QLabel* button : {BtnImg4, BtnImg5, BtnImg6}) button->setToolTip(text(61055));
    for (QAction* item : ConfigurationItems) item->setText(text(61046));
    ShowWindow1->setText(text(61047));
    HideWindow1->setText(text(61048));
    ConnectScanner1->setText(text(kCaptionNotYetLoaded));
    Exit1->setText(text(61049));
    MFPLbl->setText(text(10238));
    CopyLbl->setText(text(10239));
    ScanLbl->setText(text(10240));
    SendMailLbl->setText(text(10241));
    SendFileLbl->setText(text(10242));
    for (QLabel* label : {UserLbl1, UserLbl2, UserLbl3}) label->setText(text(10243));
    ScanToLbl->setText(text(10244));
    QFont mailFont = SendMailLbl->font();
    mailFont.setBold(SendMailLbl->text() != QStringLiteral("掃瞄至電子郵件"));
    SendMailLbl->setFont(mailFont);
}

void TLogoForm::FormCreate() {
    MailBusy = 0;
    LoadTexts();
    Driver.ShowDriverProgress = 0;
    OsVersion.dwOSVersionInfoSize = sizeof OsVersion;
    GetVersionExA(&OsVersion);
    Twain.WriteTwainValue("TESTNTFS", "OK", 2, kTwainText);
    RepairApFileName(plat::SystemVersion{OsVersion.dwMajorVersion, OsVersion.dwMinorVersion,
                                         OsVersion.dwBuildNumber, OsVersion.dwPlatformId});
    // Device-interface notifications are not registered: no handler acts on
    // them, the button thread follows the device.
    LoadColourLibrary();
    Driver.OpenScannerDriver();
    FirstShowPending = 1;
    PrepareSettingsFile();
    CopyMode = 0;
    CoolTrayIcon1.SetVisible(true);
    CoolTrayIcon1.Refresh();
    Timer1.SetEnabled(true);
    TraceConnectionCaption();
}

void TLogoForm::LoadColourLibrary() {
    const std::string path = FolderOf(programPath_) + "\\dvcmms.dll";
    ColourModule = LoadLibraryA(path.c_str());
    if (!ColourModule) return;
    GetProcAddress(ColourModule, "DV_Icc_SetProfile");  // looked up, never called
    IccInitial = reinterpret_cast<IccInitialFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(ColourModule, "DV_Icc_Initial")));
    IccConvert = reinterpret_cast<IccConvertFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(ColourModule, "DV_Icc_Convert2")));
}

void TLogoForm::PrepareSettingsFile() {
    const destinations::SettingsFile settings = Settings();
    if (!settings.Exists())
        destinations::WriteDefaultApList(settings, {LoadRcString(61043), LoadRcString(61184)}, OsVersion.dwPlatformId);
    if (settings.ReadInteger("Papy", "Find", 1) != 0) destinations::InsertPapyrantEntry(settings);
}

void TLogoForm::OnShow() {
    ApplyFormHelpers(*this);
    if (FirstShowPending != 1) {
        Timer1.SetInterval(10000);
        return;
    }
    DeviceThreadRun = 1;
    pollingThread_ = std::make_unique<TPollingThread>(DeviceThreadRun, Driver, static_cast<PollingView&>(*this),
                                                      PollingPanel{JobOrigin, DeviceAppIndex, MailBusy},
                                                      settingsFileName_);
    if (mainForm_) {
        mainForm_->show();
        mainForm_->hide();
    }
    Timer1.SetInterval(1000);
    CoolTrayIcon1.SetIconList(&ImageList1);
    CoolTrayIcon1.SetCycleInterval(200);
    CoolTrayIcon1.SetCycling(true);
    // The button pictures (UpdateButtonImages) come with the panel's buttons.
    const destinations::SettingsFile settings = Settings();
    const std::string firstEntry = settings.ReadString("0", "DName", "");
    BtnImg2->setToolTip(plat::forms::Text(settings.ReadString(firstEntry, "FilePath", "c:\\" + LoadRcString(61184))));
    FirstShowPending = 0;
}

bool TLogoForm::PollingThreadStarted() const { return pollingThread_ && pollingThread_->Started(); }

void TLogoForm::Timer1Timer() {
    HidePanel();
    Timer1.SetEnabled(false);
}

void TLogoForm::ShowPanel() {
    showNormal();
    raise();
}

void TLogoForm::HidePanel() { hide(); }

void TLogoForm::CoolTrayIcon1Click() { ShowPanel(); }
void TLogoForm::ShowWindow1Click() { ShowPanel(); }

void TLogoForm::HideWindow1Click() {
    if (isVisible()) HidePanel();
}

void TLogoForm::OnClose(plat::forms::CloseAction& action) {
    action = plat::forms::CloseAction::None;
    HidePanel();
}

void TLogoForm::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    (void)wParam;
    if (message == WM_PANEL_REQUEST && lParam == 0) Exit1Click(nullptr);
}

void TLogoForm::Exit1Click(QObject* sender) {
    (void)sender;
    jobs_.RequestExit([this] { ExitNow(); },
                      [this] {
                          if (mainForm_) mainForm_->CancelRequested = 1;
                          if (TStatusForm* status = StatusForm()) status->Cancelled = 1;
                      });
}

void TLogoForm::ExitNow() {
    // Under the driver lock: the button thread is not inside a driver call.
    Driver.UnloadScannerDriver();
    if (ColourModule) FreeLibrary(ColourModule);
    ColourModule = nullptr;
    IccInitial = nullptr;
    IccConvert = nullptr;
    plat::forms::Terminate();
}

void TLogoForm::ShowInitProgress() {
    OnUiThread([this] {
        if (initProgress_) return;
        initProgress_ = new TStatusForm(*this, this);
        initProgress_->setWindowFlag(Qt::FramelessWindowHint, true);
        initProgress_->StatusLabel->setText(plat::forms::Text(LoadRcString(10209) + "..."));
        initProgress_->StatusText->clear();
        initProgress_->CutAboveProgressBar();
        SetStatusForm(initProgress_);
        initProgress_->show();
        initProgress_->repaint();
    });
}

void TLogoForm::CloseInitProgress() {
    OnUiThread([this] {
        if (!initProgress_) return;
        if (StatusForm() == initProgress_) SetStatusForm(nullptr);
        initProgress_->hide();
        delete initProgress_;
        initProgress_ = nullptr;
    });
}

void TLogoForm::SetHourglass(bool on) {
    OnUiThread([on] { plat::forms::SetHourglass(on); });
}

void TLogoForm::SetConnectionCaption(int textId) {
    OnUiThread([this, textId] {
        ConnectScanner1->setText(plat::forms::Text(LoadRcString(textId)));
        TraceConnectionCaption();
    });
}

void TLogoForm::TraceConnectionCaption() {
    if (ConnectScanner1->text() == tracedCaption_ || plat::RootSetting("velto.trace") != "1") return;
    tracedCaption_ = ConnectScanner1->text();
    std::printf("tray: %s\n", tracedCaption_.toUtf8().constData());
    std::fflush(stdout);
}

void TLogoForm::SetPhoneBookShown(bool present) {
    OnUiThread([this, present] {
        FaxImage->setVisible(present);
        FaxLbl->setVisible(present);
        FaxLbl->setText(plat::forms::Text(LoadRcString(present ? 61099 : 61098)));
    });
}

void TLogoForm::ShowError(BYTE statusCode, int textId, int kind) {
    ShowErrorMessage(*this, this, statusCode, textId, kind, kStyleError);
}

void TLogoForm::SelectScanEntry(int item) {
    OnUiThread([this, item] {
        if (!mainForm_) return;
        mainForm_->FuncCombox->setCurrentIndex(item);
        mainForm_->FuncCombox->setVisible(true);
    });
}

void TLogoForm::PostPanelRequest(WPARAM wParam, LPARAM lParam) {
    // Posted from the UI thread, after the control changes queued before it.
    OnUiThread([this, wParam, lParam] {
        if (mainForm_) PostMessageA(mainForm_->Handle(), WM_PANEL_REQUEST, wParam, lParam);
    });
}

void TLogoForm::ShowMailBusyWarning() { ShowErrorMessage(*this, this, 0, kTextFinishMailFirst, 0, kStyleWarning); }

}  // namespace velto
