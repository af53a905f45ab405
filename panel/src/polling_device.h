// The work of the device button thread, without the thread: find the
// device's HID interface, keep the scanner driver loaded while it is
// present, read its 3-byte key reports and turn each into a driver call or
// a request to the scan dialog.
//
// A report: byte 0 the report id (skipped), byte 1 type (high nibble) and
// command (low nibble), byte 2 sub-command (high nibble) and argument.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "app_list_build.h"
#include "driver_binding/scanner_binding.h"
#include "polling_view.h"
#include "rt552c/service_records.h"
#include "win/types.h"

namespace velto {

// The panel fields the thread writes besides the binding's.
struct PollingPanel {
    std::atomic<int>& JobOrigin;
    std::atomic<int>& DeviceAppIndex;
    std::atomic<int>& MailBusy;
};

// JobOrigin of a job started from the device's keys.
inline constexpr int kJobFromDevice = 2;

class DevicePolling {
public:
    // settingsFileName: the panel's settings file. stopping: asked between
    // steps; once it returns true the search ends as soon as it can and
    // touches neither the panel nor the view any more.
    DevicePolling(ScannerBinding& binding, PollingView& view, PollingPanel panel, std::string settingsFileName,
                  std::function<bool()> stopping = [] { return false; });
    ~DevicePolling();
    DevicePolling(const DevicePolling&) = delete;
    DevicePolling& operator=(const DevicePolling&) = delete;

    // Drops the list requests kept for the end of a running job. Called by
    // the owner of the thread while the binding lives, once no report is
    // being handled; the search may outlive the binding, so it cannot do
    // this itself.
    void ForgetDeferredCalls();

    // One round of the thread's loop without its pause: the search (and the
    // reading of reports while the device is there), then off line.
    void RunRound();

    // Returns when no matching interface is present or when the matched
    // device is gone.
    void FindHidDevice();
    // Reads reports until a read fails; the result of the last read.
    BOOL ReadDeviceReports();
    void HandleDeviceReport(BYTE p1, BYTE p2);

    // What the last report and list left behind (for the tests).
    BYTE ReportType() const { return type_; }
    BYTE ReportCommand() const { return command_; }
    BYTE ReportSubCommand() const { return sub_; }
    BYTE ReportArgument() const { return argument_; }
    DWORD ListChecksum() const { return checksum_; }
    const std::optional<AppList>& List() const { return list_; }
    const LCD_INFO& DisplayInformation() const { return display_; }
    // 1 while reports are being read.
    int Found() const { return found_.load(); }
    // True while the search waits on the device (a report read) or on a
    // person (the mail warning): the only places it may wait for a long time.
    // Once stopping() holds, a search that is blocked here touches nothing
    // but its own state when it wakes.
    bool Blocked() const { return blocked_.load(); }

private:
    // Opens the interface at path, checks its identity; true when it is
    // ours and was handled (the enumeration then stops).
    bool TryInterface(const std::string& path, bool* invalidIdentity);
    void HandleMatchedDevice(const std::string& path);
    void SendWholeList();
    void SendListChecksum();
    void ScanKey();
    void ApplicationKey(BYTE argument);
    void CloseHandles();

    ScannerBinding& binding_;
    PollingView& view_;
    PollingPanel panel_;
    std::string settingsFileName_;
    std::function<bool()> stopping_;

    BYTE type_ = 0, command_ = 0, sub_ = 0, argument_ = 0;
    // The list and its checksum: answered on this thread, or on the UI
    // thread at the end of the job that deferred them.
    std::mutex listMutex_;
    DWORD checksum_ = 0;
    std::optional<AppList> list_;
    LCD_INFO display_{};

    std::atomic<int> found_{0};
    std::atomic<bool> blocked_{false};
    HANDLE device_ = nullptr;   // the matched interface
    HANDLE reports_ = nullptr;  // a second handle on it for the reports
};

}  // namespace velto
