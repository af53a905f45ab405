// The simulated device's own parsers of outside input: control command
// lines (as the control socket hands them over) and the printer's check of
// a print stream, whole (CheckJob) and as the port-side reader sees it
// arriving in chunks (WholeJobLength on each longer prefix).
//
// Input: a flags byte, a length-prefixed block of control lines ('\n'
// between them, two bytes of length), a chunk size byte, then the rest as
// the print stream.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "fuzz_root.h"
#include "mfpsim/device.h"
#include "print_stream_check.h"

namespace {

mfpsim::Options DeviceOptions() {
    fuzz::TheRoot();
    mfpsim::Options options;
    options.controlSocket = false;
    return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t flags = in.U8();
    const std::string lines = in.Text(in.U16());
    const std::size_t chunk = 1 + in.U8() * 16u;
    const std::vector<std::uint8_t> stream = in.Bytes(in.remaining());

    // A device of its own for each input: nothing one input set carries
    // into the next, so every finding replays from its file alone, and the
    // state an input made is freed with it (a device kept across inputs grew
    // its log and settings, and each growth cost a leak check).
    static const mfpsim::Options options = DeviceOptions();
    mfpsim::Device device(options);
    std::size_t start = 0;
    for (int n = 0; n < 16 && start <= lines.size(); ++n) {
        std::size_t end = lines.find('\n', start);
        if (end == std::string::npos) end = lines.size();
        std::string out;
        device.Control(std::string_view(lines).substr(start, end - start), out);
        start = end + 1;
    }
    if (flags & 1) {
        device.ClearFaults();
        device.ClearLog();
    }

    // A copy of exactly the stream's size, so a read past it is seen.
    const std::span<const std::uint8_t> whole(stream);
    for (std::size_t have = 0; have < stream.size(); have += chunk) {
        std::vector<std::uint8_t> prefix(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(have));
        if (auto length = mfpsim::print::WholeJobLength(prefix); length && *length > prefix.size()) __builtin_trap();
    }
    const auto report = mfpsim::print::CheckJob(whole);
    if (report.length > stream.size()) __builtin_trap();
    return 0;
}
