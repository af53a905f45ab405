// "mfpsim ctl printer pace N | busy MS | off | on", and the printer ports'
// reads, which answer at once with nothing (the printer sends no data).
#include "printer_pace.h"

#include <string>

#include "mfpsim/device.h"
#include "text_util.h"

namespace mfpsim::print {

std::optional<Reply> PacedWrite(PacePart& pace, std::uint32_t offered, std::uint32_t& take) {
    take = offered;
    if (pace.off || std::chrono::steady_clock::now() < pace.busyUntil) return Reply::Failed();
    if (pace.most != 0 && take > pace.most) take = pace.most;
    return std::nullopt;
}

}  // namespace mfpsim::print

namespace {

constexpr const char* kUsage = "printer pace N | busy MS | off | on";

}  // namespace

MFPSIM_HANDLERS(PrinterPaceHandlers) {
    for (auto kind : {mfpsim::EndpointKind::UsbPrint, mfpsim::EndpointKind::Lpt})
        handlers.OnEndpointRead(kind, [](mfpsim::EndpointRequest&, std::uint32_t) -> std::optional<mfpsim::Reply> {
            return mfpsim::Reply::Data({});
        });
    handlers.OnCtl("printer", std::string(kUsage) + ": the printer ports' pace (bytes a write takes, busy, off)",
                   [](mfpsim::Device& device, const std::vector<std::string>& args, std::string& out) {
                       const bool withNumber = args.size() == 2 && (args[0] == "pace" || args[0] == "busy");
                       const bool alone = args.size() == 1 && (args[0] == "off" || args[0] == "on");
                       std::optional<std::uint64_t> n = withNumber ? mfpsim::ParseNumber(args[1]) : std::nullopt;
                       if ((!withNumber && !alone) || (withNumber && (!n || *n > 0xFFFFFFFFu))) {
                           out = std::string("usage: ") + kUsage;
                           return false;
                       }
                       device.WithState([&](mfpsim::DeviceState& s) {
                           auto& pace = s.Part<mfpsim::print::PacePart>();
                           if (args[0] == "pace") pace.most = static_cast<std::uint32_t>(*n);
                           if (args[0] == "busy")
                               pace.busyUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(*n);
                           if (args[0] == "off") pace.off = true;
                           if (args[0] == "on") {
                               pace.off = false;
                               pace.busyUntil = {};
                           }
                       });
                       out = "ok\n";
                       return true;
                   });
}
