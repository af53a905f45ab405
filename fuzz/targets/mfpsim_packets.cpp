// The simulated device's reading of host request packets ('W' data, 'R'
// most, 'C' code, most out, input) on each endpoint kind, through the same
// dispatch its connections use, over a fresh device state per input: the
// scanner protocol machine and its command handlers, the HID and printer
// endpoints and the control requests. No socket and no thread; a delay an
// answer asks for is not waited.
//
// Input: an endpoint kind byte, then packets, each two bytes of length and
// its bytes.
#include <cstdint>
#include <span>
#include <vector>

#include "endpoint_requests.h"
#include "fault_set.h"
#include "frame_handlers.h"
#include "fuzz_input.h"
#include "fuzz_root.h"
#include "mfpsim/handlers.h"
#include "mfpsim/log.h"
#include "mfpsim/state.h"
#include "scanner_session.h"

namespace {

const mfpsim::Handlers& TheHandlers() {
    static const mfpsim::Handlers* handlers = [] {
        fuzz::TheRoot();
        auto* h = new mfpsim::Handlers;
        mfpsim::InstallFrameHandlers(*h);
        mfpsim::InstallRegisteredHandlers(*h);
        return h;
    }();
    return *handlers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const mfpsim::Handlers& handlers = TheHandlers();
    fuzz::Input in(data, size);
    const mfpsim::EndpointKind kinds[] = {mfpsim::EndpointKind::UsbScan, mfpsim::EndpointKind::Hid,
                                          mfpsim::EndpointKind::UsbPrint, mfpsim::EndpointKind::Lpt};
    mfpsim::Endpoint endpoint;
    endpoint.kind = kinds[in.U8() % 4];
    mfpsim::DeviceState state;
    mfpsim::FaultSet faults;
    mfpsim::CommandLog log(64);
    // A printer job holds at most 1 MiB here, so that one input cannot fill
    // the port to its real limit.
    state.printJobLimit = 1 << 20;
    const mfpsim::SessionContext ctx{state, handlers, faults, log, endpoint, 1};
    mfpsim::ScannerSession session;
    for (int n = 0; n < 64 && !in.empty(); ++n) {
        const std::vector<std::uint8_t> packet = in.Piece(true);
        char request = '\0';
        const auto outcome = mfpsim::DispatchPacket(ctx, session, packet, request);
        if (outcome && (outcome->vanish || outcome->drop)) break;
    }
    return 0;
}
