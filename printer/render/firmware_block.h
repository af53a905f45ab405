// The firmware data block sent raw before the job prologue:
// <Windows directory>\system32\DVTQ8100.bin.
#pragma once

#include <vector>

#include "win/types.h"

namespace render {

inline constexpr size_t kFirmwareBlockLimit = 49168;  // sent only when smaller

// The file's content when it is there, readable and 1..49167 bytes long;
// empty otherwise.
std::vector<BYTE> ReadFirmwareBlock();

}  // namespace render
