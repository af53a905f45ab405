// The printer ports' pace, scriptable with "mfpsim ctl printer": how many
// bytes a write takes at most, and whether writes fail (busy a while, or off).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "mfpsim/handlers.h"

namespace mfpsim::print {

struct PacePart {
    std::uint32_t most = 0;  // bytes a write takes at most; 0: all
    std::chrono::steady_clock::time_point busyUntil{};
    bool off = false;
};

// The answer to a write that the pace decides alone (a failure), or nothing;
// `take` is then how many of `offered` bytes the write takes.
std::optional<Reply> PacedWrite(PacePart& pace, std::uint32_t offered, std::uint32_t& take);

}  // namespace mfpsim::print
