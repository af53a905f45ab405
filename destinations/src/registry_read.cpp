/*
 * Reads text values from the registry and hands back the Windows status beside the text, which is
 * filled only when that status is ERROR_SUCCESS. A read asks twice, first for type and size, then
 * for the bytes.
 */
#include "destinations/registry_read.h"

#include <vector>

namespace destinations {

bool RegistryKeyOpens(HKEY root, const std::string& subKey) {
    plat::ScopedKey key;
    return RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ, &key.handle) == ERROR_SUCCESS;
}

RegistryText ReadRegistryText(HKEY root, const std::string& subKey, const char* valueName, std::size_t maxBytes) {
    RegistryText result;
    plat::ScopedKey key;
    result.status = RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ, &key.handle);
    if (result.status != ERROR_SUCCESS) return result;

    // A null or empty name selects the key's default value.
    const char* name = valueName && *valueName ? valueName : nullptr;
    DWORD type = REG_NONE;
    DWORD size = 0;
    result.status = RegQueryValueExA(key.handle, name, nullptr, &type, nullptr, &size);
    if (result.status != ERROR_SUCCESS) return result;
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        result.status = ERROR_INVALID_DATA;
        return result;
    }
    // The spare byte keeps the buffer non-empty even for a value of zero bytes.
    std::vector<char> buffer(size + 1, '\0');
    DWORD got = size;
    result.status = RegQueryValueExA(key.handle, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &got);
    if (result.status != ERROR_SUCCESS) return result;
    std::string text(buffer.data(), got);
    // Stored text may carry its terminator, so four bytes "abc\0" become three characters.
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    // The limit counts bytes after that cut; 0 means no limit.
    if (maxBytes != 0 && text.size() > maxBytes) {
        result.status = ERROR_MORE_DATA;
        return result;
    }
    result.text = std::move(text);
    return result;
}

}  // namespace destinations
