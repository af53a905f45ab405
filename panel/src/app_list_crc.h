// The checksum of the application list sent to the device's display: a
// reflected 16-bit CRC, initial value 0, no final inversion, computed a byte
// at a time with two 16-entry nibble tables. The tables are CRC-16/ARC's but
// for the last entry of the high-nibble table (0x4600), which the device's
// firmware uses too, so the device accepts only this value.
#pragma once

#include <cstdint>

#include "win/types.h"

namespace velto {

// A null buffer or a length below 1 gives 0xFFFF.
std::uint16_t Crc16(const BYTE* buffer, int length);

}  // namespace velto
