// Which HID device is ours: the TWAIN key holds up to three pairs of text
// values "VID"/"PID", "VID1"/"PID1", "VID2"/"PID2", each a USB vendor or
// product id in hexadecimal without prefix.
#pragma once

#include <optional>
#include <string>

#include "win/types.h"

namespace velto {

enum class IdentityMatch { Match, NoMatch, Invalid };

// The value of a registry id text read as a hexadecimal number ("0x" put in
// front): one to eight hex digits; nothing for anything else (a prefix of
// its own, blanks, other characters).
std::optional<DWORD> ParseDeviceIdText(const std::string& text);

// Tries the pairs in order. A pair with an empty text does not match; a
// text that is no hexadecimal number makes the whole answer Invalid (the
// search round ends as not found). A missing key matches nothing.
IdentityMatch MatchDeviceIdentity(USHORT vendorId, USHORT productId);

}  // namespace velto
