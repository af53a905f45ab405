/*
 * Decodes the hex text of a printer name into UTF-16, with one path for each Windows family. Both
 * check the closing zeros first, then read fixed-width groups up to the first zero or the length
 * limit. The separators are skipped by position and not checked.
 */
#include "printer_name.h"

#include "win/codepage.h"

namespace statmon {

namespace {

unsigned HexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    return 0;
}

unsigned HexGroup(std::string_view digits) {
    unsigned value = 0;
    for (char c : digits) value = value * 16 + HexDigit(c);
    return value;
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

std::u16string DecodePrinterName(std::string_view hex, bool ntFamily) {
    std::u16string name;
    if (ntFamily) {
        if (hex.size() < 5 || !EndsWith(hex, "0000")) return name;
        // "0041-0042-0000" has 14 characters: (14 - 4) / 5 gives 2 groups, read at offsets 0 and
        // 5.
        const std::size_t groups = (hex.size() - 4) / 5;
        for (std::size_t i = 0; i < groups && name.size() < kPrinterNameLimit; ++i) {
            const unsigned unit = HexGroup(hex.substr(i * 5, 4));
            if (unit == 0) break;
            name.push_back(static_cast<char16_t>(unit));
        }
    } else {
        if (hex.size() < 3 || !EndsWith(hex, "00")) return name;
        const std::size_t groups = (hex.size() - 2) / 3;
        std::string bytes;
        for (std::size_t i = 0; i < groups && bytes.size() < kPrinterNameLimit; ++i) {
            const unsigned byte = HexGroup(hex.substr(i * 3, 2));
            if (byte == 0) break;
            bytes.push_back(static_cast<char>(byte));
        }
        name = plat::AnsiToWide(bytes);
    }
    // "0000-0000" gets here with an empty name and yields the default, while "0000" alone is too
    // short and returned empty above.
    return name.empty() ? std::u16string(kDefaultPrinterName) : name;
}

}  // namespace statmon
