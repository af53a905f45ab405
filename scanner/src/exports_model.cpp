// Operations of the model chain that this device does not carry out: each
// still takes and releases the lock and answers 0.
#include "export_wrapper.h"
#include "rt552c/exports.h"

using namespace rt552c;

extern "C" {

// The lambda holds the arguments by reference, which works because Locked runs it before returning
// and does not keep it.
DWORD WINAPI TuneScanLength(WORD value1, DWORD value2, BYTE value3) {
    return Locked([&](ModelScanner& s) { return s.TuneScanLength(value1, value2, value3); });
}

DWORD WINAPI SwitchStrip(WORD value) {
    return Locked([&](ModelScanner& s) { return s.SwitchStrip(value); });
}

// A 0 also comes back without a scanner object or when the lock cannot be taken, so the result
// alone does not tell these cases apart.
BOOL WINAPI SetPrintPortMode(BYTE mode) {
    return Locked([&](ModelScanner& s) { return s.SetPrintPortMode(mode); });
}

BOOL WINAPI TruncateScanLength(WORD value) {
    return Locked([&](ModelScanner& s) { return s.TruncateScanLength(value); });
}

// The lock is needed even here, so the call can be held up while another process scans: StartScan
// keeps the lock until StopScan.
BOOL WINAPI DoHousekeeping(DWORD value) {
    return Locked([&](ModelScanner& s) { return s.DoHousekeeping(value); });
}

BOOL WINAPI SendPrintableArea(DWORD value) {
    return Locked([&](ModelScanner& s) { return s.SendPrintableArea(value); });
}

BOOL WINAPI SetSimulatePushButton(DWORD value) {
    return Locked([&](ModelScanner& s) { return s.SetSimulatePushButton(value); });
}

BOOL WINAPI SendButtonID(WORD value) {
    return Locked([&](ModelScanner& s) { return s.SendButtonID(value); });
}

BOOL WINAPI GetLCDText(DWORD value) {
    return Locked([&](ModelScanner& s) { return s.GetLCDText(value); });
}

}  // extern "C"
