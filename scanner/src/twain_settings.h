// The driver's settings under HKLM\Software\Mirebank\TWAIN.
#pragma once

#include "win/types.h"

namespace rt552c {

inline constexpr const char* kTwainKey = "Software\\Mirebank\\TWAIN";

// Reads a 4-byte value of the key. False when the key does not open;
// otherwise true, and *value is replaced only when the value exists.
bool ReadTwainDword(const char* name, DWORD* value);

}  // namespace rt552c
