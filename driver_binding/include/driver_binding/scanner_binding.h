// Loading, initialising and unloading the scanner driver library, and the
// state the panel keeps about it: the function table, the connection flag,
// the phone-book capability and the ability record.
//
// Both the UI thread (start-up, jobs, exit) and the device button thread
// load and call the library. Every load, unload and driver call happens under
// one lock (Lock()), so a library is never freed while another thread is
// inside one of its functions, and a freed library's entries are cleared
// before the lock is released.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "driver_binding/driver_functions.h"
#include "driver_binding/driver_job_gate.h"
#include "rt552c/ability.h"
#include "win/types.h"

namespace velto {

// Text ids of the binding: the tray item that shows the connection state,
// and the message of a driver that does not load.
struct ScannerBindingTexts {
    int notYetLoaded = 61072;
    int offLine = 61073;
    int onLine = 61074;
    int scannerNotReady = 10217;
};
inline constexpr ScannerBindingTexts kScannerBindingTexts{};
// The longest DLLPATH taken (a 128-character buffer with its NUL); a longer
// value is refused rather than cut.
inline constexpr std::size_t kDriverPathMaxBytes = 127;

// What a load shows. Called on the loading thread: an implementation that
// changes controls hands the change to the UI thread without waiting for it
// (the UI thread may itself be waiting for the driver lock).
class BindingView {
public:
    virtual ~BindingView() = default;
    // The progress window of a visible load (with the hourglass), and its end.
    virtual void ShowInitProgress() = 0;
    virtual void CloseInitProgress() = 0;
    virtual void SetHourglass(bool on) = 0;
    // Caption of the tray item ConnectScanner1 (a text id above).
    virtual void SetConnectionCaption(int textId) = 0;
    // The fax button and label (text 61099 with a phone book, else 61098).
    virtual void SetPhoneBookShown(bool present) = 0;
    // ShowErrorMessage with the panel as owner, error style: kind 0 shows
    // the text id, any other kind the status code.
    virtual void ShowError(BYTE statusCode, int textId, int kind) = 0;
};

class ScannerBinding {
public:
    explicit ScannerBinding(BindingView& view) : view_(view) {}
    ~ScannerBinding();
    ScannerBinding(const ScannerBinding&) = delete;
    ScannerBinding& operator=(const ScannerBinding&) = delete;

    // Reads "DLLPATH" from the TWAIN key (read-only) and loads that library.
    // 1 when the library is loaded and the device initialised, else 0.
    int OpenScannerDriver();
    int LoadScannerDriver(const std::string& path);
    // TerminateDriver (when bound), free the library, clear the table.
    // Nothing when no library is loaded.
    void UnloadScannerDriver();

    // Held around every call into the library; recursive, so a holder may
    // also load or unload.
    std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock(mutex_); }
    // The table; read it, and call through it, only under Lock().
    const DriverFunctions& Functions() const { return functions_; }
    HMODULE DriverModule() const { return module_; }

    // Scan and copy jobs against this library (see DriverJobGate).
    DriverJobGate& JobGate() { return jobGate_; }

    // The one-byte status code of GetScannerStatus (123 when not bound).
    BYTE StatusCode();

    std::atomic<int> ScannerConnected{0};
    std::atomic<int> ShowDriverProgress{0};
    std::atomic<int> PhoneBookPresent{0};
    SCANNER_ABILITY_EX ScannerAbility{};

private:
    void ReadScannerAbility();
    void ReadPhoneBookCapability();
    int FailLoad();

    BindingView& view_;
    std::recursive_mutex mutex_;
    DriverJobGate jobGate_;
    HMODULE module_ = nullptr;
    DriverFunctions functions_;
};

}  // namespace velto
