// Set-up shared by the panel's tests: values under the TWAIN key.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "driver_binding/twain_key.h"
#include "win/registry.h"

namespace paneltest {

inline void SetTwainValue(const char* name, const std::string& value) {
    HKEY key = nullptr;
    // Creates the key if it is missing. A failure here returns only from this helper; the calling
    // test runs on unless it checks.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, velto::kTwainKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    // The size counts the terminating zero, as REG_SZ requires: "abc" is stored as 4 bytes.
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
}

inline void SetDriverPath(const std::string& path) { SetTwainValue("DLLPATH", path); }

}  // namespace paneltest
