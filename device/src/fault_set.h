// The faults armed on a device, counted per matching request.
#pragma once

#include <optional>
#include <vector>

#include "mfpsim/command.h"
#include "mfpsim/faults.h"

namespace mfpsim {

// Used with the device lock held.
class FaultSet {
public:
    void Add(const Fault& fault) { armed_.push_back({fault, 0, 0}); }
    void Clear() { armed_.clear(); }
    // Counts the request for every matching fault; returns the first that
    // fires on it. Spent faults are dropped.
    std::optional<Fault> OnCommand(const CommandBlock& block);
    std::optional<Fault> OnControl(std::uint32_t code);

private:
    struct Armed {
        Fault fault;
        std::uint32_t seen;
        std::uint32_t fired;
    };
    template <class Match>
    std::optional<Fault> Count(Match match);

    std::vector<Armed> armed_;
};

}  // namespace mfpsim
