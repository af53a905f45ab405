// Scan parameters, tone tables, the scan itself, calibration and the
// background strip.
#include "export_wrapper.h"
#include "rt552c/exports.h"
#include "shared_section.h"

using namespace rt552c;

extern "C" {

BOOL WINAPI SetScanParameter(SCAN_PARAMETER* parameter) {
    if (auto scanner = CurrentScanner(); scanner && scanner->BatchMode()) return 1;
    return Locked([&](ModelScanner& s) { return s.SetScanParameter(parameter); });
}

BOOL WINAPI SetGammaTable(BYTE* table, BYTE channel, WORD count) {
    if (auto scanner = CurrentScanner(); scanner && scanner->BatchMode()) return 1;
    return Locked([&](ModelScanner& s) { return s.SetGammaTable(table, channel, count); });
}

BOOL WINAPI SetGamma16BitTable(BYTE* table, BYTE channel, WORD count) {
    return Unlocked([&](ModelScanner& s) { return s.SetGamma16BitTable(table, channel, count); });
}

// On success the calling thread keeps the lock until StopScan. A failed
// start gives the lock back at once: the scanner has freed what it took.
BOOL WINAPI StartScan() {
    std::shared_ptr<ModelScanner> scanner = CurrentScanner();
    if (!scanner) return 0;
    if (scanner->BatchMode()) return 1;
    MarkScanStarted();
    if (!EnterProcessLock()) return 0;
    SetSharedScanInProgress(true);
    if (scanner->StartScan()) return 1;
    SetSharedScanInProgress(false);
    LeaveProcessLock();
    return 0;
}

BOOL WINAPI ReadScan(BYTE* unused, BYTE* buffer, DWORD count) {
    if (!ScanStarted()) return 0;
    return Unlocked([&](ModelScanner& s) { return s.ReadScan(unused, buffer, count); });
}

BOOL WINAPI ReadScanEx(DWORD unused) {
    if (!ScanStarted()) return 0;
    return Unlocked([&](ModelScanner& s) { return s.ReadScanEx(unused); });
}

BOOL WINAPI StopScan() {
    std::shared_ptr<ModelScanner> scanner = CurrentScanner();
    if (!scanner) return 0;
    if (scanner->BatchMode()) {
        scanner->EndBatchPage();
        // The batch goes on with its next page: scan, lock and flag stay.
        if (scanner->BatchMode() && !scanner->BatchCancelled()) return 1;
    }
    // Without a running scan (never started, or a failed start) nothing is
    // sent and the lock is not ours to release.
    if (!scanner->ScanActive()) return 1;
    bool stopped = scanner->StopScan();
    SetSharedScanInProgress(false);
    LeaveProcessLock();
    return stopped ? 1 : 0;
}

// The thread that started the scan owns the lock already and enters again.
BOOL WINAPI DoCancel() {
    std::shared_ptr<ModelScanner> scanner = CurrentScanner();
    if (!scanner || !EnterProcessLock()) return 0;
    scanner->DoCancel();
    return LeaveProcessLock() ? 1 : 0;
}

BOOL WINAPI DoCalibration(BYTE value1, DWORD value2, BYTE value3) {
    return Locked([&](ModelScanner& s) { return s.DoCalibration(value1, value2, value3); });
}

BOOL WINAPI GetLightStatus(BYTE* state) {
    return Locked([&](ModelScanner& s) { return s.GetLightStatus(state); });
}

BOOL WINAPI GetBackgroundRaster(BYTE* buffer, DWORD length) {
    return Locked([&](ModelScanner& s) { return s.GetBackgroundRaster(buffer, length); });
}

}  // extern "C"
