// Small text helpers of the device's command lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mfpsim {

// Words separated by blanks or tabs.
std::vector<std::string> SplitWords(std::string_view text);
// Parts between separators (empty parts kept).
std::vector<std::string> Split(std::string_view text, char separator);
// A decimal number, or hexadecimal with a 0x prefix; nothing for anything else.
std::optional<std::uint64_t> ParseNumber(std::string_view text);
// Bytes written as hex pairs, with or without blanks between them ("00 02 17", "000217").
std::optional<std::vector<std::uint8_t>> ParseHexBytes(const std::vector<std::string>& words);

}  // namespace mfpsim
