// The front panel's keys: a key press is a 3-byte HID input report, byte 0
// the report id (0), byte 1 the type (high nibble) and command (low nibble),
// byte 2 the sub-command (high nibble) and argument (low nibble). Reports
// wait in the device's queue until the host reads the hid endpoint.
//   mfpsim ctl key 0 0 1 0   the scan key
//   mfpsim ctl key 0 0 2 3   the scan-to-application key of entry 3
//   mfpsim ctl key 0 2 1 0   the display asks for the list's checksum
//   mfpsim ctl key 1 0 0 0   the display asks for the whole list
//   mfpsim ctl key 0 4 0 0   the cancel key
#include <array>

#include "mfpsim/device.h"
#include "mfpsim/handlers.h"
#include "text_util.h"

namespace mfpsim::panel {
namespace {

std::string HexByte(std::uint8_t v) {
    static constexpr char digits[] = "0123456789abcdef";
    return {digits[v >> 4], digits[v & 0x0F]};
}

constexpr std::string_view kUsage = "key <type> <command> <sub> <arg> (each 0-15)";

bool QueueKey(Device& device, const std::vector<std::string>& args, std::string& out) {
    std::array<std::uint8_t, 4> nibbles{};
    if (args.size() != nibbles.size()) {
        out = "usage: " + std::string(kUsage);
        return false;
    }
    for (std::size_t i = 0; i < nibbles.size(); ++i) {
        auto n = ParseNumber(args[i]);
        if (!n || *n > 15) {
            out = "usage: " + std::string(kUsage);
            return false;
        }
        nibbles[i] = static_cast<std::uint8_t>(*n);
    }
    std::vector<std::uint8_t> report{0, static_cast<std::uint8_t>(nibbles[0] << 4 | nibbles[1]),
                                     static_cast<std::uint8_t>(nibbles[2] << 4 | nibbles[3])};
    device.QueueHidReport(report);
    out = "queued key report 00 " + HexByte(report[1]) + " " + HexByte(report[2]);
    return true;
}

}  // namespace
}  // namespace mfpsim::panel

MFPSIM_HANDLERS(PanelKeyHandlers) {
    handlers.OnCtl("key", "key <type> <command> <sub> <arg>: press a panel key (queues its HID report)",
                   &mfpsim::panel::QueueKey);
}
