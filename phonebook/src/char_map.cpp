/*
 * Converts between device codes and PC text one byte at a time, with look-ups in the [Table]
 * section of an ini file. Decode goes through TextOf and ToDeviceChars through CodeOf; both ask
 * the memo first, which exists only while a Pass lives.
 */
#include "char_map.h"

#include <cstdio>
#include <cstring>

#include "win/codepage.h"
#include "win/profile.h"

namespace phonebook {

std::string TableIniPath(const std::string& programPath) {
    const std::size_t slash = programPath.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : programPath.substr(0, slash)) + "\\table.ini";
}

std::string CharMap::TextOf(BYTE code) const {
    // An empty text is a stored answer too: the optional, not the string, tells whether the code
    // was looked up.
    if (memo_ && memo_->text[code]) return *memo_->text[code];
    char key[3];
    std::snprintf(key, sizeof key, "%02X", code);
    char piece[256] = {};
    GetPrivateProfileStringA("Table", key, "", piece, sizeof piece, iniPath_.c_str());
    if (memo_) memo_->text[code] = piece;
    return piece;
}

BYTE CharMap::CodeOf(char pcByte) const {
    const auto index = static_cast<unsigned char>(pcByte);
    if (memo_ && memo_->code[index]) return *memo_->code[index];
    // Each byte on its own, as the device takes one code per byte; a lead
    // byte of a double-byte character has no mapping of its own.
    WCHAR unit = 0;
    if (MultiByteToWideChar(CP_ACP, 0, &pcByte, 1, &unit, 1) != 1) unit = 0;
    char key[5];
    std::snprintf(key, sizeof key, "%04X", static_cast<unsigned>(unit));
    const UINT value = GetPrivateProfileIntA("Table", key, 0, iniPath_.c_str());
    // 0 is also the default for a missing key. Of a larger value only the low byte counts, so 321
    // (0x141) gives 0x41.
    const BYTE code = value == 0 ? static_cast<BYTE>('?') : static_cast<BYTE>(value & 0xFF);
    if (memo_) memo_->code[index] = code;
    return code;
}

std::string CharMap::Decode(const BYTE* field, std::size_t size) const {
    std::string text;
    for (std::size_t i = 0; i < size && field[i] != 0; ++i) text += field[i] == 0x20 ? std::string(" ") : TextOf(field[i]);
    return text;
}

std::vector<BYTE> CharMap::ToDeviceChars(int kind, const std::string& text) const {
    const std::size_t field = kind == 0 ? 21 : 41;
    std::vector<BYTE> out(field, 0);
    // Leaves the last byte 0: a 25-byte name fills 20 of the 21 bytes.
    const std::size_t length = std::min(std::strlen(text.c_str()), field - 1);
    for (std::size_t i = 0; i < length; ++i) out[i] = CodeOf(text[i]);
    return out;
}

}  // namespace phonebook
