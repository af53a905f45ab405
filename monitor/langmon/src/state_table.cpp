#include "state_table.h"

#include <utility>

#include "status_link.h"

namespace langmon {

namespace {

using namespace statuslink;

// Code and priority, most important first: power or cable, service call, no
// cartridge, cover open, component failure, paper jam, 48, toner, no
// cassette, 4, paper empty, paper mismatch, paper size, printer mode.
constexpr std::pair<int, int> kPriorities[] = {
    {kStatePowerOrCable, 1},    {kStateServiceCall, 2},  {kStateNoCartridge, 3},    {kStateCoverOpen, 4},
    {kStateComponentFailure, 5}, {kStatePaperJam, 6},    {48, 8},                   {kStateToner, 9},
    {kStateNoCassette, 10},     {4, 11},                 {kStatePaperEmpty, 12},    {kStatePaperMismatch, 13},
    {kStatePaperSizeError, 14}, {kStateMode, 32}};

}  // namespace

void ResetStateTable(StateTable& table) {
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = STATE_ENTRY{static_cast<std::int16_t>(i), kNeverWins, 0, 0};
    for (auto [code, priority] : kPriorities) table[code].priority = static_cast<std::uint8_t>(priority);
}

}  // namespace langmon
