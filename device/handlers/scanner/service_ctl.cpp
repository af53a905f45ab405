// "mfpsim ctl service ...": shows and changes the device services' state
// from outside (the information block, feeder, lamp, NVM, firmware, display).
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "feeder_state.h"
#include "lamp_state.h"
#include "mfpsim/device.h"
#include "mfpsim/handlers.h"
#include "service_state.h"
#include "text_util.h"

namespace mfpsim::scanner {
namespace {

// Also the reply when a known word comes with bad arguments, because such a call matches no branch
// of ServiceCtl.
inline constexpr const char* kUsage =
    "usage: service show | info <0-7> <value> | features <byte> | feeder <attached|tpu> <0|1> | "
    "sheets <n> | warmup <ms> | nvm <address> [<hex bytes>] | nvm-stuck <address> | "
    "firmware-status <8 hex bytes> | debug <text...> | display <entries> <bytes per entry>";

// The space goes before each byte but the first, so 0A FF gives "0a ff" with nothing trailing, and
// n = 0 gives an empty string.
std::string HexText(const std::uint8_t* p, std::size_t n) {
    std::string out;
    // Just large enough for a space, two digits and the terminating zero.
    char pair[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(pair, sizeof(pair), i ? " %02x" : "%02x", p[i]);
        out += pair;
    }
    return out;
}

// Must run inside WithState, as it reads several state parts for one report. Information values 2
// and 3 appear as last stored: while they follow the content, ReadInfoBlock refreshes them only
// when the host reads the block.
std::string Show(DeviceState& s) {
    const InfoBlock& info = s.Part<InfoBlock>();
    const FeederState& feeder = s.Part<FeederState>();
    const LampState& lamp = s.Part<LampState>();
    const DisplayState& display = s.Part<DisplayState>();
    const FirmwareState& fw = s.Part<FirmwareState>();
    const ControlState& controls = s.Part<ControlState>();
    std::string out = "features 0x" + HexText(&info.features, 1) + "; values";
    for (std::uint32_t v : info.values) {
        out += ' ';
        out += std::to_string(v);
    }
    out += "\nlamp " + std::string(lamp.on ? "on" : "off") + ", warm-up " + std::to_string(lamp.warmUp.count()) +
           " ms, light " + std::to_string(lamp.light);
    out += "\nfeeder " + std::string(feeder.feederAttached ? "attached" : "absent") + ", " +
           std::to_string(feeder.sheets) + " sheets, transparency unit " + (feeder.transparencyUnit ? "yes" : "no");
    out += "\ndisplay \"" + display.text + "\", panel " + HexText(display.panel.data(), 3) + ", list checksum " +
           std::to_string(display.listCrc) + ", token " + (display.tokenAccepted ? "accepted" : "not sent");
    out += "\nfirmware status " + HexText(fw.status.data(), fw.status.size()) + ", downloads " +
           std::to_string(fw.downloads) + ", power-save time " + std::to_string(controls.powerSaveTime);
    out += "\nuploads accepted " + std::to_string(s.Part<FlashState>().uploadsAccepted);
    return out;
}

// Each branch condition checks its own arguments, so a bad one falls through to the usage text.
// Branches with a reply of their own return early, since the end of the function overwrites out.
bool ServiceCtl(Device& device, const std::vector<std::string>& args, std::string& out) {
    // Gives no value for a missing argument as well as an unreadable one, so number(2) in a
    // condition also proves that the argument is there.
    auto number = [&](std::size_t i) { return i < args.size() ? ParseNumber(args[i]) : std::nullopt; };
    const std::string what = args.empty() ? "" : args[0];
    bool done = true;
    if (what == "show" && args.size() == 1) {
        device.WithState([&](DeviceState& s) { out = Show(s); });
        return true;
    }
    if (what == "info" && number(1) && *number(1) < 8 && number(2)) {
        device.WithState([&](DeviceState& s) {
            // Without this, the next READ of the block would overwrite values 2 and 3 with the
            // computed sizes. It applies whichever value is set, and no branch here turns it on
            // again.
            s.Part<InfoBlock>().followContent = false;
            s.Part<InfoBlock>().values[*number(1)] = static_cast<std::uint32_t>(*number(2));
        });
    } else if (what == "features" && number(1)) {
        device.WithState([&](DeviceState& s) { s.Part<InfoBlock>().features = static_cast<std::uint8_t>(*number(1)); });
    } else if (what == "feeder" && args.size() == 3 && (args[1] == "attached" || args[1] == "tpu") && number(2)) {
        device.WithState([&](DeviceState& s) {
            bool on = *number(2) != 0;
            (args[1] == "attached" ? s.Part<FeederState>().feederAttached : s.Part<FeederState>().transparencyUnit) = on;
        });
    } else if (what == "sheets" && number(1)) {
        // The count alone does not make paper present: MediaCheck and FeedSheet also require the
        // feeder to be attached.
        device.WithState([&](DeviceState& s) { s.Part<FeederState>().sheets = static_cast<std::uint32_t>(*number(1)); });
    } else if (what == "warmup" && number(1)) {
        device.WithState([&](DeviceState& s) {
            s.Part<LampState>().warmUp = std::chrono::milliseconds(static_cast<long long>(*number(1)));
        });
    } else if (what == "nvm" && number(1) && *number(1) < kNvmSize) {
        std::size_t at = static_cast<std::size_t>(*number(1));
        // number(1) has shown that there are at least two arguments, so begin() + 2 is valid. With
        // an address alone the range is empty and the result is not used.
        auto bytes = ParseHexBytes(std::vector<std::string>(args.begin() + 2, args.end()));
        if (args.size() > 2 && (!bytes || at + bytes->size() > kNvmSize)) {
            out = "service nvm: the bytes must lie within the 2048";
            return false;
        }
        // Writes straight into the array: the address set by the host is neither used nor moved,
        // and stuck cells change too, unlike in WriteNvm.
        device.WithState([&](DeviceState& s) {
            auto& nvm = s.Part<NvmState>().bytes;
            if (args.size() > 2) std::copy(bytes->begin(), bytes->end(), nvm.begin() + static_cast<std::ptrdiff_t>(at));
            // Replies with the contents after any write, up to 16 bytes but not past the end:
            // address 2040 gives 8.
            out = HexText(nvm.data() + at, std::min<std::size_t>(16, kNvmSize - at));
        });
        return true;
    } else if (what == "nvm-stuck" && number(1) && *number(1) < kNvmSize) {
        // WriteNvm skips a stuck address without an error, so the host sees the failure only by
        // reading back. No branch here frees an address again.
        device.WithState([&](DeviceState& s) { s.Part<NvmState>().stuck.insert(static_cast<std::uint16_t>(*number(1))); });
    } else if (what == "firmware-status") {
        auto bytes = ParseHexBytes(std::vector<std::string>(args.begin() + 1, args.end()));
        // A different count is refused before anything is copied, so the status is replaced as a
        // whole or not at all.
        done = bytes && bytes->size() == 8;
        if (done)
            device.WithState([&](DeviceState& s) {
                std::copy(bytes->begin(), bytes->end(), s.Part<FirmwareState>().status.begin());
            });
    } else if (what == "debug") {
        std::string text;
        // Joins the words with single spaces: "debug a b" stores "a b" plus CR LF. Those 5 bytes
        // are also what information value 3 reports while it follows the content.
        for (std::size_t i = 1; i < args.size(); ++i) text += (i > 1 ? " " : "") + args[i];
        device.WithState([&](DeviceState& s) { s.Part<FirmwareState>().debugText = text + "\r\n"; });
    } else if (what == "display" && number(1) && number(2) && *number(1) < 256 && *number(2) < 256) {
        device.WithState([&](DeviceState& s) {
            s.Part<DisplayState>().maxEntries = static_cast<std::uint8_t>(*number(1));
            s.Part<DisplayState>().entrySize = static_cast<std::uint8_t>(*number(2));
        });
    } else {
        done = false;
    }
    out = done ? "ok" : kUsage;
    return done;
}

}  // namespace
}  // namespace mfpsim::scanner

MFPSIM_HANDLERS(ServiceCtlHandlers) {
    handlers.OnCtl("service", "service show | info | features | feeder | sheets | warmup | nvm | firmware-status | "
                              "debug | display: the device services' state",
                   &mfpsim::scanner::ServiceCtl);
}
