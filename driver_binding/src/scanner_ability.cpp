/*
 * Builds a zeroed extended record and copies fields into it by byte offset. No copy touches offset
 * 76, so the kAbilityFromDevice bit stays clear.
 */
#include "driver_binding/scanner_ability.h"

#include <cstring>

namespace velto {

namespace {

// Byte offsets in the basic record (source) and the extended record (target).
struct WordMove {
    std::size_t from;
    std::size_t to;
};

// The words at 14 and 16 are each copied twice, to 90 and 92 and again to 94 and 96.
constexpr WordMove kWordMoves[] = {
    {22, 80}, {24, 82}, {26, 84}, {28, 86}, {12, 88}, {14, 90}, {16, 92}, {14, 94}, {16, 96},
};

}  // namespace

SCANNER_ABILITY_EX AbilityFromBasic(const SCANNER_ABILITY& basic) {
    SCANNER_ABILITY_EX ability{};
    const auto* from = reinterpret_cast<const BYTE*>(&basic);
    auto* to = reinterpret_cast<BYTE*>(&ability);
    std::memcpy(to + 12, from + 0, 8);
    std::memcpy(to + 32, from + 8, 4);
    for (const WordMove& move : kWordMoves) std::memcpy(to + move.to, from + move.from, 2);
    // Single bytes in the basic record become 16-bit words in the extended one.
    const WORD imageTypes = from[20];
    const WORD sources = from[21];
    std::memcpy(to + 98, &imageTypes, 2);
    std::memcpy(to + 100, &sources, 2);
    to[106] = from[31];
    return ability;
}

}  // namespace velto
