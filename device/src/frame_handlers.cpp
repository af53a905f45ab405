/*
 * Fills a handler table with two identity queries and the text commands of the control channel.
 * The handlers capture nothing and reach the device only through the request or Device they are
 * handed. A control command puts its answer or its error text in out, and its return value tells
 * which of the two it is. The identity in the device state links the two groups: the set command
 * changes it, and the queries encode it as bytes when they are asked.
 */
#include "frame_handlers.h"

#include <cstdio>

#include "mfpsim/device.h"
#include "socket_util.h"
#include "text_util.h"
#include "win/hid.h"
#include "win/usbscan.h"

namespace mfpsim {

namespace {

// Size of the HID report descriptor the collection information reports.
constexpr std::uint32_t kHidReportDescriptorSize = 0x21;

// Returns false so that a handler can refuse its arguments in one return statement.
bool Usage(std::string& out, const char* text) {
    out = std::string("usage: ") + text;
    return false;
}

// Pads to four digits, so 0x2A gives "0x002A". A 32-bit value with eight digits takes 11 bytes
// with the terminator and still fits the buffer.
std::string Hex4(unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", v);
    return buf;
}

void InstallIdentityQueries(Handlers& h) {
    h.OnControl(EndpointKind::UsbScan, IOCTL_GET_DEVICE_DESCRIPTOR,
                [](EndpointRequest& r, std::span<const std::uint8_t>, std::uint32_t mostOut) {
                    // The reply is all or nothing: a buffer smaller than the structure gets a
                    // failure, not the first part of the descriptor.
                    if (mostOut < sizeof(DEVICE_DESCRIPTOR)) return Reply::Failed();
                    return Reply::Data(DeviceDescriptorBytes(r.State().identity));
                });
    h.OnControl(EndpointKind::Hid, IOCTL_HID_GET_COLLECTION_INFORMATION,
                [](EndpointRequest& r, std::span<const std::uint8_t>, std::uint32_t mostOut) {
                    if (mostOut < sizeof(HID_COLLECTION_INFORMATION)) return Reply::Failed();
                    return Reply::Data(HidCollectionBytes(r.State().identity));
                });
}

void InstallControlCommands(Handlers& h) {
    h.OnCtl("ping", "ping: answers pong", [](Device&, const auto&, std::string& out) {
        out = "pong";
        return true;
    });
    h.OnCtl("quit", "quit: stop serving", [](Device& d, const auto&, std::string& out) {
        d.RequestQuit();
        out = "bye";
        return true;
    });
    h.OnCtl("log", "log [after SEQ]: the device log, one entry a line, after \"dropped N\" when the log "
                   "dropped its N oldest entries",
            [](Device& d, const std::vector<std::string>& args, std::string& out) {
                std::uint64_t after = 0;
                if (!args.empty()) {
                    // Arguments have to be exactly "after" and a number. Any other count or word
                    // leaves n empty and ends in the usage text.
                    auto n = args.size() == 2 && args[0] == "after" ? ParseNumber(args[1]) : std::nullopt;
                    if (!n) return Usage(out, "log [after SEQ]");
                    after = *n;
                }
                // With no entries to show and none dropped, out stays empty and the command still
                // succeeds.
                out.clear();
                const auto entries = d.LogAfter(after);
                if (const std::uint64_t dropped = d.LogDropped(); dropped > 0)
                    out = "dropped " + std::to_string(dropped) + "\n";
                for (const auto& e : entries) out += FormatLogEntry(e) + "\n";
                return true;
            });
    h.OnCtl("clear", "clear: empty the log", [](Device& d, const auto&, std::string& out) {
        d.ClearLog();
        out = "cleared";
        return true;
    });
    h.OnCtl("inject", "inject KIND [op=N] [type=N] [control=N] [nth=N] [times=N] [stage=S] [sense=K,ASC,ASCQ] "
                      "[value=N] [bytes=N] [ms=N]: arm a fault",
            [](Device& d, const std::vector<std::string>& args, std::string& out) {
                // Parse splits one text into words, so the arguments are joined again with spaces.
                // Without arguments the text is empty and the answer is "fault kind missing".
                std::string text;
                for (const auto& a : args) text += a + " ";
                std::string error;
                auto fault = Fault::Parse(text, &error);
                if (!fault) {
                    out = error;
                    return false;
                }
                d.Inject(*fault);
                // Echoes the fault as it was understood, not as it was typed, so values left at
                // their defaults for nth and times can be seen too.
                out = "armed " + fault->Describe();
                return true;
            });
    h.OnCtl("faults", "faults clear: disarm every fault",
            [](Device& d, const std::vector<std::string>& args, std::string& out) {
                // The word "clear" is required, so a bare "faults" disarms nothing.
                if (args.size() != 1 || args[0] != "clear") return Usage(out, "faults clear");
                d.ClearFaults();
                out = "cleared";
                return true;
            });
    h.OnCtl("vanish", "vanish: the device disappears (endpoints removed)", [](Device& d, const auto&, std::string& out) {
        d.Vanish();
        out = "gone";
        return true;
    });
    h.OnCtl("appear", "appear: the device comes back", [](Device& d, const auto&, std::string& out) {
        std::string error;
        if (!d.Appear(&error)) {
            out = error;
            return false;
        }
        out = "present";
        return true;
    });
    h.OnCtl("set", "set vid|pid|release|language N: change what the device reports",
            [](Device& d, const std::vector<std::string>& args, std::string& out) {
                // n is empty unless there are exactly two arguments, so args[0] can be read
                // without a further check once n is known to be set.
                auto n = args.size() == 2 ? ParseNumber(args[1]) : std::nullopt;
                // The limit keeps the cast to 16 bits from losing digits: 65535 passes and 65536
                // is refused.
                if (!n || *n > 0xFFFF) return Usage(out, "set vid|pid|release|language N (0 to 0xFFFF)");
                auto v = static_cast<std::uint16_t>(*n);
                // An unknown name is noticed only when the chain below falls through to its end,
                // so by then no field has been changed and the usage text can be returned.
                bool known = true;
                d.WithState([&](DeviceState& s) {
                    if (args[0] == "vid") s.identity.vendorId = v;
                    else if (args[0] == "pid") s.identity.productId = v;
                    else if (args[0] == "release") s.identity.release = v;
                    else if (args[0] == "language") s.identity.languageId = v;
                    else known = false;
                });
                if (!known) return Usage(out, "set vid|pid|release|language N");
                out = args[0] + " " + Hex4(v);
                return true;
            });
    h.OnCtl("status", "status: presence and identity", [](Device& d, const auto&, std::string& out) {
        Identity id;
        // The identity is copied out in one callback, so the three ids printed belong to the same
        // moment. Presence is asked for separately.
        d.WithState([&](DeviceState& s) { id = s.identity; });
        out = std::string(d.Present() ? "present" : "gone") + " vid " + Hex4(id.vendorId) + " pid " +
              Hex4(id.productId) + " release " + Hex4(id.release);
        return true;
    });
    h.OnCtl("hid-report", "hid-report HEX...: queue an input report for the HID endpoint (e.g. 00 02 17)",
            [](Device& d, const std::vector<std::string>& args, std::string& out) {
                auto bytes = ParseHexBytes(args);
                if (!bytes) return Usage(out, "hid-report HEX... (pairs of hex digits)");
                // The size has to go into the text before the next statement moves the bytes away.
                out = "queued " + std::to_string(bytes->size()) + " bytes";
                d.QueueHidReport(std::move(*bytes));
                return true;
            });
}

}  // namespace

// Gives eight bytes, and a vendor of 0x1234 starts them with 34 12. The order of the calls is the
// layout that the reader of the descriptor relies on.
std::vector<std::uint8_t> DeviceDescriptorBytes(const Identity& id) {
    std::vector<std::uint8_t> out;
    net::PutU16(out, id.vendorId);
    net::PutU16(out, id.productId);
    net::PutU16(out, id.release);
    net::PutU16(out, id.languageId);
    return out;
}

// Gives twelve bytes: 4 for the size, 2 single bytes and 3 ids of 2 bytes each.
std::vector<std::uint8_t> HidCollectionBytes(const Identity& id) {
    std::vector<std::uint8_t> out;
    net::PutU32(out, kHidReportDescriptorSize);
    out.push_back(0);  // not polled
    // This byte has to be there although it is 0: it puts the vendor id at offset 6, where the
    // structure has it.
    out.push_back(0);
    net::PutU16(out, id.vendorId);
    net::PutU16(out, id.productId);
    net::PutU16(out, id.release);
    return out;
}

// StandardHandlers calls this before the registered handler files. Those install in strict mode,
// so a file that registers one of these control codes or command names again makes Put throw.
void InstallFrameHandlers(Handlers& handlers) {
    InstallIdentityQueries(handlers);
    InstallControlCommands(handlers);
}

}  // namespace mfpsim
