// Faults the device can be told to inject into its answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mfpsim/command.h"

namespace mfpsim {

enum class FaultKind {
    Fail,    // the transfer is answered as failed (non-zero endpoint status)
    Short,   // fewer bytes taken or delivered than the host offered or asked
    Check,   // the command ends with check condition and the given sense
    Status,  // the command runs as usual but its status byte is the given one
    Vanish,  // the device disappears: connection dropped, endpoints gone
    Delay,   // the answer comes late
};

// Which transfer of a command a Fail, Short, Vanish or Delay hits.
enum class FaultStage {
    Default,  // Fail, Short: the data phase, or the status read when there is none;
              // Delay: the status read; Vanish: the command block
    Block,    // the write of the command block
    Data,     // the first transfer of the data phase
    Status,   // the status read
};

struct Fault {
    FaultKind kind = FaultKind::Fail;
    // Which requests count: scanner commands by opcode (and, when set, data
    // type code, for READ and WRITE), or control requests by code.
    std::optional<std::uint8_t> opcode;
    std::optional<std::uint8_t> dataType;
    std::optional<std::uint32_t> controlCode;
    // Fires on the nth matching request after it was armed, and on the
    // following ones until it has fired `times` times (0: for ever).
    std::uint32_t nth = 1;
    std::uint32_t times = 1;
    FaultStage stage = FaultStage::Default;
    Sense sense;                          // Check
    std::uint8_t status = 0x08;           // Status
    std::optional<std::uint32_t> bytes;   // Short: bytes moved (default: half)
    std::uint32_t delayMs = 1000;         // Delay

    // Text form, as "mfpsim ctl inject" takes it:
    //   <fail|short|check|status|vanish|delay> [op=N] [type=N] [control=N]
    //   [nth=N] [times=N] [stage=block|data|status] [sense=KEY,ASC,ASCQ]
    //   [value=N] [bytes=N] [ms=N]
    // Numbers are decimal or 0x-prefixed hex. One of op and control is required.
    static std::optional<Fault> Parse(std::string_view text, std::string* error = nullptr);
    std::string Describe() const;
};

}  // namespace mfpsim
