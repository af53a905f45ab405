/*
 * Counts each request against the armed faults that match it and lets at most one fire.
 */
#include "fault_set.h"

namespace mfpsim {

template <class Match>
std::optional<Fault> FaultSet::Count(Match match) {
    std::optional<Fault> firing;
    for (auto& a : armed_) {
        if (!match(a.fault)) continue;
        ++a.seen;
        // With nth 3 and times 2 the fault fires on matches 3 and 4; times 0 sets no end.
        bool due = a.seen >= a.fault.nth && (a.fault.times == 0 || a.fired < a.fault.times);
        // A due fault behind an earlier one is counted as seen but not fired, so it stays armed
        // for a later match.
        if (due && !firing) {
            ++a.fired;
            firing = a.fault;
        }
    }
    std::erase_if(armed_, [](const Armed& a) { return a.fault.times != 0 && a.fired >= a.fault.times; });
    return firing;
}

std::optional<Fault> FaultSet::OnCommand(const CommandBlock& block) {
    return Count([&](const Fault& f) {
        if (!f.opcode || *f.opcode != block.Opcode()) return false;
        if (!f.dataType) return true;
        return (block.IsRead() || block.IsWrite()) && *f.dataType == block.DataType();
    });
}

std::optional<Fault> FaultSet::OnControl(std::uint32_t code) {
    return Count([&](const Fault& f) { return f.controlCode && *f.controlCode == code; });
}

}  // namespace mfpsim
