// Internal: control requests on any endpoint, and reads and writes on the
// HID and printer endpoints.
#pragma once

#include <optional>
#include <span>

#include "session.h"

namespace mfpsim {

Outcome HandleControl(const SessionContext& ctx, std::uint32_t code, std::uint32_t mostOut,
                      std::span<const std::uint8_t> input);
Outcome HandleEndpointWrite(const SessionContext& ctx, std::span<const std::uint8_t> data);
// Nothing while the device has nothing to send; the caller waits and asks again.
std::optional<Outcome> TryEndpointRead(const SessionContext& ctx, std::uint32_t most);

class ScannerSession;

// One request packet of a device connection on the context's endpoint: 'W'
// data, 'R' u32 most, 'C' u32 code, u32 most out, input. Nothing for a read
// of an endpoint that has nothing to send yet: the caller waits and asks
// again. request is set to the packet's kind, '\0' for a malformed packet.
std::optional<Outcome> DispatchPacket(const SessionContext& ctx, ScannerSession& session,
                                      std::span<const std::uint8_t> packet, char& request);

}  // namespace mfpsim
