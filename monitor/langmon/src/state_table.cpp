#include "state_table.h"

#include <utility>

namespace langmon {

namespace {

// Code and priority, most important first: power or cable, service call, no
// cartridge, cover open, component failure, paper jam, 48, toner, no
// cassette, 4, paper empty, paper mismatch, paper size, printer mode.
constexpr std::pair<int, int> kPriorities[] = {{126, 1}, {1, 2},   {6, 3},   {5, 4},   {3, 5},
                                               {33, 6},  {48, 8},  {7, 9},   {2, 10},  {4, 11},
                                               {32, 12}, {35, 13}, {34, 14}, {64, 32}};

}  // namespace

void ResetStateTable(StateTable& table) {
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = STATE_ENTRY{static_cast<std::int16_t>(i), kNeverWins, 0, 0};
    for (auto [code, priority] : kPriorities) table[code].priority = static_cast<std::uint8_t>(priority);
}

}  // namespace langmon
