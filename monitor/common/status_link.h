// What the language monitor and the status monitor program share: the
// status exchange file's name, sections and keys, the status monitor's
// window and its messages, the query handshake and the launch token.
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

// The value the status monitor writes to [Job Information] QueryJob before
// it prints its empty status-query job.
inline constexpr int QueryJobHandshake = 4862;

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
