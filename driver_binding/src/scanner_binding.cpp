/*
 * Takes the driver library from its registry path to an initialised device and back to unloaded. A
 * load first drops the previous library, then binds the table, initialises driver and scanner in
 * that order, and reads the capabilities; a failed step unloads again. The methods nest under one
 * recursive lock, so status reads and unloads can happen inside a load.
 */
#include "driver_binding/scanner_binding.h"

#include <cstring>

#include "destinations/registry_read.h"
#include "driver_binding/scanner_ability.h"
#include "driver_binding/twain_key.h"

namespace velto {

namespace {

// Reported when the library gives no status (its status export is missing).
constexpr BYTE kNoStatusCode = 123;
constexpr BYTE kPhoneBookFeatures = 31;

}  // namespace

ScannerBinding::~ScannerBinding() { UnloadScannerDriver(); }

int ScannerBinding::OpenScannerDriver() {
    auto lock = Lock();
    const destinations::RegistryText path =
        destinations::ReadRegistryText(HKEY_LOCAL_MACHINE, kTwainKey, "DLLPATH", kDriverPathMaxBytes);
    // A path that does not fit is no path: loading a shortened one could
    // load a different file.
    if (path.status != ERROR_SUCCESS) {
        // Without a usable path, a library from an earlier load is dropped as well.
        UnloadScannerDriver();
        if (ShowDriverProgress) view_.ShowError(0, kScannerBindingTexts.scannerNotReady, 0);
        return 0;
    }
    return LoadScannerDriver(path.text);
}

void ScannerBinding::UnloadScannerDriver() {
    auto lock = Lock();
    if (!module_) return;
    // TerminateDriver has to run while the code is still mapped, and the table is cleared last
    // because its addresses are dead after FreeLibrary.
    if (functions_.TerminateDriver) functions_.TerminateDriver();
    FreeLibrary(module_);
    module_ = nullptr;
    functions_.Clear();
}

BYTE ScannerBinding::StatusCode() {
    auto lock = Lock();
    if (!functions_.GetScannerStatus) return kNoStatusCode;
    // The code starts at 123, so that value also comes back when the export writes nothing.
    BYTE zero1 = 0, zero2 = 0, zero3 = 0, code = kNoStatusCode;
    functions_.GetScannerStatus(&zero1, &zero2, &zero3, &code);
    return code;
}

int ScannerBinding::FailLoad() {
    UnloadScannerDriver();
    return 0;
}

int ScannerBinding::LoadScannerDriver(const std::string& path) {
    auto lock = Lock();
    UnloadScannerDriver();

    module_ = path.empty() ? nullptr : LoadLibraryA(path.c_str());
    if (!module_) {
        if (ShowDriverProgress) view_.ShowError(0, kScannerBindingTexts.scannerNotReady, 0);
        return 0;
    }
    functions_.Bind(module_);

    // Read once, so that a progress window opened here is also closed if the flag changes during
    // the load.
    const bool visible = ShowDriverProgress != 0;
    if (visible) {
        view_.SetHourglass(true);
        view_.ShowInitProgress();
    }

    if (!functions_.InitializeDriver || !functions_.InitializeScanner) {
        view_.SetConnectionCaption(kScannerBindingTexts.offLine);
        if (visible) {
            view_.CloseInitProgress();
            view_.SetHourglass(false);
        }
        return FailLoad();
    }
    if (!functions_.InitializeDriver()) {
        view_.SetHourglass(false);
        view_.SetConnectionCaption(kScannerBindingTexts.offLine);
        // The status must be read before FailLoad, which unloads the library and clears the table;
        // after that the code would be 123 whatever the cause.
        const BYTE code = StatusCode();
        if (visible) {
            view_.CloseInitProgress();
            view_.ShowError(code, 0, 1);
        }
        return FailLoad();
    }
    if (!functions_.InitializeScanner()) {
        view_.SetHourglass(false);
        const BYTE code = StatusCode();
        if (visible) {
            view_.CloseInitProgress();
            view_.ShowError(code, 0, 1);
        }
        return FailLoad();
    }

    ReadPhoneBookCapability();
    ReadScannerAbility();
    view_.SetConnectionCaption(kScannerBindingTexts.onLine);
    ScannerConnected = 1;
    if (visible) view_.CloseInitProgress();
    view_.SetHourglass(false);
    return 1;
}

void ScannerBinding::ReadPhoneBookCapability() {
    FLASH_INFO info{};
    // A failed read leaves the record zero: no phone book.
    const bool read = functions_.ReadFlashRAMInfo && functions_.ReadFlashRAMInfo(&info);
    // The whole value must equal 31; a device that reports 63 counts as having no phone book.
    const bool present = read && info.Features == kPhoneBookFeatures;
    PhoneBookPresent = present ? 1 : 0;
    view_.SetPhoneBookShown(present);
}

void ScannerBinding::ReadScannerAbility() {
    SCANNER_ABILITY basic{};
    if (functions_.GetScannerAbility) functions_.GetScannerAbility(&basic);
    // The basic record decides whether the extended one is asked for. If GetScannerAbility is not
    // bound, basic stays zero and the result is an all-zero extended record.
    if (basic.HasExtendedAbility != 0 && functions_.GetScannerAbilityEx) {
        SCANNER_ABILITY_EX extended{};
        functions_.GetScannerAbilityEx(&extended);
        extended.Reserved76 |= kAbilityFromDevice;
        ScannerAbility = extended;
    } else {
        ScannerAbility = AbilityFromBasic(basic);
    }
}

}  // namespace velto
