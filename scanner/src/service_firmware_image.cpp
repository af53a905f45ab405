/*
 * Turns raw INQUIRY bytes and image bytes into values the download can act on: a trimmed product
 * name, a verdict on its use as a file name, and versions as plain integers. ProductName's result
 * feeds both SafeFileStem and ImageVersion, and ImageVersion passes the four bytes it locates to
 * VersionNumber. Version 0 doubles as "not readable", so it compares below every version from 0.01
 * up.
 */
#include "service_firmware_image.h"

#include <algorithm>
#include <cctype>

namespace rt552c {
namespace {

inline constexpr size_t kVersionOffset = 16;
inline constexpr size_t kVersionSize = 4;

bool Digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string ProductName(const BYTE* inquiry) {
    std::string name(reinterpret_cast<const char*>(inquiry + 16), 16);
    name = name.substr(0, name.find('\0'));
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
    return name;
}

bool SafeFileStem(const std::string& name) {
    if (name.empty() || name.find_first_not_of('.') == std::string::npos) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        // isalnum is undefined for negative values, which a plain char above 0x7F can have.
        unsigned char u = static_cast<unsigned char>(c);
        return std::isalnum(u) || c == ' ' || c == '-' || c == '_' || c == '.';
    });
}

int VersionNumber(const char* text, size_t size) {
    if (size < kVersionSize || text[1] != '.') return 0;
    if (!Digit(text[0]) || !Digit(text[2]) || !Digit(text[3])) return 0;
    // "2.35" gives 200 + 30 + 5 = 235.
    return (text[0] - '0') * 100 + (text[2] - '0') * 10 + (text[3] - '0');
}

int ImageVersion(std::span<const BYTE> image, const std::string& product) {
    if (product.size() < 2) return 0;
    std::string key = product.substr(0, product.size() - 1);
    auto same = [](BYTE a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    auto found = std::search(image.begin(), image.end(), key.begin(), key.end(), same);
    if (found == image.end()) return 0;
    size_t at = static_cast<size_t>(found - image.begin()) + kVersionOffset;
    // A match at 100 puts the text at 116, so the image needs at least 120 bytes.
    if (at + kVersionSize > image.size()) return 0;
    return VersionNumber(reinterpret_cast<const char*>(image.data() + at), kVersionSize);
}

}  // namespace rt552c
