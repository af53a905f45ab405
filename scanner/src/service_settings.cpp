/*
 * Reads the settings from the registry anew on each call and turns a missing or non-text value
 * into an empty string, which AppListToken replaces with its default and SavePath hands to the
 * caller as it is.
 */
#include "service_settings.h"

#include <algorithm>

#include "twain_settings.h"
#include "win/registry.h"

namespace rt552c {
namespace {

// A text value of the TWAIN key without its NUL; empty when absent.
std::string ReadTwainText(const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kTwainKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    char text[512] = {};
    // One byte is held back for the terminator, as registry text may be stored without one. A
    // value longer than 511 bytes fails the query and reads as empty.
    DWORD size = sizeof(text) - 1;
    DWORD type = 0;
    std::string value;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
        text[std::min<DWORD>(size, sizeof(text) - 1)] = '\0';
        value = text;
    }
    RegCloseKey(key);
    return value;
}

}  // namespace

std::array<BYTE, 4> AppListToken() {
    std::string text = ReadTwainText(kAppListTokenValue);
    bool usable = text.size() == 4 && std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7F; });
    if (!usable) return kDefaultAppListToken;
    return {static_cast<BYTE>(text[0]), static_cast<BYTE>(text[1]), static_cast<BYTE>(text[2]),
            static_cast<BYTE>(text[3])};
}

std::string SavePath() { return ReadTwainText("SAVEPATH"); }

}  // namespace rt552c
