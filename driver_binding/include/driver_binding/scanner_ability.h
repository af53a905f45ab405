// The panel's ability record: the device's extended record when the driver
// has one, else one built from the basic record.
#pragma once

#include "rt552c/ability.h"

namespace velto {

// Set in the word at offset 76 when the record was read from the device.
inline constexpr DWORD kAbilityFromDevice = 0x1u;

// The extended record built from the basic one; fields the basic record
// does not carry are 0.
SCANNER_ABILITY_EX AbilityFromBasic(const SCANNER_ABILITY& basic);

}  // namespace velto
