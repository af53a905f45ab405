#include "polling_device.h"

#include <vector>

#include "destinations/settings_file.h"
#include "polling_device_id.h"
#include "win/files.h"
#include "win/handles.h"
#include "win/hid.h"
#include "win/setupapi.h"

namespace velto {

namespace {

// Kinds of the calls kept during a job.
constexpr int kDeferredChecksum = 1;
constexpr int kDeferredWholeList = 2;

HANDLE OpenInterface(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

void Close(HANDLE& h) {
    if (h) CloseHandle(h);
    h = nullptr;
}

// The device path of member `index`, or nothing at the end of the set (or
// for a member whose path cannot be read, marked by an empty path).
std::optional<std::string> InterfacePath(HDEVINFO set, const GUID& hidClass, DWORD index) {
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    if (!SetupDiEnumDeviceInterfaces(set, nullptr, &hidClass, index, &data)) return std::nullopt;
    DWORD size = 0;
    SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &size, nullptr);
    if (size <= sizeof(DWORD) || size > 64 * 1024) return std::string();
    std::vector<DWORD> record((size + sizeof(DWORD) - 1) / sizeof(DWORD) + 1, 0);
    auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(record.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!SetupDiGetDeviceInterfaceDetailA(set, &data, detail, size, nullptr, nullptr)) return std::string();
    return std::string(detail->DevicePath);
}

}  // namespace

DevicePolling::DevicePolling(ScannerBinding& binding, PollingView& view, PollingPanel panel,
                             std::string settingsFileName, std::function<bool()> stopping)
    : binding_(binding),
      view_(view),
      panel_(panel),
      settingsFileName_(std::move(settingsFileName)),
      stopping_(std::move(stopping)) {}

DevicePolling::~DevicePolling() { CloseHandles(); }

void DevicePolling::ForgetDeferredCalls() { binding_.JobGate().Forget(this); }

void DevicePolling::CloseHandles() {
    Close(reports_);
    Close(device_);
}

void DevicePolling::RunRound() {
    FindHidDevice();
    if (stopping_()) return;
    view_.SetConnectionCaption(kScannerBindingTexts.offLine);
    binding_.ScannerConnected = 0;
}

void DevicePolling::FindHidDevice() {
    GUID hidClass{};
    HidD_GetHidGuid(&hidClass);
    HDEVINFO set = SetupDiGetClassDevsA(&hidClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return;
    for (DWORD index = 0; !stopping_(); ++index) {
        const std::optional<std::string> path = InterfacePath(set, hidClass, index);
        if (!path) break;
        if (path->empty()) continue;
        bool invalidIdentity = false;
        bool handled = false;
        try {
            handled = TryInterface(*path, &invalidIdentity);
        } catch (...) {
            // The interface is dropped; the enumeration goes on.
            CloseHandles();
            found_ = 0;
        }
        if (handled || invalidIdentity) break;
    }
    // Released also after a match, so that every round does not leave a set behind.
    SetupDiDestroyDeviceInfoList(set);
}

bool DevicePolling::TryInterface(const std::string& path, bool* invalidIdentity) {
    HANDLE h = OpenInterface(path);
    if (!h) return false;
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    const IdentityMatch match = HidD_GetAttributes(h, &attributes)
                                    ? MatchDeviceIdentity(attributes.VendorID, attributes.ProductID)
                                    : IdentityMatch::NoMatch;
    if (match != IdentityMatch::Match) {
        CloseHandle(h);
        *invalidIdentity = match == IdentityMatch::Invalid;
        return false;
    }
    device_ = h;
    HandleMatchedDevice(path);
    return true;
}

void DevicePolling::HandleMatchedDevice(const std::string& path) {
    found_ = 1;
    binding_.ShowDriverProgress = 0;
    // Not inside a job: the reload would free the library under it, and a
    // call would wait on the job's hold of the library's lock.
    const bool idle = binding_.JobGate().RunWhenIdle(
        [this] {
            if (binding_.ScannerConnected == 0) {
                auto lock = binding_.Lock();
                binding_.UnloadScannerDriver();
                binding_.OpenScannerDriver();
            }
            if (binding_.ScannerConnected == 1) {
                auto lock = binding_.Lock();
                LCD_INFO info{};
                const auto read = binding_.Functions().ReadLcdInformation;
                // A failed read leaves no stale record of an earlier device.
                display_ = read && read(&info) ? info : LCD_INFO{};
            }
        },
        stopping_);
    if (!idle) {
        CloseHandles();
        found_ = 0;
        return;
    }
    reports_ = OpenInterface(path);
    // On line only with a loaded driver: a device whose driver does not load
    // is not usable, and saying so would flip the caption every round.
    view_.SetConnectionCaption(binding_.ScannerConnected == 1 ? kScannerBindingTexts.onLine
                                                              : kScannerBindingTexts.offLine);
    if (binding_.ScannerConnected == 1 && !stopping_()) {
        ReadDeviceReports();
    } else {
        // No reports are read without a driver: both handles go now.
        CloseHandles();
        found_ = 0;
    }
}

BOOL DevicePolling::ReadDeviceReports() {
    BOOL ok = FALSE;
    for (;;) {
        if (stopping_()) break;
        BYTE report[3] = {};
        DWORD got = 0;
        blocked_ = true;
        ok = reports_ ? ReadFile(reports_, report, sizeof report, &got, nullptr) : FALSE;
        blocked_ = false;
        if (!ok || stopping_()) break;
        // A report shorter than its three bytes carries no key.
        if (got == sizeof report) HandleDeviceReport(report[1], report[2]);
    }
    Close(reports_);
    found_ = 0;
    Close(device_);
    return ok;
}

void DevicePolling::HandleDeviceReport(BYTE p1, BYTE p2) {
    type_ = static_cast<BYTE>(p1 >> 4);
    command_ = static_cast<BYTE>(p1 & 0x0F);
    sub_ = static_cast<BYTE>(p2 >> 4);
    argument_ = static_cast<BYTE>(p2 & 0x0F);
    // The list requests are answered after a running job (see DriverJobGate).
    if (type_ == 1)
        binding_.JobGate().RunOrDefer(this, kDeferredWholeList, [this] { SendWholeList(); });
    else if (command_ == 0 && sub_ == 1)
        ScanKey();
    else if (command_ == 0 && sub_ == 2)
        ApplicationKey(argument_);
    else if (command_ == 2)
        binding_.JobGate().RunOrDefer(this, kDeferredChecksum, [this] { SendListChecksum(); });
    else if (command_ == 4)
        view_.PostPanelRequest(0, kRequestCancel);
}

void DevicePolling::SendWholeList() {
    std::lock_guard listLock(listMutex_);
    if (!list_) return;
    WriteAppListHeader(*list_, checksum_);
    auto lock = binding_.Lock();
    if (const auto send = binding_.Functions().SendApplistAndCheckSum)
        send(static_cast<WORD>(list_->bytes.size()), list_->bytes.data());
}

void DevicePolling::SendListChecksum() {
    std::lock_guard listLock(listMutex_);
    const destinations::SettingsFile settings(settingsFileName_);
    list_ = BuildLcdAppList(settings, display_, checksum_);
    checksum_ = AppListChecksum(*list_);
    auto lock = binding_.Lock();
    if (const auto send = binding_.Functions().SendAppList) send(checksum_);
}

void DevicePolling::ScanKey() {
    const destinations::SettingsFile settings(settingsFileName_);
    const int item = settings.ReadString("3", "FName", kDocumentAppFName) == kDocumentAppFName ? 3 : 0;
    panel_.JobOrigin = kJobFromDevice;
    view_.SelectScanEntry(item);
    view_.PostPanelRequest(0, kRequestScanDialog);
}

void DevicePolling::ApplicationKey(BYTE argument) {
    panel_.JobOrigin = kJobFromDevice;
    panel_.DeviceAppIndex = argument;
    if (panel_.MailBusy == 1) {
        blocked_ = true;
        view_.ShowMailBusyWarning();
        blocked_ = false;
    } else
        view_.PostPanelRequest(argument, kRequestScanToEntry);
}

}  // namespace velto
