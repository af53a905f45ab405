// Reading text values of the registry with read-only access, as a standard
// user may. A value is never cut: one longer than the caller's limit is a
// failure (ERROR_MORE_DATA), so a shortened path is never taken for the real one.
#pragma once

#include <cstddef>
#include <string>

#include "win/registry.h"

namespace destinations {

struct RegistryText {
    LONG status = ERROR_FILE_NOT_FOUND;  // ERROR_SUCCESS when `text` holds the value
    std::string text;                    // without its terminating NUL
};

// True when the key opens for reading.
bool RegistryKeyOpens(HKEY root, const std::string& subKey);

// The value (an empty or null name: the key's default value). maxBytes counts
// the text without its NUL; 0 means no limit.
RegistryText ReadRegistryText(HKEY root, const std::string& subKey, const char* valueName, std::size_t maxBytes = 0);

}  // namespace destinations
