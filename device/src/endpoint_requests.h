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

}  // namespace mfpsim
