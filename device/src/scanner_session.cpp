/*
 * Runs the scanner's command protocol as a state machine: a 10-byte write starts a command, data
 * may follow in one direction, and reading one status byte ends it. NewCommand finds the handler,
 * works out the expected length and applies an armed fault. The handler runs at once, unless the
 * host still has to send data; then it runs when the last expected byte has arrived. The session
 * keeps the current command between calls, while the context passed to each call brings the device
 * state, log, handlers and faults. Reset returns to idle when a command ends, fails or is
 * replaced.
 */
#include "scanner_session.h"

#include <algorithm>
#include <cstdio>

namespace mfpsim {

namespace {

LogEntry Entry(const SessionContext& ctx, LogKind kind, std::span<const std::uint8_t> data, bool ok = true) {
    LogEntry e;
    e.endpoint = ctx.endpoint.Name();
    e.connection = ctx.connection;
    e.kind = kind;
    e.ok = ok;
    // Only what the log keeps of it (a piece of data can be megabytes).
    e.data.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), kLogDataCap)));
    e.length = data.size();
    return e;
}

std::string CommandName(const CommandBlock& b) {
    char buf[64];
    if (b.IsRead() || b.IsWrite())
        std::snprintf(buf, sizeof buf, "%s data type 0x%02X", b.IsRead() ? "READ" : "WRITE", b.DataType());
    else
        std::snprintf(buf, sizeof buf, "opcode 0x%02X", b.Opcode());
    return buf;
}

// Picks the stage for a fault that names none: a fail fault strikes at the data if the command has
// any, and otherwise at the status. Check and status faults come back as Default, because
// NewCommand handles them by kind.
FaultStage ResolveStage(const Fault& f, bool hasData) {
    if (f.stage != FaultStage::Default) return f.stage;
    switch (f.kind) {
        case FaultKind::Fail:
        case FaultKind::Short: return hasData ? FaultStage::Data : FaultStage::Status;
        case FaultKind::Delay: return FaultStage::Status;
        case FaultKind::Vanish: return FaultStage::Block;
        default: return FaultStage::Default;
    }
}

Outcome Failed() { return Outcome::Of(Reply::Failed()); }

}  // namespace

// Also drops a fault still waiting for a later stage, so it cannot strike the next command. The
// pending sense is in the device state and is not touched, so it can be asked for after the
// command has ended.
void ScannerSession::Reset() {
    phase_ = Phase::Idle;
    handler_.reset();
    replaced_ = false;
    expected_ = 0;
    data_.clear();
    offset_ = 0;
    endOwed_ = false;
    status_ = kStatusGood;
    statusOverride_.reset();
    stageFault_.reset();
}

// Gives the waiting fault out once, and only at its own stage, so later pieces of the same data
// phase run normally.
std::optional<Fault> ScannerSession::TakeStageFault(FaultStage stage) {
    if (!stageFault_ || stageFaultAt_ != stage) return std::nullopt;
    std::optional<Fault> f = std::move(stageFault_);
    // Needed because an optional that was moved from still counts as holding a value.
    stageFault_.reset();
    return f;
}

Outcome ScannerSession::Write(const SessionContext& ctx, std::span<const std::uint8_t> data) {
    // Has to be tested before the size: ten bytes of data in this phase must not be taken for a
    // command block.
    if (phase_ == Phase::DataOut) return DataOutWrite(ctx, data);
    if (data.size() == 10) return NewCommand(ctx, data);
    LogEntry e = Entry(ctx, LogKind::DataOut, data, false);
    e.text = phase_ == Phase::Idle ? "no command block (10 bytes) and no command waiting for data"
                                   : "the current command takes no data";
    ctx.Add(std::move(e));
    return Failed();
}

Outcome ScannerSession::NewCommand(const SessionContext& ctx, std::span<const std::uint8_t> bytes) {
    if (phase_ == Phase::DataIn || phase_ == Phase::Status)
        ctx.Note("new command before the last one's " + std::string(phase_ == Phase::DataIn ? "data" : "status") +
                 " was read");
    // Comes after the note above, which needs the old phase, and before the new command's fields
    // are set.
    Reset();
    block_ = CommandBlock::From(bytes);
    ctx.Add(Entry(ctx, LogKind::Command, bytes));
    // Sense data describe the last command only; REQUEST SENSE reads them.
    if (block_.Opcode() != op::kRequestSense) ctx.state.pendingSense = Sense{};

    const CommandHandler* found = ctx.handlers.FindCommand(block_);
    // A READ or WRITE without a handler still gets its data phase, so the host can go through its
    // usual steps and then reads the check condition as the status.
    DataPhase phase = found                ? found->phase
                      : block_.IsRead()    ? DataPhase::In
                      : block_.IsWrite()   ? DataPhase::Out
                                           : DataPhase::None;
    if (found) handler_ = *found;  // a copy: the table may change while the command runs
    // The handler's own length function comes before the length in the block. Without a data phase
    // the length is 0, whatever the block says.
    expected_ = phase == DataPhase::None ? 0
                : (found && found->length) ? found->length(block_)
                                           : block_.TransferLength();
    bool hasData = phase != DataPhase::None && expected_ > 0;

    Outcome outcome = Outcome::Of(Reply::Accepted(10));
    if (std::optional<Fault> fault = ctx.faults.OnCommand(block_)) {
        // hasData has to be known by now, because the default stage of a fail or short fault
        // depends on it.
        FaultStage stage = ResolveStage(*fault, hasData);
        if (stage == FaultStage::Block) {
            ctx.FaultFired(*fault, "command block");
            switch (fault->kind) {
                case FaultKind::Fail: Reset(); return Failed();
                case FaultKind::Short:
                    Reset();
                    // Reports at most 9 bytes, so the write always looks incomplete: without a
                    // count it is 5, and bytes=20 gives 9. The session is idle again by then, so
                    // the command does not run.
                    outcome.reply.accepted = std::min<std::uint32_t>(fault->bytes.value_or(5), 9);
                    return outcome;
                case FaultKind::Vanish: Reset(); return Outcome::Vanished();
                // Only the reply is late. The command goes on below as usual.
                case FaultKind::Delay: outcome.delayMs = fault->delayMs; break;
                default: break;
            }
        } else if (fault->kind == FaultKind::Check) {
            ctx.FaultFired(*fault, "status");
            // Keeps Run from calling the handler, though the data phase still takes place. The
            // sense is set here, after the clearing above, or it would be lost.
            replaced_ = true;
            ctx.state.pendingSense = fault->sense;
            status_ = kStatusCheckCondition;
        } else if (fault->kind == FaultKind::Status) {
            ctx.FaultFired(*fault, "status");
            // Unlike a check fault, this lets the handler run with all its effects. Only the
            // status byte is exchanged, in StatusRead.
            statusOverride_ = fault->status;
        } else {
            // Waits until the session reaches that stage. If the command never does, such as a
            // data stage on a command without data, Reset drops the fault.
            stageFault_ = *fault;
            stageFaultAt_ = stage;
        }
    }
    // A command replaced by a check fault already has its status and sense, so a missing handler
    // does not matter there.
    if (!handler_ && !replaced_) {
        ctx.Note("no handler for " + CommandName(block_) + ": illegal request");
        ctx.state.pendingSense = Sense{kSenseIllegalRequest, kAscInvalidCommand, 0};
        status_ = kStatusCheckCondition;
        replaced_ = true;
    }

    switch (phase) {
        case DataPhase::None:
            Run(ctx);
            phase_ = Phase::Status;
            break;
        case DataPhase::In:
            // The handler produces all its data before the first read, so the amount can be
            // compared with the expected length here.
            Run(ctx);
            if (data_.size() > expected_) {
                ctx.Note("handler sent " + std::to_string(data_.size()) + " bytes; the command takes " +
                         std::to_string(expected_));
                data_.resize(expected_);
            }
            // Data shorter than expected need a read of zero bytes to mark their end. With 100
            // expected and 60 sent, the host reads 60 bytes, then 0, then the status.
            endOwed_ = data_.size() < expected_;
            phase_ = expected_ > 0 ? Phase::DataIn : Phase::Status;
            break;
        case DataPhase::Out:
            if (expected_ > 0) {
                phase_ = Phase::DataOut;
            } else {
                // With nothing to wait for, no data write will come to start the handler, so it
                // runs now.
                Run(ctx);
                phase_ = Phase::Status;
            }
            break;
    }
    return outcome;
}

// Does nothing for a replaced command or an empty run function; the status then stays as
// NewCommand left it.
void ScannerSession::Run(const SessionContext& ctx) {
    if (replaced_ || !handler_ || !handler_->run) return;
    // Moves the host's bytes into a local, which the exchange can view while data_ becomes free
    // for the answer. The clear is needed because a moved-from vector has no guaranteed content.
    std::vector<std::uint8_t> out = std::move(data_);
    data_.clear();
    Exchange x(block_, out, ctx.state, ctx.log, ctx.endpoint, ctx.connection);
    handler_->run(x);
    status_ = x.Status();
    // Whatever a handler of another phase sends stays in the exchange and is not delivered.
    if (handler_->phase == DataPhase::In) data_ = x.TakeDataIn();
}

Outcome ScannerSession::DataOutWrite(const SessionContext& ctx, std::span<const std::uint8_t> data) {
    // data_ never grows beyond expected_, so the subtraction cannot wrap. With 100 expected, 90
    // here and 20 written, 10 are taken.
    std::size_t take = std::min<std::size_t>(data.size(), expected_ - data_.size());
    Outcome outcome = Outcome::Of(Reply::Accepted(0));
    if (std::optional<Fault> fault = TakeStageFault(FaultStage::Data)) {
        ctx.FaultFired(*fault, "data out");
        switch (fault->kind) {
            case FaultKind::Fail: {
                ctx.Add(Entry(ctx, LogKind::DataOut, data, false));
                Reset();
                return Failed();
            }
            // Without a count half of the write is taken, 32 of 64 bytes. The phase stays DataOut
            // as long as bytes are lacking, so the host can send the rest.
            case FaultKind::Short: take = std::min<std::size_t>(take, fault->bytes.value_or(data.size() / 2)); break;
            case FaultKind::Vanish: Reset(); return Outcome::Vanished();
            case FaultKind::Delay: outcome.delayMs = fault->delayMs; break;
            default: break;
        }
    }
    LogEntry e = Entry(ctx, LogKind::DataOut, data.first(take));
    if (take < data.size()) e.text = "took " + std::to_string(take) + " of " + std::to_string(data.size());
    ctx.Add(std::move(e));
    data_.insert(data_.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(take));
    outcome.reply.accepted = static_cast<std::uint32_t>(take);
    if (data_.size() == expected_) {
        Run(ctx);
        // Run has emptied data_ already unless it returned early, as for a replaced command. This
        // covers that case.
        data_.clear();
        phase_ = Phase::Status;
    }
    return outcome;
}

Outcome ScannerSession::Read(const SessionContext& ctx, std::uint32_t most) {
    switch (phase_) {
        case Phase::DataIn: return DataInRead(ctx, most);
        case Phase::Status: return StatusRead(ctx, most);
        default: break;
    }
    // A read at the wrong time fails without changing the phase, so a command waiting for data can
    // still receive them.
    LogEntry e = Entry(ctx, LogKind::DataIn, {}, false);
    e.value = most;
    e.text = phase_ == Phase::Idle ? "no command to answer" : "the command is still waiting for its data";
    ctx.Add(std::move(e));
    return Failed();
}

Outcome ScannerSession::DataInRead(const SessionContext& ctx, std::uint32_t most) {
    Outcome outcome = Outcome::Of(Reply::Data({}));
    // offset_ counts what was delivered, so a long answer goes out in pieces: 100 bytes read 64 at
    // a time give 64 and then 36.
    std::size_t give = std::min<std::size_t>(most, data_.size() - offset_);
    if (std::optional<Fault> fault = TakeStageFault(FaultStage::Data)) {
        ctx.FaultFired(*fault, "data in");
        switch (fault->kind) {
            case FaultKind::Fail: {
                LogEntry e = Entry(ctx, LogKind::DataIn, {}, false);
                e.value = most;
                ctx.Add(std::move(e));
                Reset();
                return Failed();
            }
            case FaultKind::Short:
                // The device sends fewer bytes and ends its data phase there.
                give = std::min<std::size_t>(give, fault->bytes.value_or(most / 2));
                // Cutting data_ puts the rest out of reach. If 100 bytes are expected and the
                // fault says 10, a first read of 64 gives 10, the next gives 0, and then the
                // status follows.
                data_.resize(offset_ + give);
                endOwed_ = data_.size() < expected_;
                break;
            case FaultKind::Vanish: Reset(); return Outcome::Vanished();
            case FaultKind::Delay: outcome.delayMs = fault->delayMs; break;
            default: break;
        }
    }
    auto first = data_.begin() + static_cast<std::ptrdiff_t>(offset_);
    outcome.reply.data.assign(first, first + static_cast<std::ptrdiff_t>(give));
    offset_ += give;
    LogEntry e = Entry(ctx, LogKind::DataIn, outcome.reply.data);
    e.value = most;
    // A read of length zero in the middle of the data does not get in here and leaves the phase
    // unchanged.
    if (offset_ == data_.size()) {
        if (give == 0 || !endOwed_) {
            // All delivered, or the zero-byte read that ends a short phase.
            phase_ = Phase::Status;
            if (give == 0) e.text = "end of data";
        }
        if (give == 0) endOwed_ = false;
    }
    ctx.Add(std::move(e));
    return outcome;
}

Outcome ScannerSession::StatusRead(const SessionContext& ctx, std::uint32_t most) {
    Outcome outcome = Outcome::Of(Reply::Data({}));
    if (std::optional<Fault> fault = TakeStageFault(FaultStage::Status)) {
        ctx.FaultFired(*fault, "status");
        switch (fault->kind) {
            case FaultKind::Fail: {
                LogEntry e = Entry(ctx, LogKind::Status, {}, false);
                e.value = status_;
                ctx.Add(std::move(e));
                Reset();
                return Failed();
            }
            // The host gets a successful read without a byte, and the command is over. Another
            // read now fails, since there is no command left to answer.
            case FaultKind::Short: {
                LogEntry e = Entry(ctx, LogKind::Status, {});
                e.value = status_;
                e.text = "sent no byte";
                ctx.Add(std::move(e));
                Reset();
                return outcome;
            }
            case FaultKind::Vanish: Reset(); return Outcome::Vanished();
            case FaultKind::Delay: outcome.delayMs = fault->delayMs; break;
            default: break;
        }
    }
    // Without room for the byte the status stays waiting for the next read. A fault for this stage
    // has been used up by then.
    if (most == 0) return outcome;
    // Applied last, so it wins over the handler's status. It goes into status_ so that the log
    // shows the byte really sent.
    if (statusOverride_) status_ = *statusOverride_;
    outcome.reply.data = {status_};
    LogEntry e = Entry(ctx, LogKind::Status, outcome.reply.data);
    e.value = status_;
    ctx.Add(std::move(e));
    // Comes after the reply and the log entry are filled, because it sets status_ back to good.
    Reset();
    return outcome;
}

}  // namespace mfpsim
