// Library start and end, device identification and the status exports.
#include "export_wrapper.h"
#include "process_lock.h"
#include "rt552c/exports.h"
#include "shared_section.h"
#include "usb_scan_link.h"

using namespace rt552c;

namespace {

constexpr BYTE kStatusBusy = 150;

}  // namespace

extern "C" {

BOOL WINAPI InitializeDriver() {
    // A lock that cannot be taken leaves its pending code for the status
    // read; the other processes' shared state stays as it is.
    if (!EnterProcessLock()) return 0;
    auto scanner = std::make_shared<ModelScanner>(nullptr, kRequestedVendorId, kRequestedProductId, kLinkCommand);
    SetCurrentScanner(scanner);
    LeaveProcessLock();
    return 1;
}

BOOL WINAPI TerminateDriver() {
    if (std::shared_ptr<ModelScanner> scanner = TakeCurrentScanner()) {
        scanner->TerminateDriver();
        scanner.reset();
        SetSharedScanInProgress(false);
    }
    return 1;
}

BOOL WINAPI InitializeScanner() {
    return Locked([](ModelScanner& s) { return s.InitializeScanner(); });
}

BOOL WINAPI GetScannerAbility(SCANNER_ABILITY* ability) {
    return Locked([&](ModelScanner& s) { return s.GetScannerAbility(ability); });
}

BOOL WINAPI GetScannerAbilityEx(SCANNER_ABILITY_EX* ability) {
    return Locked([&](ModelScanner& s) { return s.GetScannerAbilityEx(ability); });
}

// A pending lock failure is reported first, once; after that the error
// record of the link is reported (and reset).
BOOL WINAPI GetScannerStatus(BYTE* zero1, BYTE* zero2, BYTE* zero3, BYTE* code) {
    if (DWORD pending = TakePendingCode()) {
        *code = pending == kPendingLockTimeout ? kStatusBusy : static_cast<BYTE>(pending & 0xFF);
        return 1;
    }
    std::shared_ptr<ModelScanner> scanner = CurrentScanner();
    if (!scanner) {
        *zero1 = *zero2 = *zero3 = 0;
        *code = kNoErrorCode;
        return 1;
    }
    return scanner->GetScannerStatus(zero1, zero2, zero3, code) ? 1 : 0;
}

BOOL WINAPI GetScannerStatusEx(BYTE* zero1, BYTE* zero2, BYTE* zero3, DWORD* code) {
    if (DWORD pending = TakePendingCode()) {
        *code = pending;
        return 1;
    }
    std::shared_ptr<ModelScanner> scanner = CurrentScanner();
    if (!scanner) {
        *zero1 = *zero2 = *zero3 = 0;
        *code = kNoErrorCode;
        return 1;
    }
    return scanner->GetScannerStatusEx(zero1, zero2, zero3, code) ? 1 : 0;
}

}  // extern "C"
