// Internal: the scanner protocol machine of one usbscan connection.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "session.h"

namespace mfpsim {

// Idle -> command block -> data in or data out -> status byte -> idle.
class ScannerSession {
public:
    Outcome Write(const SessionContext& ctx, std::span<const std::uint8_t> data);
    Outcome Read(const SessionContext& ctx, std::uint32_t most);

private:
    enum class Phase { Idle, DataIn, DataOut, Status };

    Outcome NewCommand(const SessionContext& ctx, std::span<const std::uint8_t> block);
    Outcome DataOutWrite(const SessionContext& ctx, std::span<const std::uint8_t> data);
    Outcome DataInRead(const SessionContext& ctx, std::uint32_t most);
    Outcome StatusRead(const SessionContext& ctx, std::uint32_t most);
    // Runs the handler of the current command (unless a fault replaced it).
    void Run(const SessionContext& ctx);
    // The fault waiting for this stage of the current command, taken once.
    std::optional<Fault> TakeStageFault(FaultStage stage);
    void Reset();

    Phase phase_ = Phase::Idle;
    CommandBlock block_;
    std::optional<CommandHandler> handler_;
    bool replaced_ = false;  // a fault decided the status; the handler does not run
    std::uint32_t expected_ = 0;
    std::vector<std::uint8_t> data_;
    std::size_t offset_ = 0;   // data in: bytes delivered
    bool endOwed_ = false;     // data in: a zero-byte read still ends the phase
    std::uint8_t status_ = kStatusGood;
    std::optional<std::uint8_t> statusOverride_;  // a Status fault: the handler runs, this byte goes back
    std::optional<Fault> stageFault_;
    FaultStage stageFaultAt_ = FaultStage::Default;
};

}  // namespace mfpsim
