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
#include "exit_gate.h"
#include "forms/form.h"
#include "forms/image_list.h"
#include "forms/timer.h"
#include "forms/tray_icon.h"
#include "page_scan_colour.h"
#include "polling_view.h"
#include "rc_texts.h"
#include "scanner_binding.h"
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

    std::string LoadRcString(int id) const { return texts_.LoadRcString(id); }
    const RcTexts& Texts() const { return texts_; }
    destinations::SettingsFile Settings() const { return destinations::SettingsFile(settingsFileName_); }
    const std::string& ProgramPath() const { return programPath_; }

    // Show the panel (restore, visible) and hide it to the tray.
    void ShowPanel();
    void HidePanel();

    // Handlers.
    void FormCreate();
    void Timer1Timer();
    void CoolTrayIcon1Click();
    void ShowWindow1Click();
    void HideWindow1Click();
    void Exit1Click(QObject* sender);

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

    // Controls.
    QLabel* BkImage;
    QLabel* ScanToImgB;
    QLabel* CTo1Img;
    QLabel* CTo2Img;
    QLabel* CTo3Img;
    QLabel* BtnImg1;
    QLabel* BtnImg2;
    QLabel* BtnImg4;
    QLabel* BtnImg5;
    QLabel* BtnImg6;
    QLabel* FaxImage;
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
    // The ten popup menus of the buttons, one "Configuration" item each.
    std::array<QMenu*, 10> ConfigurationMenus{};
    std::array<QAction*, 10> ConfigurationItems{};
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
    ExitGate jobs_;
    std::unique_ptr<TPollingThread> pollingThread_;
    class TStatusForm* initProgress_ = nullptr;
    QString tracedCaption_;
};

// The panel, once WinMain created it (null before and after).
TLogoForm* LogoForm();

}  // namespace velto
