// The panel window (unit Logo): the program's main form. It owns the panel
// state that the other forms read and write, runs the start-up sequence
// (texts, TWAIN probe, product-family keys, colour and driver libraries,
// settings file), lives in the notification area and ends the program.
#pragma once

#include <QAction>
#include <QLabel>
#include <QMenu>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "destinations/settings_file.h"
#include "driver_binding/scanner_binding.h"
#include "exit_gate.h"
#include "forms/form.h"
#include "forms/image.h"
#include "forms/image_list.h"
#include "forms/timer.h"
#include "forms/tray_icon.h"
#include "page_scan_colour.h"
#include "polling_view.h"
#include "rc_texts.h"
#include "twain_values.h"
#include "win/module.h"
#include "win/system.h"

namespace velto {

// Posted to the panel: lParam 0 ends the program.
inline constexpr UINT WM_PANEL_REQUEST = 3024;

class TMainForm;
class TPollingThread;

class TLogoForm : public plat::forms::Form, private BindingView, private PollingView {
public:
    // programPath: the program file's Windows path; its folder holds rc.ini,
    // the settings file and dvcmms. FormCreate runs here.
    explicit TLogoForm(std::string programPath);
    ~TLogoForm() override;

    // The other forms, created by WinMain after the panel.
    void SetMainForm(TMainForm* form) { mainForm_ = form; }
    TMainForm* MainForm() const { return mainForm_; }
    // The phone book, the application list editor and the preferences dialog.
    void SetDialogs(plat::forms::Form* phBkForm, plat::forms::Form* editApForm, plat::forms::Form* setupForm) {
        phBkForm_ = phBkForm;
        editApForm_ = editApForm;
        setupForm_ = setupForm;
    }
    plat::forms::Form* PhBkForm() const { return phBkForm_; }
    plat::forms::Form* EditApForm() const { return editApForm_; }
    plat::forms::Form* SetupForm() const { return setupForm_; }

    std::string LoadRcString(int id) const { return texts_.LoadRcString(id); }
    const RcTexts& Texts() const { return texts_; }
    destinations::SettingsFile Settings() const { return destinations::SettingsFile(settingsFileName_); }
    const std::string& ProgramPath() const { return programPath_; }

    // Show the panel (restore, visible) and hide it to the tray.
    void ShowPanel();
    void HidePanel();
    // The mail hand-off of the files (full names joined by ";"; empty: an
    // empty message). MailBusy is 1 while it runs; it returns once the mail
    // program is done, window messages running meanwhile as under a modal
    // mail window.
    void SendScansByMail(const std::string& list);

    // Handlers.
    void FormCreate();
    void Timer1Timer();
    void CoolTrayIcon1Click();
    void ShowWindow1Click();
    void HideWindow1Click();
    void Exit1Click(QObject* sender);

    // The panel's buttons: scan buttons 1-6 start a scan-to job, the copy
    // buttons a copy job; each configuration item opens the scan dialog set
    // up for its button.
    void StartButtonJob(int button);
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpeedButton6Click();
    void Image21Click();
    void Copy2BtnClick();
    void Copy4BtnClick();
    void ScanConfigurationClick();
    void EmailConfigurationClick();
    void pdfConfigurationClick();
    void ApConfigurationClick();
    void Ap2ConfigurationClick();
    void Print1ConfigurationClick();
    void Print2ConfigurationClick();
    void Print3ConfigurationClick();
    void SetupConfigurationClick();
    void ScanToImgWClick();
    void FaxImageClick();
    // Pictures and labels of user buttons 4-6 from the settings file.
    void UpdateButtonImages();
    // Hover highlights.
    void CTo1ImgMouseMove();
    void CTo2ImgMouseMove();
    void CTo3ImgMouseMove();
    void BtnImg1MouseMove();
    void BtnImg2MouseMove();
    void BtnImg4MouseMove();
    void BtnImg5MouseMove();
    void BtnImg6MouseMove();
    void ScanToImgBMouseMove();
    void BkImageMouseMove();
    void ScanToImgWMouseMove() {}

    // Scan and copy jobs run inside a JobScope on this gate, so that an exit
    // asked for during a job cancels it and runs once it has unwound.
    ExitGate& Jobs() { return jobs_; }

    // Panel state.
    OSVERSIONINFOA OsVersion{};
    std::atomic<int> DeviceThreadRun{0};
    std::atomic<int> MailBusy{0};
    std::atomic<int> JobOrigin{0};
    std::atomic<int> DeviceAppIndex{0};
    int JobKind = 0;
    int CopyMode = 0;
    HMODULE ColourModule = nullptr;
    IccInitialFunction IccInitial = nullptr;
    IccConvertFunction IccConvert = nullptr;
    std::atomic<int> CloseScanRequest{0};
    int FirstShowPending = 0;
    std::array<std::uint8_t, 23> PageScanSettings{};
    TwainValues Twain;
    ScannerBinding Driver{*this};

    // Controls. Images: buttons, the pictures on them, hidden markers beside
    // them and the group highlights behind the headings.
    plat::forms::Image* BkImage;
    plat::forms::Image* MBtnImgW;
    plat::forms::Image* CBtnImgW;
    plat::forms::Image* SBtnImgW;
    plat::forms::Image* ScanToImgB;
    plat::forms::Image* ScanToImgW;
    plat::forms::Image* CTo1Img;
    plat::forms::Image* CTo2Img;
    plat::forms::Image* CTo3Img;
    plat::forms::Image* CTo1ImgB;
    plat::forms::Image* CTo2ImgB;
    plat::forms::Image* CTo3ImgB;
    plat::forms::Image* BtnImg1;
    plat::forms::Image* BtnImg2;
    plat::forms::Image* BtnImg4;
    plat::forms::Image* BtnImg5;
    plat::forms::Image* BtnImg6;
    plat::forms::Image* BtnImg1B;
    plat::forms::Image* BtnImg2B;
    plat::forms::Image* BtnImg4B;
    plat::forms::Image* BtnImg5B;
    plat::forms::Image* BtnImg6B;
    plat::forms::Image* Image1;   // the file button's picture
    plat::forms::Image* Image3;   // the e-mail button's picture
    plat::forms::Image* Image5;   // default pictures of user buttons 4, 5, 6
    plat::forms::Image* Image6;
    plat::forms::Image* Image7;
    plat::forms::Image* Image11;  // a destination's picture in their place
    plat::forms::Image* Image12;
    plat::forms::Image* Image14;
    plat::forms::Image* FaxImage;
    QLabel* FaxLbl;
    QLabel* MFPLbl;
    QLabel* CopyLbl;
    QLabel* ScanLbl;
    QLabel* SendMailLbl;
    QLabel* SendFileLbl;
    QLabel* UserLbl1;
    QLabel* UserLbl2;
    QLabel* UserLbl3;
    QLabel* ScanToLbl;
    QLabel* lbl4;  // destination names of user buttons 4, 5, 6
    QLabel* lbl5;
    QLabel* lbl6;
    // The buttons' popup menus and their "Configuration" items.
    QMenu* PrintPopupMenu;
    QMenu* PrintPopupMenu2;
    QMenu* PrintPopupMenu4;
    QMenu* EmailConfigPopMenu;
    QMenu* ScanConfigPopMenu;
    QMenu* PdfPopupMenu;
    QMenu* ApPopupMenu;
    QMenu* Ap2PopupMenu;
    QMenu* SetupPopupMenu;
    QAction* ScanConfiguration;
    QAction* EmailConfiguration;
    QAction* FileConfiguration;  // on no menu
    QAction* pdfConfiguration;
    QAction* ApConfiguration;
    QAction* Ap2Configuration;
    QAction* Print1Configuration;
    QAction* Print2Configuration;
    QAction* Print3Configuration;
    QAction* SetupConfiguration;
    QMenu* TrayiconPopupMenu;
    QAction* ShowWindow1;
    QAction* HideWindow1;
    QAction* ConnectScanner1;
    QAction* BalloonHint1;
    QAction* Exit1;
    plat::forms::TrayIcon CoolTrayIcon1;
    plat::forms::Timer Timer1;
    plat::forms::ImageList ImageListq;
    plat::forms::ImageList ImageList1;

    // Whether the button thread saw DeviceThreadRun = 1 on its first test.
    bool PollingThreadStarted() const;

protected:
    void OnShow() override;
    void OnClose(plat::forms::CloseAction& action) override;
    void OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void BuildControls();
    void BuildButtons();
    void BuildMenus();
    void LoadPictures();
    void OpenScanDialogForApplication(int jobKind);
    void OpenScanDialogForCopies(int copyMode);
    void StartCopyJob(int copyMode);
    void ShowHover(plat::forms::Image* marker, bool mfp, bool copy, bool scan);
    void TraceButtons() const;
    void LoadTexts();
    void LoadColourLibrary();
    void PrepareSettingsFile();
    void ExitNow();
    // With the root setting "velto.trace" = 1 the connection caption is
    // written to stdout whenever it is set (runs without a screen).
    void TraceConnectionCaption();

    // BindingView: control changes reach the UI thread.
    void ShowInitProgress() override;
    void CloseInitProgress() override;
    void SetHourglass(bool on) override;
    void SetConnectionCaption(int textId) override;
    void SetPhoneBookShown(bool present) override;
    void ShowError(BYTE statusCode, int textId, int kind) override;

    // PollingView (the button thread; SetConnectionCaption above serves both).
    void SelectScanEntry(int item) override;
    void PostPanelRequest(WPARAM wParam, LPARAM lParam) override;
    void ShowMailBusyWarning() override;

    std::string programPath_;
    RcTexts texts_;
    std::string settingsFileName_;
    TMainForm* mainForm_ = nullptr;
    plat::forms::Form* phBkForm_ = nullptr;
    plat::forms::Form* editApForm_ = nullptr;
    plat::forms::Form* setupForm_ = nullptr;
    ExitGate jobs_;
    std::unique_ptr<TPollingThread> pollingThread_;
    class TStatusForm* initProgress_ = nullptr;
    QString tracedCaption_;
};

// The panel, once WinMain created it (null before and after).
TLogoForm* LogoForm();

}  // namespace velto
