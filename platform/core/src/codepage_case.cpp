// Case-insensitive comparison of Unicode names (file names, wide profile files).
#include "win/codepage.h"

namespace plat {

namespace {

// Decodes one UTF-8 sequence at s[i]; a malformed byte stands for itself.
char32_t NextCodePoint(std::string_view s, size_t& i) {
    auto b = static_cast<unsigned char>(s[i]);
    size_t len = b < 0x80                   ? 1
                 : (b >= 0xF0 && b <= 0xF7) ? 4
                 : (b >= 0xE0 && b <= 0xEF) ? 3
                 : (b >= 0xC0 && b <= 0xDF) ? 2
                                            : 0;
    if (len <= 1 || i + len > s.size()) {
        ++i;
        return b;
    }
    // The mask keeps the lead byte's payload bits: 0x0F for three bytes, so E2 82 AC becomes 0x2,
    // 0x82 and then 0x20AC.
    char32_t cp = b & (0xFF >> (len + 1));
    for (size_t k = 1; k < len; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) {
            // Only the lead byte is consumed, so the bytes after it are decoded afresh.
            ++i;
            return b;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += len;
    return cp;
}

}  // namespace

// Maps a lower-case letter to its capital by ranges, one code point to one; characters outside
// them stay as they are.
char32_t FoldCase(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 0x20;
    if (c < 0x80) return c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    // Subtracting 0x20 would give U+00DF, a different letter.
    if (c == 0xFF) return 0x178;
    // Here capitals are even, so clearing the low bit folds 0x101 to 0x100. In the ranges of the
    // next line capitals are odd, and 0x13A becomes 0x139.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c & ~char32_t{1};
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
    // Must come before the Greek range, which would turn it into the unassigned 0x3A2.
    if (c == 0x3C2) return 0x3A3;  // final sigma
    if (c >= 0x3B1 && c <= 0x3C9) return c - 0x20;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;
    return c;
}

std::u32string FoldUtf8Case(std::string_view text) {
    std::u32string out;
    for (size_t i = 0; i < text.size();) out += FoldCase(NextCodePoint(text, i));
    return out;
}

bool EqualNoCaseUtf8(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (FoldCase(NextCodePoint(a, i)) != FoldCase(NextCodePoint(b, j))) return false;
    }
    // Both texts must be used up, otherwise a prefix would equal the longer name.
    return i == a.size() && j == b.size();
}

}  // namespace plat
