// What the language monitor and the status monitor program share: the
// status exchange file's name, sections and keys, the codes written to it,
// the printer states and their values, the status monitor's window, its
// messages and button commands, the query handshake and the launch token.
#pragma once

#include <cctype>
#include <string>

#include "win/registry.h"
#include "win/types.h"
#include "win/window.h"

namespace statuslink {

// The status exchange file in the system folder (system32, or system on
// Windows 9x); names are looked up without regard to case, so the status
// monitor's "RT552CSM.DAT" is the same file.
inline constexpr const char* kExchangeFileName = "RT552CSM.dat";
// The status monitor program in the system folder.
inline constexpr const char* kStatusMonitorProgram = "RT552CSM.exe";

inline constexpr const char* kJobSection = "Job Information";
inline constexpr const char* kPrinterStatusSection = "LM Printer Status";
inline constexpr const char* kPrinterSection = "Printer Information";
inline constexpr const char* kButtonSection = "Button Event";
inline constexpr const char* kFileSection = "File Event";

// [Job Information] QueryJob: the status-query handshake between the two.
inline constexpr int kQueryJobNone = 0;   // no query job: none asked for, or the status monitor gave it up
inline constexpr int kQueryJobTaken = 1;  // the language monitor took the job as the status monitor's query
// What the status monitor writes before it prints its empty status-query job.
inline constexpr int QueryJobHandshake = 4862;

// Printer states: the code of a status as the device's binary block gives
// it, the index of the language monitor's state table, [LM Printer Status]
// CurrentPrinterStatus and the low word of WM_LM2SM_STATUS's lParam. The
// high word, and ValueCode, is the state's value.
inline constexpr int kStateServiceCall = 1;          // service call: an engine part failed
inline constexpr int kStateNoCassette = 2;           // a feeder's cassette is missing
inline constexpr int kStateComponentFailure = 3;     // the duplex unit or the optional tray failed
inline constexpr int kStateCoverOpen = 5;            // a cover is open
inline constexpr int kStateNoCartridge = 6;          // no toner cartridge
inline constexpr int kStateToner = 7;                // toner warning: low or empty
inline constexpr int kStatePaperEmpty = 32;          // a feeder has no paper
inline constexpr int kStatePaperJam = 33;            // paper jam; the value says where
inline constexpr int kStatePaperSizeError = 34;      // the paper in the feeder has the wrong size
inline constexpr int kStatePaperMismatch = 35;       // the paper in the feeder is not the job's
inline constexpr int kStateMode = 64;                // the printer's mode; the value is a kMode* code
inline constexpr int kStateBusy = 112;               // a job is running; the value says over which port
inline constexpr int kStatePageReport = 113;         // a page is printed; the value is its number
inline constexpr int kStateMemory = 116;             // the printer's page memory; the value is a kMemory* code
inline constexpr int kStateCancelledOnDevice = 117;  // the device's cancel key ended the job
inline constexpr int kStateManualDuplexPause = 125;  // the job waits for the sheets to be turned over
inline constexpr int kStatePowerOrCable = 126;       // the port is dead: power off or cable problem
inline constexpr int kStateMonitorClosed = 65534;    // written by the status monitor when its window is closed

// Values of kStateMode.
inline constexpr int kModeWarmUp = 128;      // warm-up that leaves the queue's flags clear; not kept from a block
inline constexpr int kModePaused = 129;      // paused (also the status monitor's own for an unusable printer)
inline constexpr int kModeWarmingUp = 130;   // warming up; the queue shows it as warming up
inline constexpr int kModeReady = 131;       // ready for data
inline constexpr int kModePrinting = 132;    // printing
inline constexpr int kModeFault = 133;       // a fault stops the engine
inline constexpr int kModeError = 134;       // an error, handled as kModeFault
inline constexpr int kModeSleep = 135;       // asleep
// Values of kStateMemory.
inline constexpr int kMemoryEmpty = 128;    // no page held: the printer is ready
inline constexpr int kMemoryFull = 129;     // no room for another page
inline constexpr int kMemoryNotFull = 130;  // pages held, room for more
// Values of kStateToner.
inline constexpr int kTonerEmpty = 128;  // the toner is used up
inline constexpr int kTonerLow = 129;    // the toner runs low
// Values of kStateComponentFailure.
inline constexpr int kComponentDuplexUnit = 128;    // the duplex unit failed
inline constexpr int kComponentOptionalTray = 129;  // the optional tray failed
// Values of kStateBusy: the port of the running job.
inline constexpr int kBusyJobOverUsb = 128;  // the running job came over USB
inline constexpr int kBusyJobOverLpt = 129;  // the running job came over the parallel port
// The value posted with kStatePowerOrCable when a write or the probe finds
// the port dead.
inline constexpr int kPortDead = 129;

// [Button Event] ButtonStatus: what the user did in the status window.
inline constexpr int kButtonContinue = 201;  // Continue
inline constexpr int kButtonDelete = 202;    // Delete, or the device's cancel of the job
inline constexpr int kButtonCloseBox = 203;  // the window's close box
inline constexpr int kButtonNone = 205;      // no button since the last status taken or the ready state written

// WM_COMMAND ids of the status window's buttons: another process posts one
// as a click.
inline constexpr int kCommandContinue = 201;
inline constexpr int kCommandDelete = 202;

inline constexpr const char* kWindowClass = "VantroSildaneRT552CStatusMonitor";
inline constexpr const char* kWindowTitle = "VantroSildane RT552C Status Monitor";
// wParam 102: from the language monitor; 103: the status monitor to itself.
inline constexpr UINT WM_LM2SM_CLOSE = WM_USER + 2;
inline constexpr UINT WM_LM2SM_STATUS = WM_USER + 3;
inline constexpr WPARAM kFromLanguageMonitor = 102;
inline constexpr WPARAM kFromStatusMonitor = 103;

// The launch token proves to the status monitor that the language monitor
// started it: two capital letters and four digits. It is the text value
// HKLM\Software\Mirebank\TWAIN LaunchToken; a missing value or one of
// another form gives the built-in default.
inline constexpr const char* kTokenKey = "Software\\Mirebank\\TWAIN";
inline constexpr const char* kTokenValue = "LaunchToken";
inline constexpr const char* kDefaultLaunchToken = "VS5218";

inline bool IsLaunchToken(const std::string& text) {
    if (text.size() != 6) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (i < 2 ? !(c >= 'A' && c <= 'Z') : !std::isdigit(c)) return false;
    }
    return true;
}

inline std::string LaunchToken() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kTokenKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return kDefaultLaunchToken;
    char text[16] = {};
    DWORD size = sizeof(text) - 1, type = 0;
    std::string value;
    if (RegQueryValueExA(key, kTokenValue, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
        text[size < sizeof(text) ? size : sizeof(text) - 1] = '\0';
        value = text;
    }
    RegCloseKey(key);
    return IsLaunchToken(value) ? value : kDefaultLaunchToken;
}

}  // namespace statuslink
