/*
 * Answers one request packet of a device connection. DispatchPacket chooses by the first byte:
 * scanner reads and writes go to the session, those of other endpoints to the handler table, and
 * control requests of every endpoint to HandleControl. Answers are cut to the room the host gave
 * before they are logged, so the log holds the bytes sent rather than all a handler produced. An
 * empty result means that nothing can be sent yet, and the caller repeats the same packet later.
 */
#include "endpoint_requests.h"

#include <algorithm>

#include "scanner_session.h"
#include "socket_util.h"

namespace mfpsim {

Outcome HandleControl(const SessionContext& ctx, std::uint32_t code, std::uint32_t mostOut,
                      std::span<const std::uint8_t> input) {
    LogEntry e;
    e.kind = LogKind::Control;
    e.value = code;
    e.data.assign(input.begin(), input.end());
    Outcome outcome;
    std::optional<std::size_t> shortTo;
    if (std::optional<Fault> fault = ctx.faults.OnControl(code)) {
        ctx.FaultFired(*fault, "control request");
        switch (fault->kind) {
            // Leaves before the handler runs and without a control entry; the caller takes the
            // device away after releasing its lock.
            case FaultKind::Vanish: return Outcome::Vanished();
            case FaultKind::Delay: outcome.delayMs = fault->delayMs; break;
            // The handler still runs and only its answer is cut. Without a byte count half the
            // room is used: mostOut 18 gives 9.
            case FaultKind::Short: shortTo = fault->bytes.value_or(mostOut / 2); break;
            // Other kinds fail the request before a handler is looked up, so the device state
            // stays as it was.
            default:
                e.ok = false;
                ctx.Add(std::move(e));
                outcome.reply = Reply::Failed();
                return outcome;
        }
    }
    const ControlFn* fn = ctx.handlers.FindControl(ctx.endpoint.kind, code);
    if (fn) {
        EndpointRequest request(ctx.endpoint, ctx.state, ctx.log, ctx.connection);
        outcome.reply = (*fn)(request, input, mostOut);
    } else {
        e.text = "no handler for this control code";
        outcome.reply = Reply::Failed();
    }
    if (outcome.reply.status == 0) {
        // The smaller limit wins: a fault of 64 bytes with mostOut 18 still gives 18, never more
        // than the host has room for.
        std::size_t cap = std::min<std::size_t>(mostOut, shortTo.value_or(mostOut));
        if (outcome.reply.data.size() > cap) outcome.reply.data.resize(cap);
        e.reply = outcome.reply.data;
    } else {
        outcome.reply.data.clear();
        e.ok = false;
    }
    ctx.Add(std::move(e));
    return outcome;
}

Outcome HandleEndpointWrite(const SessionContext& ctx, std::span<const std::uint8_t> data) {
    Outcome outcome;
    if (const WriteFn* fn = ctx.handlers.FindEndpointWrite(ctx.endpoint.kind)) {
        EndpointRequest request(ctx.endpoint, ctx.state, ctx.log, ctx.connection);
        outcome.reply = (*fn)(request, data);
        // A handler may report more than it was offered; the limit also keeps the copy into the
        // log entry inside data.
        outcome.reply.accepted = std::min<std::uint32_t>(outcome.reply.accepted, static_cast<std::uint32_t>(data.size()));
    } else {
        outcome.reply = Reply::Accepted(static_cast<std::uint32_t>(data.size()));
    }
    LogEntry e;
    e.kind = LogKind::Write;
    e.ok = outcome.reply.status == 0;
    // Logs only what was taken. If 60 of 100 bytes are accepted, the host can offer the other 40
    // again without their appearing twice.
    std::size_t taken = e.ok ? outcome.reply.accepted : 0;
    e.data.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(taken));
    e.length = taken;
    if (e.ok && taken < data.size()) e.text = "took " + std::to_string(taken) + " of " + std::to_string(data.size());
    ctx.Add(std::move(e));
    return outcome;
}

std::optional<Outcome> TryEndpointRead(const SessionContext& ctx, std::uint32_t most) {
    std::optional<Reply> reply;
    if (const ReadFn* fn = ctx.handlers.FindEndpointRead(ctx.endpoint.kind)) {
        EndpointRequest request(ctx.endpoint, ctx.state, ctx.log, ctx.connection);
        reply = (*fn)(request, most);
    } else if (ctx.endpoint.kind == EndpointKind::Hid) {
        // The next queued input report, once there is one.
        if (!ctx.state.hidReports.empty()) {
            reply = Reply::Data(std::move(ctx.state.hidReports.front()));
            // The report is used up even when it is longer than most; the part cut off below is
            // not kept for the next read.
            ctx.state.hidReports.pop_front();
        }
    } else {
        reply = Reply::Data({});
    }
    // Returns before logging, since the caller asks again at short intervals and each try would
    // add an entry.
    if (!reply) return std::nullopt;
    if (reply->status != 0) reply->data.clear();
    if (reply->data.size() > most) reply->data.resize(most);
    LogEntry e;
    e.kind = LogKind::Read;
    e.ok = reply->status == 0;
    e.value = most;
    e.data = reply->data;
    ctx.Add(std::move(e));
    return Outcome::Of(std::move(*reply));
}

std::optional<Outcome> DispatchPacket(const SessionContext& ctx, ScannerSession& session,
                                      std::span<const std::uint8_t> packet, char& request) {
    request = packet.empty() ? '\0' : static_cast<char>(packet[0]);
    const bool scanner = ctx.endpoint.kind == EndpointKind::UsbScan;
    if (request == 'W') {
        auto data = packet.subspan(1);
        return scanner ? session.Write(ctx, data) : HandleEndpointWrite(ctx, data);
    }
    if (request == 'R' && packet.size() == 5) {
        const std::uint32_t most = net::GetU32(packet, 1);
        if (scanner) return session.Read(ctx, most);
        return TryEndpointRead(ctx, most);
    }
    // One kind byte and two four-byte numbers make 9, so the input after them may be empty.
    if (request == 'C' && packet.size() >= 9)
        return HandleControl(ctx, net::GetU32(packet, 1), net::GetU32(packet, 5), packet.subspan(9));
    ctx.Note("malformed request packet of " + std::to_string(packet.size()) + " bytes");
    request = '\0';
    return Outcome::Of(Reply::Failed());
}

}  // namespace mfpsim
