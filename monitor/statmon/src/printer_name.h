// The watched printer's name from its hex form in the exchange file
// ([Printer Information] PrinterName, written by the language monitor).
#pragma once

#include <string>
#include <string_view>

namespace statmon {

// The longest hex form read: a name of 255 units takes 5 characters each.
inline constexpr unsigned kPrinterNameHexSize = 2048;
// The longest name kept, in UTF-16 units (9x: bytes before conversion).
inline constexpr std::size_t kPrinterNameLimit = 255;
// The name watched when the hex form decodes to nothing.
inline constexpr const char16_t* kDefaultPrinterName = u"VantroSildane RT552C MFP";

// NT family: groups of four hex digits, each followed by one separator,
// closed by "0000" (0041-0042-0000 is AB); the units are kept as they are.
// Windows 9x: groups of two hex digits and a separator, closed by "00"
// (41-42-00), the bytes of a name in the system code page. A digit outside
// 0-9, A-F, a-f counts as 0; the name ends at its first zero unit. A text
// too short or without its closing mark gives an empty name (no printer is
// watched); one that decodes to nothing gives the default name.
std::u16string DecodePrinterName(std::string_view hex, bool ntFamily);

}  // namespace statmon
