// The machine-wide TWAIN key of the scanner driver and the file that stands
// in for it where the key cannot be written.
#pragma once

namespace velto {

inline constexpr const char* kTwainKey = "Software\\Mirebank\\TWAIN";
inline constexpr const char* kTwainFallbackFolder = "c:\\temp";
inline constexpr const char* kTwainFallbackFile = "c:\\temp\\twain32.ini";

}  // namespace velto
