// Character boundaries in the system code page: lead bytes of the double-byte
// pages, the byte-length rules that must never cut a character in two, and
// case folding that leaves the second byte of a character alone.
#include "win/codepage.h"

#include <algorithm>

namespace plat {

bool IsLeadByteOf(UINT codePage, unsigned char b) {
    switch (codePage) {
        case 932:  // Shift-JIS
            return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        case 936:  // GBK
        case 949:  // Unified Hangul
        case 950:  // Big5
            return b >= 0x81 && b <= 0xFE;
        default:
            return false;
    }
}

namespace {

size_t Utf8SequenceLength(unsigned char b) {
    if (b >= 0xF0 && b <= 0xF7) return 4;
    // Bytes from 0xF8 up start no sequence and count as one byte, as do stray continuation bytes
    // below 0xC0.
    if (b >= 0xE0) return b <= 0xEF ? 3 : 1;
    if (b >= 0xC0) return 2;
    return 1;
}

}  // namespace

bool IsLeadByte(unsigned char byte) { return IsLeadByteOf(SystemCodePage(), byte); }

// pos must be at the start of a character, since a trail byte can look like a lead byte. Returns 0
// only at or past the end; a character cut off there gives just the bytes left.
size_t AnsiCharLength(std::string_view text, size_t pos) {
    if (pos >= text.size()) return 0;
    const UINT cp = SystemCodePage();
    const auto b = static_cast<unsigned char>(text[pos]);
    size_t len = 1;
    if (cp == CP_UTF8) {
        len = Utf8SequenceLength(b);
    } else if (IsLeadByteOf(cp, b)) {
        len = 2;
    }
    return std::min(len, text.size() - pos);
}

// A character cut off at the end still counts as one, because pos may step past the end.
size_t AnsiCharCount(std::string_view text, UINT cp) {
    size_t count = 0;
    for (size_t pos = 0; pos < text.size(); ++count) {
        const auto b = static_cast<unsigned char>(text[pos]);
        pos += cp == CP_UTF8 ? Utf8SequenceLength(b) : (IsLeadByteOf(cp, b) ? 2 : 1);
    }
    return count;
}

size_t FindAnsiChar(std::string_view text, char c, size_t from) {
    return FindAnsiChar(text, c, from, SystemCodePage());
}

// from must be a character boundary. Searching A5 5C 5C for a backslash in page 950 gives 2, as
// the first 5C belongs to A5.
size_t FindAnsiChar(std::string_view text, char c, size_t from, UINT cp) {
    for (size_t i = from; i < text.size(); ++i) {
        if (text[i] == c) return i;
        // UTF-8 needs no skip: its continuation bytes are 0x80 or above and cannot equal an ASCII
        // c.
        if (cp != CP_UTF8 && IsLeadByteOf(cp, static_cast<unsigned char>(text[i]))) ++i;
    }
    return std::string_view::npos;
}

// Without c the position is npos, and substr then gives the whole text.
std::string_view AnsiTextBefore(std::string_view text, char c) {
    return text.substr(0, FindAnsiChar(text, c));
}

// Gives the longest prefix of whole characters within maxBytes: two double-byte characters with a
// limit of 3 give 2.
size_t FitAnsiBytes(std::string_view text, size_t maxBytes) {
    if (maxBytes >= text.size()) return text.size();
    const UINT cp = SystemCodePage();
    size_t pos = 0;
    while (pos < text.size()) {
        const auto b = static_cast<unsigned char>(text[pos]);
        size_t len = cp == CP_UTF8 ? Utf8SequenceLength(b) : (IsLeadByteOf(cp, b) ? 2 : 1);
        len = std::min(len, text.size() - pos);
        if (pos + len > maxBytes) break;
        pos += len;
    }
    return pos;
}

std::string FoldAnsiCase(std::string_view text) { return FoldAnsiCase(text, SystemCodePage()); }

// Folds only a to z and keeps the byte length, so accented letters differ by case here, unlike in
// FoldUtf8Case.
std::string FoldAnsiCase(std::string_view text, UINT cp) {
    std::string out(text);
    for (size_t i = 0; i < out.size(); ++i) {
        const auto b = static_cast<unsigned char>(out[i]);
        if (cp == CP_UTF8 ? b >= 0x80 : IsLeadByteOf(cp, b)) {
            if (cp != CP_UTF8) ++i;  // the trail byte is no letter of its own
            continue;
        }
        if (b >= 'a' && b <= 'z') out[i] = static_cast<char>(b - 0x20);
    }
    return out;
}

bool EqualNoCaseAnsi(std::string_view a, std::string_view b) {
    // Folding never changes the length, so different sizes settle it. The page is then read once,
    // so both sides are folded alike.
    if (a.size() != b.size()) return false;
    const UINT cp = SystemCodePage();
    return FoldAnsiCase(a, cp) == FoldAnsiCase(b, cp);
}

}  // namespace plat

extern "C" {

BOOL WINAPI IsDBCSLeadByte(BYTE testChar) { return plat::IsLeadByte(testChar) ? TRUE : FALSE; }

}  // extern "C"
