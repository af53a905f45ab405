// The device's character codes and the PC's text, mapped through table.ini
// ([Table]): key "XX" (a device code in two upper-case hex digits) gives the
// text a code stands for; key "XXXX" (a UTF-16 unit, high byte first) gives
// the device code of a PC character.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "win/types.h"

namespace phonebook {

// table.ini in the folder of the program file (a Windows path).
std::string TableIniPath(const std::string& programPath);

class CharMap {
public:
    explicit CharMap(std::string iniPath) : iniPath_(std::move(iniPath)) {}

    // A device field of `size` bytes as PC text: it ends at its first NUL;
    // code 0x20 is always a space, a code without an entry adds nothing.
    std::string Decode(const BYTE* field, std::size_t size) const;

    // kind 0 (name): 21 bytes, kind 1 (number): 41 bytes; the text's first
    // 20 or 40 bytes in device codes, zero-filled behind them. A character
    // without a mapping becomes '?'.
    std::vector<BYTE> ToDeviceChars(int kind, const std::string& text) const;

    const std::string& IniPath() const { return iniPath_; }

private:
    std::string iniPath_;
};

}  // namespace phonebook
