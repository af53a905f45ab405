// Settings of the device services under HKLM\Software\Mirebank\TWAIN.
#pragma once

#include <array>
#include <string>

#include "win/types.h"

namespace rt552c {

// Text value "AppListToken": the four printable characters SendApplistKey
// sends. Missing, or not exactly four printable characters: "VSR5", the
// token the device accepts unless it was set up with another.
inline constexpr const char* kAppListTokenValue = "AppListToken";
inline constexpr std::array<BYTE, 4> kDefaultAppListToken{'V', 'S', 'R', '5'};
std::array<BYTE, 4> AppListToken();

// Text value "SAVEPATH": the folder of Prnu.dat. Empty when the key does not
// open or has no such value.
std::string SavePath();

}  // namespace rt552c
