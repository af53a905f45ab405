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

// A device of its own for each input, so that no fault, setting or log entry
// of one input reaches the next: every input replays alone as it ran.
std::unique_ptr<mfpsim::Device> NewDevice() {
    static const bool rooted = (fuzz::TheRoot(), true);
    (void)rooted;
    mfpsim::Options options;
    options.controlSocket = false;
    return std::make_unique<mfpsim::Device>(options);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t flags = in.U8();
    const std::string lines = in.Text(in.U16());
    const std::size_t chunk = 1 + in.U8() * 16u;
    const std::vector<std::uint8_t> stream = in.Bytes(in.remaining());

    const auto owned = NewDevice();
    mfpsim::Device& device = *owned;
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
