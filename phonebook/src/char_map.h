// The device's character codes and the PC's text, mapped through table.ini
// ([Table]): key "XX" (a device code in two upper-case hex digits) gives the
// text a code stands for; key "XXXX" (a UTF-16 unit, high byte first) gives
// the device code of a PC character.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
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

    // While a Pass lives, each device code and each PC byte is looked up in
    // the file once: the entries of a book ask for the same few dozen codes
    // thousands of times, and every look-up reads and parses the file. A
    // pass covers one load or save of a book; the file is read afresh by the
    // next one.
    class Pass {
    public:
        explicit Pass(const CharMap& map) : map_(map), owner_(!map.memo_) {
            if (owner_) map_.memo_.emplace();
        }
        ~Pass() {
            if (owner_) map_.memo_.reset();
        }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

    private:
        const CharMap& map_;
        bool owner_;
    };

private:
    // The answers of the file during a pass, by device code (Decode) and by
    // byte of the PC text (ToDeviceChars).
    struct Memo {
        std::array<std::optional<std::string>, 256> text;
        std::array<std::optional<BYTE>, 256> code;
    };

    std::string TextOf(BYTE code) const;
    BYTE CodeOf(char pcByte) const;

    std::string iniPath_;
    mutable std::optional<Memo> memo_;
};

}  // namespace phonebook
