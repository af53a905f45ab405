// What the device button thread changes in the panel and the scan dialog.
// Called on the button thread; an implementation carries control changes to
// the UI thread without waiting for it, except ShowMailBusyWarning, which
// blocks the button thread (only it) until the box is closed.
#pragma once

#include "win/types.h"

namespace velto {

// lParam of WM_PANEL_REQUEST posted to the scan dialog.
inline constexpr LPARAM kRequestScanToEntry = 1;  // wParam: the entry
inline constexpr LPARAM kRequestScanDialog = 2;
inline constexpr LPARAM kRequestCancel = 3;
inline constexpr LPARAM kRequestOpenEntry = 4;  // wParam: the entry

// Shown when the application key is pressed while a mail is being written.
struct PollingTexts {
    int finishMailFirst = 10246;
};
inline constexpr PollingTexts kPollingTexts{};

class PollingView {
public:
    virtual ~PollingView() = default;
    // Caption of the tray item ConnectScanner1 (offLine or onLine of kScannerBindingTexts).
    virtual void SetConnectionCaption(int textId) = 0;
    // The scan key: select item `item` of the scan dialog's FuncCombox and
    // make the box visible.
    virtual void SelectScanEntry(int item) = 0;
    // WM_PANEL_REQUEST to the scan dialog, after the changes asked for before.
    virtual void PostPanelRequest(WPARAM wParam, LPARAM lParam) = 0;
    // Text 10246 as a warning.
    virtual void ShowMailBusyWarning() = 0;
};

}  // namespace velto
