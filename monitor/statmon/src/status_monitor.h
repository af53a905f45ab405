// The status monitor's main window and status window, as plain logic over
// its services: what each message, timer tick and button does to the
// exchange file, the printer queue and the windows.
#pragma once

#include <string>

#include "services.h"
#include "status_link.h"

namespace statmon {

// The values of [Job Information] TestMode that switch the test mode on.
inline constexpr int kTestModeValue = 7302;
// lParam of the status the program posts itself for an unusable printer:
// state 64, value 129 ("Pause...").
inline constexpr LPARAM kPauseStatus = (statuslink::kModePaused << 16) | statuslink::kStateMode;
inline constexpr unsigned kTimerMs = 3000;
// Longest wait for the QueryJob handshake to read back, and its step.
inline constexpr unsigned kHandshakeWaitMs = 2000;
inline constexpr unsigned kHandshakeStepMs = 100;

struct Options {
    bool jobMode = false;   // started by the language monitor with the launch token
    bool testMode = false;  // TestMode read 7302 at start
    bool ntFamily = true;
};

// Job mode when the whole command line equals the token, case included.
bool IsJobMode(const std::string& commandLine, const std::string& token);

class StatusMonitor {
public:
    StatusMonitor(Services services, Options options);

    // Main window.
    void OnCreate();
    void OnDestroy();
    void OnTimer();
    void OnJobClosed();             // WM_LM2SM_CLOSE
    void OnStatus(LPARAM lParam);   // WM_LM2SM_STATUS
    // Status window.
    void OnContinue();              // 201
    void OnDelete();                // 202
    void OnCloseWindow();           // the close box

    bool Ended() const { return ended_; }
    DWORD CurrentState() const { return currentState_; }
    DWORD CurrentValue() const { return currentValue_; }
    bool Stopped() const { return stopped_; }
    const Options& Mode() const { return options_; }

    // Shared routines.
    std::u16string WatchedPrinter();
    bool Usable(const std::u16string& printer, DWORD* jobs = nullptr);
    bool QueueIdle(const std::u16string& printer);
    void JobControl(DWORD command);
    void SetStatusFlags(DWORD state, DWORD value);

private:
    void Show(bool popup);
    void WriteButtonEvent(int button);
    void WriteReady();
    // [LM Printer Status] CurrentPrinterStatus and ValueCode.
    void WritePrinterStatus(int state, int value);
    void EndProgram();
    void ScanPrinters();
    void StatusQuery();
    bool HandshakeVisible();

    Services s_;
    Options options_;
    DWORD currentState_ = 0;
    DWORD currentValue_ = 0;
    bool shownValid_ = false;
    DWORD shownState_ = 0;
    DWORD shownValue_ = 0;
    bool stopped_ = false;
    bool settingFlags_ = false;
    bool ended_ = false;
};

}  // namespace statmon
