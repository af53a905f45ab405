/*
 * Looks up one registry value per call, through a local copy, so a missing or wrongly sized value
 * leaves the caller's default in place.
 */
#include "twain_settings.h"

#include "win/registry.h"

namespace rt552c {

bool ReadTwainDword(const char* name, DWORD* value) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kTwainKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD read = 0;
    DWORD size = sizeof(read);
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size) == ERROR_SUCCESS &&
        size == sizeof(read))
        *value = read;
    RegCloseKey(key);
    return true;
}

}  // namespace rt552c
