// Internal: what one request packet of a connection produces, and the
// context a connection's protocol code works in.
#pragma once

#include <cstdint>

#include "fault_set.h"
#include "mfpsim/handlers.h"
#include "mfpsim/log.h"
#include "mfpsim/state.h"

namespace mfpsim {

// The device's parts a request touches; used with the device lock held.
struct SessionContext {
    DeviceState& state;
    const Handlers& handlers;
    FaultSet& faults;
    CommandLog& log;
    const Endpoint& endpoint;
    std::uint64_t connection;

    void Add(LogEntry entry) const;
    void Note(std::string text) const;
    void FaultFired(const Fault& fault, std::string_view where) const;
};

struct Outcome {
    Reply reply;
    std::uint32_t delayMs = 0;  // answer this late
    bool vanish = false;        // no answer: the device disappears
    bool drop = false;          // no answer: this connection ends

    static Outcome Of(Reply reply, std::uint32_t delayMs = 0) {
        Outcome o;
        o.reply = std::move(reply);
        o.delayMs = delayMs;
        return o;
    }
    static Outcome Vanished() {
        Outcome o;
        o.vanish = true;
        return o;
    }
    static Outcome Dropped() {
        Outcome o;
        o.drop = true;
        return o;
    }
};

}  // namespace mfpsim
