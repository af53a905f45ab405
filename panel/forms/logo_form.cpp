/*
 * Runs the main panel: its buttons and menus start scan and copy jobs or open dialogs, and a tray
 * icon stands for it while it is hidden. The constructor builds the controls before it loads texts
 * and opens the driver; the first show starts the button thread. A click stores the job in
 * JobKind, JobOrigin and CopyMode and then calls the scan dialog. Control changes that may come
 * from another thread go through OnUiThread. Closing the window merely hides it, and the program
 * ends through Exit1Click and ExitNow.
 */
#include "logo_form.h"

#include <QPainter>
#include <QPixmap>

#include <cstdio>
#include <initializer_list>
#include <vector>

#include "app_paths.h"
#include "common_unit.h"
#include "destinations/ap_list.h"
#include "error_message.h"
#include "file_index_icon.h"
#include "logo_form_texts.h"
#include "panel_pictures.h"
#include "picture_combo_box.h"
#include "polling_device.h"
#include "forms/application.h"
#include "main_form.h"
#include "polling_thread.h"
#include "status_form.h"
#include "win/root.h"
#include "win/window.h"

namespace velto {

namespace {

// Atomic because LogoForm() may be called from other threads; null before the form is constructed
// and after its destruction has begun.
std::atomic<TLogoForm*> theLogoForm{nullptr};

// Runs a change of the controls on the UI thread: at once there, queued from
// any other thread (which must not wait: the UI thread may be waiting for it).
void OnUiThread(std::function<void()> change) {
    // A queued change may run after the caller has returned, so the functions passed in must
    // capture their arguments by value.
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
    // With a one-pixel pen drawRect covers one pixel more than its width and height: x 1 to 14 and
    // y 3 to 13, inside the 16 by 16 picture.
    painter.drawRect(1, 3, 13, 10);
    return picture;
}

plat::forms::Image* NewImage(QWidget* parent, int left, int top, int width, int height) {
    auto* image = new plat::forms::Image(parent);
    image->setGeometry(left, top, width, height);
    return image;
}

QLabel* NewLabel(QWidget* parent, int left, int top, int width = 72) {
    auto* label = new QLabel(parent);
    label->setGeometry(left, top, width, 16);
    return label;
}

// Client area of the panel.
constexpr int kPanelWidth = 384;
constexpr int kPanelHeight = 440;

// Places of the scan buttons, left to right: e-mail, file, user 4, 5, 6.
constexpr int kScanButtonTop = 292;
constexpr int kScanButtonLeft[] = {16, 88, 160, 232, 304};
// The buttons are 72 apart, so 8 pixels stay free between them; the last ends at 304 + 64 = 368,
// 16 short of the panel's right edge.
constexpr int kScanButtonSize = 64;

}  // namespace

TLogoForm* LogoForm() { return theLogoForm.load(); }

// The path is moved into programPath_ and the next two members read that member, not the emptied
// parameter. programPath_ must therefore stay declared before them in the class.
TLogoForm::TLogoForm(std::string programPath)
    : Form("TLogoForm", "Velto"),
      programPath_(std::move(programPath)),
      texts_(programPath_),
      settingsFileName_(destinations::SettingsFileNameFor(programPath_)) {
    // Published first, so that whatever runs during construction can already find the form through
    // LogoForm().
    theLogoForm.store(this);
    jobs_.SetDriverGate(&Driver.JobGate());
    BuildControls();
    // Needs the finished controls: LoadTexts writes to them without null checks.
    FormCreate();
}

TLogoForm::~TLogoForm() {
    // The button thread first: it changes this form's controls.
    pollingThread_.reset();
    // Clears the pointer only if it still names this form, so another form registered since then
    // would stay registered.
    TLogoForm* self = this;
    theLogoForm.compare_exchange_strong(self, nullptr);
    if (initProgress_) {
        // Unregistered before the delete, so StatusForm() does not hand out a deleted window.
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

    setFixedSize(kPanelWidth, kPanelHeight);
    // The order matters: menus and pictures are attached to images that BuildButtons creates.
    BuildButtons();
    BuildMenus();
    LoadPictures();

    TrayiconPopupMenu = new QMenu(this);
    ShowWindow1 = TrayiconPopupMenu->addAction(QString());
    HideWindow1 = TrayiconPopupMenu->addAction(QString());
    // Has no click handler; its caption shows the connection state and is changed by
    // SetConnectionCaption.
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

    // The grey picture is the still icon at start; OnShow switches to ImageList1, whose two
    // pictures then alternate.
    ImageListq.Add(TrayPicture(Qt::gray));
    ImageList1.Add(TrayPicture(QColor(0, 120, 215)));
    ImageList1.Add(TrayPicture(QColor(0, 180, 90)));
    CoolTrayIcon1.SetIcon(ImageListq.Icon(0));
    CoolTrayIcon1.SetHint(plat::forms::ApplicationTitle());
    CoolTrayIcon1.SetMenu(TrayiconPopupMenu);
    CoolTrayIcon1.SetClickHandler([this] { CoolTrayIcon1Click(); });

    // Used as a one-shot: FormCreate starts it, and Timer1Timer hides the panel and stops it.
    Timer1.SetEnabled(false);
    Timer1.SetInterval(10000);
    Timer1.SetHandler([this] { Timer1Timer(); });
}

void TLogoForm::BuildButtons() {
    using plat::forms::Image;
    // Qt puts later siblings on top of earlier ones. The background covers the whole panel, so it
    // must be created before everything else or it would hide the buttons and take their clicks.
    BkImage = NewImage(this, 0, 0, kPanelWidth, kPanelHeight);
    BkImage->SetStretch(true);
    MBtnImgW = NewImage(this, 8, 10, 170, 22);
    CBtnImgW = NewImage(this, 8, 146, 170, 22);
    SBtnImgW = NewImage(this, 8, 262, 170, 22);
    for (Image* highlight : {MBtnImgW, CBtnImgW, SBtnImgW}) {
        highlight->SetStretch(true);
        highlight->hide();
    }
    MFPLbl = NewLabel(this, 16, 13, 160);
    ScanToLbl = NewLabel(this, 16, 40, 160);
    CopyLbl = NewLabel(this, 16, 149, 160);
    ScanLbl = NewLabel(this, 16, 265, 160);
    for (QLabel* heading : {MFPLbl, CopyLbl, ScanLbl}) {
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
    }

    ScanToImgB = NewImage(this, 16, 58, 160, 33);
    // Lies exactly on ScanToImgB and stays hidden; both have the same click method.
    ScanToImgW = NewImage(this, 16, 58, 160, 33);
    ScanToImgW->hide();
    CTo1Img = NewImage(this, 184, 144, 185, 33);
    CTo2Img = NewImage(this, 184, 176, 185, 33);
    CTo3Img = NewImage(this, 184, 208, 185, 41);
    // The markers are 10 pixels high and centred on their buttons: 144 + 16 - 5 = 155 for the
    // first, and 208 + 20 - 5 = 223 for the third, which is 41 high.
    CTo1ImgB = NewImage(this, 170, 155, 10, 10);
    CTo2ImgB = NewImage(this, 170, 187, 10, 10);
    CTo3ImgB = NewImage(this, 170, 223, 10, 10);

    Image** buttons[] = {&BtnImg1, &BtnImg2, &BtnImg4, &BtnImg5, &BtnImg6};
    Image** markers[] = {&BtnImg1B, &BtnImg2B, &BtnImg4B, &BtnImg5B, &BtnImg6B};
    // Pointers to the members let one loop create each button with its marker. The marker is
    // centred by 27 = (64 - 10) / 2, and its top, 12 above the button, leaves a gap of 2 pixels.
    for (int i = 0; i < 5; ++i) {
        *buttons[i] = NewImage(this, kScanButtonLeft[i], kScanButtonTop, kScanButtonSize, kScanButtonSize);
        (*buttons[i])->SetStretch(true);
        *markers[i] = NewImage(this, kScanButtonLeft[i] + 27, kScanButtonTop - 12, 10, 10);
    }
    // The pictures on the scan buttons: 32 x 32 in the middle of each.
    auto picture = [this](int button) {
        return NewImage(this, kScanButtonLeft[button] + 16, kScanButtonTop + 16, 32, 32);
    };
    Image3 = picture(0);
    Image1 = picture(1);
    Image5 = picture(2);
    Image6 = picture(3);
    Image7 = picture(4);
    // These three share the places of Image5, Image6 and Image7 and start hidden;
    // UpdateButtonImages hides the default picture and shows the icon of the assigned entry
    // instead.
    Image11 = picture(2);
    Image12 = picture(3);
    Image14 = picture(4);
    for (Image* icon : {Image11, Image12, Image14}) icon->hide();
    for (Image* marker : {CTo1ImgB, CTo2ImgB, CTo3ImgB, BtnImg1B, BtnImg2B, BtnImg4B, BtnImg5B, BtnImg6B})
        marker->hide();

    // 292 + 64 + 4 = 360. The bold names of the user buttons come 16 lower, at 376, and a two-line
    // label ends at 392, still inside the panel's 440.
    const int labelTop = kScanButtonTop + kScanButtonSize + 4;
    SendMailLbl = NewLabel(this, kScanButtonLeft[0], labelTop, kScanButtonSize);
    SendFileLbl = NewLabel(this, kScanButtonLeft[1], labelTop, kScanButtonSize);
    // Their texts may take two lines: nothing is below them.
    for (QLabel* label : {SendMailLbl, SendFileLbl}) {
        label->setWordWrap(true);
        label->resize(kScanButtonSize, 32);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    UserLbl1 = NewLabel(this, kScanButtonLeft[2], labelTop);
    UserLbl2 = NewLabel(this, kScanButtonLeft[3], labelTop);
    UserLbl3 = NewLabel(this, kScanButtonLeft[4], labelTop);
    lbl4 = NewLabel(this, kScanButtonLeft[2], labelTop + 16);
    lbl5 = NewLabel(this, kScanButtonLeft[3], labelTop + 16);
    lbl6 = NewLabel(this, kScanButtonLeft[4], labelTop + 16);
    for (QLabel* name : {lbl4, lbl5, lbl6}) {
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
    }
    FaxImage = NewImage(this, 200, 58, 32, 32);
    FaxLbl = NewLabel(this, 240, 66, 136);

    // Clicks, hand cursors and hover handlers. A picture on a button acts as
    // the button under it.
    struct Button {
        std::vector<Image*> parts;
        void (TLogoForm::*click)();
        void (TLogoForm::*hover)();
    };
    const Button table[] = {
        {{CTo1Img}, &TLogoForm::Image21Click, &TLogoForm::CTo1ImgMouseMove},
        {{CTo2Img}, &TLogoForm::Copy2BtnClick, &TLogoForm::CTo2ImgMouseMove},
        {{CTo3Img, CTo3ImgB}, &TLogoForm::Copy4BtnClick, &TLogoForm::CTo3ImgMouseMove},
        {{BtnImg1, BtnImg1B, Image3}, &TLogoForm::SpeedButton2Click, &TLogoForm::BtnImg1MouseMove},
        {{BtnImg2, BtnImg2B, Image1}, &TLogoForm::SpeedButton1Click, &TLogoForm::BtnImg2MouseMove},
        {{BtnImg4, BtnImg4B, Image5, Image11}, &TLogoForm::SpeedButton4Click, &TLogoForm::BtnImg4MouseMove},
        {{BtnImg5, BtnImg5B, Image6, Image12}, &TLogoForm::SpeedButton5Click, &TLogoForm::BtnImg5MouseMove},
        {{BtnImg6, BtnImg6B, Image7, Image14}, &TLogoForm::SpeedButton6Click, &TLogoForm::BtnImg6MouseMove},
        {{ScanToImgB}, &TLogoForm::ScanToImgWClick, &TLogoForm::ScanToImgBMouseMove},
        {{ScanToImgW}, &TLogoForm::ScanToImgWClick, &TLogoForm::ScanToImgWMouseMove},
        {{FaxImage}, &TLogoForm::FaxImageClick, nullptr},
    };
    // The handlers copy the method pointers, because the table is gone once this method returns.
    // Each part needs its own handler, since a picture on top of a button receives the mouse in
    // its place.
    for (const Button& button : table) {
        for (Image* part : button.parts) {
            part->SetHandCursor(true);
            part->SetClickHandler([this, click = button.click] { (this->*click)(); });
            if (button.hover) part->SetMouseMoveHandler([this, hover = button.hover] { (this->*hover)(); });
        }
    }
    // The background gets the mouse when it leaves a button, which turns the heading highlights
    // off again.
    BkImage->SetMouseMoveHandler([this] { BkImageMouseMove(); });
}

void TLogoForm::BuildMenus() {
    // Makes a menu with a single item, stores the item in the member passed by reference and hangs
    // the menu on each image given. The caption stays empty until LoadTexts.
    auto menu = [this](QAction*& item, std::initializer_list<plat::forms::Image*> owners, void (TLogoForm::*click)()) {
        auto* popup = new QMenu(this);
        item = popup->addAction(QString());
        connect(item, &QAction::triggered, this, [this, click] { (this->*click)(); });
        for (plat::forms::Image* owner : owners) owner->SetPopupMenu(popup);
        return popup;
    };
    PrintPopupMenu = menu(Print1Configuration, {CTo1Img}, &TLogoForm::Print1ConfigurationClick);
    PrintPopupMenu2 = menu(Print2Configuration, {CTo2Img}, &TLogoForm::Print2ConfigurationClick);
    PrintPopupMenu4 = menu(Print3Configuration, {CTo3Img, CTo3ImgB}, &TLogoForm::Print3ConfigurationClick);
    EmailConfigPopMenu = menu(EmailConfiguration, {Image3, BtnImg1}, &TLogoForm::EmailConfigurationClick);
    ScanConfigPopMenu = menu(ScanConfiguration, {Image1, BtnImg2}, &TLogoForm::ScanConfigurationClick);
    PdfPopupMenu = menu(pdfConfiguration, {BtnImg4, Image5, Image11}, &TLogoForm::pdfConfigurationClick);
    ApPopupMenu = menu(ApConfiguration, {BtnImg5, Image6, Image12}, &TLogoForm::ApConfigurationClick);
    Ap2PopupMenu = menu(Ap2Configuration, {BtnImg6, Image7, Image14}, &TLogoForm::Ap2ConfigurationClick);
    SetupPopupMenu = menu(SetupConfiguration, {ScanToImgB, ScanToImgW}, &TLogoForm::SetupConfigurationClick);
    // Captioned like the others, on no menu and with no action.
    FileConfiguration = new QAction(this);
}

void TLogoForm::LoadPictures() {
    BkImage->SetPicture(PanelPicture("background"));
    for (plat::forms::Image* highlight : {MBtnImgW, CBtnImgW, SBtnImgW}) highlight->SetPicture(PanelPicture("highlight"));
    ScanToImgB->SetPicture(PanelPicture("scanto"));
    ScanToImgW->SetPicture(PanelPicture("scanto"));
    CTo1Img->SetPicture(PanelPicture("copy1"));
    CTo2Img->SetPicture(PanelPicture("copy2"));
    CTo3Img->SetPicture(PanelPicture("copy4"));
    for (plat::forms::Image* button : {BtnImg1, BtnImg2, BtnImg4, BtnImg5, BtnImg6})
        button->SetPicture(PanelPicture("button"));
    for (plat::forms::Image* marker : {CTo1ImgB, CTo2ImgB, CTo3ImgB, BtnImg1B, BtnImg2B, BtnImg4B, BtnImg5B, BtnImg6B})
        marker->SetPicture(PanelPicture("marker"));
    // Besides their own buttons, the file and e-mail pictures also serve user buttons assigned to
    // entry 0 or 1, where UpdateButtonImages copies them.
    Image1->SetPicture(PanelPicture("file"));
    Image3->SetPicture(PanelPicture("email"));
    Image5->SetPicture(PanelPicture("user4"));
    Image6->SetPicture(PanelPicture("user5"));
    Image7->SetPicture(PanelPicture("user6"));
    FaxImage->SetPicture(PanelPicture("fax"));
}

void TLogoForm::LoadTexts() {
    auto text = [this](int id) { return plat::forms::Text(LoadRcString(id)); };
    const LogoFormTexts& t = kLogoFormTexts;
    ScanToImgB->setToolTip(text(t.scanToHint));
    CTo1Img->setToolTip(text(t.copyHints[0]));
    CTo2Img->setToolTip(text(t.copyHints[1]));
    CTo3Img->setToolTip(text(t.copyHints[2]));
    BtnImg1->setToolTip(text(t.mailHint));
    BtnImg2->setToolTip(text(t.fileCaption));
    for (QLabel* button : {BtnImg4, BtnImg5, BtnImg6}) button->setToolTip(text(t.userButtonHint));
    for (QAction* item : {ScanConfiguration, EmailConfiguration, FileConfiguration, pdfConfiguration, ApConfiguration,
                          Ap2Configuration, Print1Configuration, Print2Configuration, Print3Configuration,
                          SetupConfiguration})
        item->setText(text(t.configuration));
    ShowWindow1->setText(text(t.showWindow));
    HideWindow1->setText(text(t.hideWindow));
    // Shown until SetConnectionCaption brings another state.
    ConnectScanner1->setText(text(kScannerBindingTexts.notYetLoaded));
    Exit1->setText(text(t.exit));
    MFPLbl->setText(text(t.mfpLbl));
    CopyLbl->setText(text(t.copyLbl));
    ScanLbl->setText(text(t.scanLbl));
    SendMailLbl->setText(text(t.sendMailLbl));
    SendFileLbl->setText(text(t.sendFileLbl));
    for (QLabel* label : {UserLbl1, UserLbl2, UserLbl3}) label->setText(text(t.userLbl));
    ScanToLbl->setText(text(t.scanToLbl));
    QFont mailFont = SendMailLbl->font();
    // The mail label is bold for every text except this Chinese one. The comparison is with the
    // exact words, so a change to them in the text table would make the label bold there too.
    mailFont.setBold(SendMailLbl->text() != QStringLiteral("掃瞄至電子郵件"));
    SendMailLbl->setFont(mailFont);
}

void TLogoForm::FormCreate() {
    MailBusy = 0;
    LoadTexts();
    Driver.ShowDriverProgress = 0;
    // GetVersionExA fails unless the size is filled in before the call. The version must be known
    // here already, because the name repair and the default list below use it.
    OsVersion.dwOSVersionInfoSize = sizeof OsVersion;
    GetVersionExA(&OsVersion);
    Twain.WriteTwainValue("TESTNTFS", "OK", 2, kTwainText);
    RepairApFileName(plat::SystemVersion{OsVersion.dwMajorVersion, OsVersion.dwMinorVersion,
                                         OsVersion.dwBuildNumber, OsVersion.dwPlatformId});
    // Device-interface notifications are not registered: no handler acts on
    // them, the button thread follows the device.
    LoadColourLibrary();
    Driver.OpenScannerDriver();
    // Tells OnShow to do its one-time work; OnShow clears it at the end of the first show.
    FirstShowPending = 1;
    PrepareSettingsFile();
    CopyMode = 0;
    CoolTrayIcon1.SetVisible(true);
    CoolTrayIcon1.Refresh();
    Timer1.SetEnabled(true);
    TraceConnectionCaption();
}

// The library is optional. Without it the module stays null and the two function pointers are not
// set; an export that is not found leaves its pointer null, so both need a test before use.
void TLogoForm::LoadColourLibrary() {
    const std::string path = FolderOf(programPath_) + "\\dvcmms.dll";
    ColourModule = LoadLibraryA(path.c_str());
    if (!ColourModule) return;
    GetProcAddress(ColourModule, "DV_Icc_SetProfile");  // looked up, never called
    // The step through void (*)() avoids the compiler warning about casting between unrelated
    // function types.
    IccInitial = reinterpret_cast<IccInitialFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(ColourModule, "DV_Icc_Initial")));
    IccConvert = reinterpret_cast<IccConvertFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(ColourModule, "DV_Icc_Convert2")));
}

// The default list is written only when there is no settings file, so existing entries are not
// replaced at start.
void TLogoForm::PrepareSettingsFile() {
    const destinations::SettingsFile settings = Settings();
    if (!settings.Exists()) {
        const destinations::ApListTexts texts{LoadRcString(kLogoFormTexts.fileCaption),
                                              LoadRcString(kLogoFormTexts.productName)};
        destinations::WriteDefaultApList(settings, texts, OsVersion.dwPlatformId);
    }
    // A missing key counts as 1, so the entry is offered for insertion unless the file says 0.
    if (settings.ReadInteger("Papy", "Find", 1) != 0) destinations::InsertPapyrantEntry(settings);
}

void TLogoForm::OnShow() {
    ApplyFormHelpers(*this);
    // Later shows stop here: thread, tray cycling and button pictures are set up once.
    if (FirstShowPending != 1) {
        Timer1.SetInterval(10000);
        return;
    }
    // Set before the thread is created from it.
    DeviceThreadRun = 1;
    pollingThread_ = std::make_unique<TPollingThread>(DeviceThreadRun, Driver, static_cast<PollingView&>(*this),
                                                      PollingPanel{JobOrigin, DeviceAppIndex, MailBusy},
                                                      settingsFileName_);
    if (mainForm_) {
        // Shown and hidden at once, ahead of UpdateButtonImages, which selects items in this
        // dialog's destination box.
        mainForm_->show();
        mainForm_->hide();
    }
    // The timer is already running from FormCreate; the shorter interval lets the panel hide soon
    // after the start.
    Timer1.SetInterval(1000);
    CoolTrayIcon1.SetIconList(&ImageList1);
    CoolTrayIcon1.SetCycleInterval(200);
    CoolTrayIcon1.SetCycling(true);
    UpdateButtonImages();
    const destinations::SettingsFile settings = Settings();
    // Two lookups: section "0" gives the display name of the file entry, and that name is itself
    // the section holding FilePath. Without a path the tip shows a folder on drive C named after
    // the product.
    const std::string firstEntry = settings.ReadString("0", "DName", "");
    const std::string defaultFolder = "c:\\" + LoadRcString(kLogoFormTexts.productName);
    BtnImg2->setToolTip(plat::forms::Text(settings.ReadString(firstEntry, "FilePath", defaultFolder)));
    FirstShowPending = 0;
    TraceButtons();
}

bool TLogoForm::PollingThreadStarted() const { return pollingThread_ && pollingThread_->Started(); }

void TLogoForm::Timer1Timer() {
    HidePanel();
    // Stopped after the first tick, otherwise the panel would be hidden again each time the user
    // opened it.
    Timer1.SetEnabled(false);
}

void TLogoForm::ShowPanel() {
    // Also brings the window back from the minimised state, which show() alone does not do.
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
    // Refuses the close, so the form and its button thread live on and the tray icon can show the
    // panel again.
    action = plat::forms::CloseAction::None;
    HidePanel();
}

void TLogoForm::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    (void)wParam;
    // A request with lParam 0 means exit and takes the same way as the tray menu's Exit; other
    // values are ignored here.
    if (message == WM_PANEL_REQUEST && lParam == 0) Exit1Click(nullptr);
}

void TLogoForm::Exit1Click(QObject* sender) {
    (void)sender;
    // Passes two actions: one ends the program, the other asks a running job to stop. The second
    // merely sets the cancel flags of the scan dialog and the progress window, each only if there
    // is one.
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
    // The module and both function pointers are cleared together, since the pointers lead into the
    // library just released.
    ColourModule = nullptr;
    IccInitial = nullptr;
    IccConvert = nullptr;
    plat::forms::Terminate();
}

void TLogoForm::ShowInitProgress() {
    OnUiThread([this] {
        // Tested inside the queued change, that is on the UI thread, so two calls close together
        // still create one window and need no lock.
        if (initProgress_) return;
        initProgress_ = new TStatusForm(*this, this);
        initProgress_->setWindowFlag(Qt::FramelessWindowHint, true);
        initProgress_->StatusLabel->setText(plat::forms::Text(LoadRcString(kLogoFormTexts.initialising) + "..."));
        initProgress_->StatusText->clear();
        initProgress_->CutAboveProgressBar();
        // From here on StatusForm() returns this window, so error boxes and progress callbacks
        // work with it.
        SetStatusForm(initProgress_);
        initProgress_->show();
        // Paints at once rather than at the next paint event, so the text is there even if the UI
        // thread is busy next.
        initProgress_->repaint();
    });
}

void TLogoForm::CloseInitProgress() {
    OnUiThread([this] {
        if (!initProgress_) return;
        // A job may have registered its own progress window meanwhile; that one is left
        // registered.
        if (StatusForm() == initProgress_) SetStatusForm(nullptr);
        initProgress_->hide();
        delete initProgress_;
        // Lets the next ShowInitProgress create a new window.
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
    // Prints only when tracing is on and the caption differs from the last one printed, so setting
    // the same text twice gives one line.
    if (ConnectScanner1->text() == tracedCaption_ || plat::RootSetting("velto.trace") != "1") return;
    tracedCaption_ = ConnectScanner1->text();
    std::printf("tray: %s\n", tracedCaption_.toUtf8().constData());
    // Output to a pipe or file is buffered; the flush makes each line readable at once.
    std::fflush(stdout);
}

void TLogoForm::SetPhoneBookShown(bool present) {
    OnUiThread([this, present] {
        FaxImage->setVisible(present);
        FaxLbl->setVisible(present);
        const int caption = present ? kLogoFormTexts.menuAndFaxSettings : kLogoFormTexts.menuSettings;
        FaxLbl->setText(plat::forms::Text(LoadRcString(caption)));
    });
}

void TLogoForm::ShowError(BYTE statusCode, int textId, int kind) {
    // Called directly, not queued: ShowErrorMessage may run on any thread, and the caller waits
    // until the user closes the box.
    ShowErrorMessage(*this, this, statusCode, textId, kind, kStyleError);
}

void TLogoForm::SelectScanEntry(int item) {
    OnUiThread([this, item] {
        // Tested when the change runs, not when it is queued.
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

// --- Buttons and menus --------------------------------------------------

void TLogoForm::StartButtonJob(int button) {
    if (!mainForm_) return;
    TPictureComboBox* list = mainForm_->FuncCombox;
    // A click on the panel is marked as coming from the device.
    JobOrigin = kJobFromDevice;
    CopyMode = 0;
    if (button == 1) {
        // Button 1, the e-mail button, takes item 1 and button 2, the file button, item 0; other
        // buttons are looked up in the settings.
        list->setCurrentIndex(1);
        JobKind = 1;
    } else if (button == 2) {
        list->setCurrentIndex(0);
        JobKind = 2;
    } else {
        JobKind = button;
        // With BtnNo key "5" set to 7, button 5 selects item 7. A missing key, or an item that
        // cannot be selected, ends at item 0.
        const int item = Settings().ReadInteger("BtnNo", std::to_string(button), 0);
        if (!mainForm_->SelectItem(item)) list->setCurrentIndex(0);
    }
    // Called by hand so that the dialog has taken over the chosen item before the scan starts.
    mainForm_->FuncComboxChange();
    mainForm_->ScanToDestination();
}

// The numbers cross: SpeedButton1Click starts button 2, the file scan, and SpeedButton2Click
// button 1, the e-mail.
void TLogoForm::SpeedButton1Click() { StartButtonJob(2); }

void TLogoForm::SpeedButton2Click() {
    // Only the e-mail job is held back while MailBusy is 1; the other scan buttons do not look at
    // it.
    if (MailBusy == 1)
        ShowErrorMessage(*this, this, 0, kPollingTexts.finishMailFirst, 0, kStyleWarning);
    else
        StartButtonJob(1);
}

void TLogoForm::SpeedButton4Click() { StartButtonJob(4); }
void TLogoForm::SpeedButton5Click() { StartButtonJob(5); }
void TLogoForm::SpeedButton6Click() { StartButtonJob(6); }

void TLogoForm::StartCopyJob(int copyMode) {
    if (!mainForm_) return;
    // RunCopyJob takes no argument, so the mode (1, 2 or 4, by button) has to be stored before the
    // call.
    CopyMode = copyMode;
    JobOrigin = 0;
    mainForm_->FuncCombox->hide();
    try {
        mainForm_->RunCopyJob();
    } catch (...) {
        // The panel stays usable.
    }
}

void TLogoForm::Image21Click() { StartCopyJob(1); }
void TLogoForm::Copy2BtnClick() { StartCopyJob(2); }
void TLogoForm::Copy4BtnClick() { StartCopyJob(4); }

void TLogoForm::ScanConfigurationClick() {
    if (!mainForm_) return;
    JobKind = 1;
    TMainForm& dialog = *mainForm_;
    // The pages may still be hidden by the e-mail configuration.
    dialog.SettingPageControl->show();
    dialog.FuncCombox->show();
    dialog.FuncCombox->setCurrentIndex(0);
    dialog.FuncComboxChange();
    // Locks the box on item 0, so this dialog edits the file destination alone. The change handler
    // has to run first, to bring up that item's settings.
    dialog.FuncCombox->setEnabled(false);
    dialog.SetCaption(LoadRcString(kLogoFormTexts.fileCaption));
    dialog.ShowModal();
}

void TLogoForm::EmailConfigurationClick() {
    if (!mainForm_) return;
    JobKind = 2;
    TMainForm& dialog = *mainForm_;
    dialog.FuncCombox->show();
    dialog.FuncCombox->setCurrentIndex(1);
    dialog.FuncComboxChange();
    dialog.FuncCombox->setEnabled(false);
    // The e-mail configuration shows no setting pages; the other configuration methods show them
    // again, because they all share this one dialog.
    dialog.SettingPageControl->hide();
    dialog.SetCaption(LoadRcString(kLogoFormTexts.mailCaption));
    dialog.ShowModal();
}

// Uses the scan dialog without a null check; the callers test mainForm_ first.
void TLogoForm::OpenScanDialogForApplication(int jobKind) {
    JobKind = jobKind;
    JobOrigin = 1;
    TMainForm& dialog = *mainForm_;
    dialog.SettingPageControl->show();
    // Both tabs are set each time, since the copy configuration leaves them the other way round.
    dialog.SetCopyTabVisible(false);
    dialog.SetApTabVisible(true);
    dialog.FuncCombox->show();
    dialog.SetCaption(LoadRcString(kLogoFormTexts.applicationCaption));
    dialog.ShowModal();
}

void TLogoForm::pdfConfigurationClick() {
    if (mainForm_) OpenScanDialogForApplication(4);
}

void TLogoForm::ApConfigurationClick() {
    if (mainForm_) OpenScanDialogForApplication(5);
}

void TLogoForm::Ap2ConfigurationClick() {
    if (!mainForm_) return;
    // Selected and applied before the dialog opens; if button 6 has no stored entry, item 6 is
    // asked for.
    mainForm_->SelectItem(Settings().ReadInteger("BtnNo", "6", 6));
    mainForm_->FuncComboxChange();
    OpenScanDialogForApplication(6);
}

void TLogoForm::OpenScanDialogForCopies(int copyMode) {
    if (!mainForm_) return;
    // All three copy configurations use kind 7; CopyMode tells them apart.
    JobKind = 7;
    JobOrigin = 1;
    CopyMode = copyMode;
    TMainForm& dialog = *mainForm_;
    dialog.FuncCombox->hide();
    dialog.SettingPageControl->show();
    dialog.SetApTabVisible(false);
    dialog.SetCopyTabVisible(true);
    dialog.Copylbl->show();
    dialog.Scalelbl->show();
    dialog.SetCaption(LoadRcString(kLogoFormTexts.copyCaption));
    dialog.ShowModal();
}

void TLogoForm::Print1ConfigurationClick() { OpenScanDialogForCopies(1); }
void TLogoForm::Print2ConfigurationClick() { OpenScanDialogForCopies(2); }
void TLogoForm::Print3ConfigurationClick() { OpenScanDialogForCopies(4); }

void TLogoForm::SetupConfigurationClick() {
    if (editApForm_) editApForm_->ShowModal();
}

void TLogoForm::ScanToImgWClick() {
    JobOrigin = 0;
    CopyMode = 0;
    if (editApForm_) editApForm_->ShowModal();
}

void TLogoForm::FaxImageClick() {
    // The phone book opens only while the scanner is connected.
    if (Driver.ScannerConnected == 1 && phBkForm_) phBkForm_->ShowModal();
}

void TLogoForm::UpdateButtonImages() {
    if (!mainForm_) return;
    TPictureComboBox* list = mainForm_->FuncCombox;
    struct UserButton {
        int number;
        plat::forms::Image* defaultPicture;
        plat::forms::Image* icon;
        QLabel* label;
    };
    const UserButton buttons[] = {{4, Image5, Image11, lbl4}, {5, Image6, Image12, lbl5}, {6, Image7, Image14, lbl6}};
    for (const UserButton& button : buttons) {
        // Changes JobKind as it goes and leaves it at 6, with the destination box on button 6's
        // entry. A caller that needs its own values must restore them, as TEditApForm::FormClose
        // does.
        JobKind = button.number;
        const destinations::SettingsFile settings = Settings();
        const std::string key = std::to_string(button.number);
        // Without a stored number buttons 4, 5 and 6 get entries 3, 4 and 5.
        if (!mainForm_->SelectItem(settings.ReadInteger("BtnNo", key, button.number - 1))) list->setCurrentIndex(0);
        const int entry = list->currentIndex();
        const std::string section = std::to_string(entry);
        const QString name = TPictureComboBox::CaptionOf(plat::forms::Text(settings.ReadString(section, "FName", "")));
        // Writes back what was really selected: if a stored 12 cannot be selected, the key becomes
        // 0 and later reads agree with the picture shown.
        settings.WriteInteger("BtnNo", key, entry);
        TFileIndexIcon icon;
        icon.SetFileName(settings.ReadString(section, "Path", ""));
        icon.SetIconIndex(0);
        button.defaultPicture->hide();
        button.icon->show();
        // Entries 0 and 1, file and e-mail, use the panel's own pictures; the others use the first
        // icon of their program file.
        if (entry == 0)
            button.icon->SetPicture(Image1->Picture());
        else if (entry == 1)
            button.icon->SetPicture(Image3->Picture());
        else
            button.icon->SetPicture(icon.Picture(button.icon->size()));
        button.label->setText(name);
    }
    // The pictures fill their places whatever their own size.
    for (plat::forms::Image* icon : {Image11, Image12, Image14}) icon->SetStretch(true);
    repaint();
}

void TLogoForm::TraceButtons() const {
    if (plat::RootSetting("velto.trace") != "1") return;
    const destinations::SettingsFile settings = Settings();
    const QLabel* labels[] = {lbl4, lbl5, lbl6};
    // Labels start at button 4, so button 6 is element 2; a button without a key prints entry -1.
    for (int n = 4; n <= 6; ++n)
        std::printf("button %d: %s (entry %d)\n", n, labels[n - 4]->text().toUtf8().constData(),
                    settings.ReadInteger("BtnNo", std::to_string(n), -1));
    std::fflush(stdout);
}

// --- Hover highlights ------------------------------------------------------

void TLogoForm::ShowHover(plat::forms::Image* marker, bool mfp, bool copy, bool scan) {
    // Without a marker the markers stay as they are, and only the three heading highlights below
    // change.
    if (marker) {
        const bool copyMarker = marker == CTo1ImgB || marker == CTo2ImgB || marker == CTo3ImgB;
        const std::initializer_list<plat::forms::Image*> copyGroup = {CTo1ImgB, CTo2ImgB, CTo3ImgB};
        const std::initializer_list<plat::forms::Image*> scanGroup = {BtnImg1B, BtnImg2B, BtnImg4B, BtnImg5B, BtnImg6B};
        // Touches only the marker's own group: hovering over the second copy button hides the
        // markers of the first and third but leaves the scan markers alone.
        for (plat::forms::Image* member : copyMarker ? copyGroup : scanGroup) member->setVisible(member == marker);
    }
    MBtnImgW->setVisible(mfp);
    CBtnImgW->setVisible(copy);
    SBtnImgW->setVisible(scan);
}

void TLogoForm::CTo1ImgMouseMove() { ShowHover(CTo1ImgB, false, true, false); }
void TLogoForm::CTo2ImgMouseMove() { ShowHover(CTo2ImgB, false, true, false); }
void TLogoForm::CTo3ImgMouseMove() { ShowHover(CTo3ImgB, false, true, false); }
void TLogoForm::BtnImg1MouseMove() { ShowHover(BtnImg1B, false, false, true); }
void TLogoForm::BtnImg2MouseMove() { ShowHover(BtnImg2B, false, false, true); }
void TLogoForm::BtnImg4MouseMove() { ShowHover(BtnImg4B, false, false, true); }
void TLogoForm::BtnImg5MouseMove() { ShowHover(BtnImg5B, false, false, true); }
void TLogoForm::BtnImg6MouseMove() { ShowHover(BtnImg6B, false, false, true); }
void TLogoForm::ScanToImgBMouseMove() { ShowHover(nullptr, true, false, false); }
// All three headings go dark, while the marker of the last button stays visible.
void TLogoForm::BkImageMouseMove() { ShowHover(nullptr, false, false, false); }

void TLogoForm::ShowMailBusyWarning() {
    ShowErrorMessage(*this, this, 0, kPollingTexts.finishMailFirst, 0, kStyleWarning);
}

}  // namespace velto
