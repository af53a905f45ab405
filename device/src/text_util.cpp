/*
 * Splits command text into words or parts and converts numbers and hex bytes, answering malformed
 * input with nothing rather than a partial value.
 */
#include "text_util.h"

#include <charconv>

namespace mfpsim {

std::vector<std::string> SplitWords(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
        std::size_t b = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '\n') ++i;
        // Trailing blanks leave an empty stretch here, which is not a word.
        if (i > b) words.emplace_back(text.substr(b, i - b));
    }
    return words;
}

// The result has at least one part: empty text gives one empty part, and "a,,b" split at commas
// gives "a", "" and "b".
std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t b = 0;
    for (;;) {
        std::size_t e = text.find(separator, b);
        parts.emplace_back(text.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b));
        if (e == std::string_view::npos) return parts;
        b = e + 1;
    }
}

std::optional<std::uint64_t> ParseNumber(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
    // from_chars stops at the first character it cannot use, so the end check refuses "12k"; ec
    // catches values beyond 64 bits.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

std::optional<std::vector<std::uint8_t>> ParseHexBytes(const std::vector<std::string>& words) {
    std::string digits;
    // Joining before pairing lets a byte straddle two words: "0" and "017" give 00 17.
    for (const auto& w : words) digits += w;
    if (digits.empty() || digits.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        unsigned v = 0;
        auto [end, ec] = std::from_chars(digits.data() + i, digits.data() + i + 2, v, 16);
        if (ec != std::errc() || end != digits.data() + i + 2) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(v));
    }
    return bytes;
}

}  // namespace mfpsim
