// The table of what the device reported: one entry per state code 0..127,
// with a fixed priority (lower wins, 255 never wins), whether the last status
// read reported the code, and the last value reported for it.
#pragma once

#include <array>
#include <cstdint>

namespace langmon {

#pragma pack(push, 1)
struct STATE_ENTRY {
    std::int16_t code;
    std::uint8_t priority;
    std::uint8_t present;
    std::int16_t value;
};
#pragma pack(pop)
static_assert(sizeof(STATE_ENTRY) == 6);

inline constexpr std::size_t kStateCount = 128;
inline constexpr std::uint8_t kNeverWins = 255;
using StateTable = std::array<STATE_ENTRY, kStateCount>;

// Every entry gets its own index as code, priority 255, present 0, value 0;
// then the codes that can win get their priorities.
void ResetStateTable(StateTable& table);

}  // namespace langmon
