// "mfpsim ctl printer ...": the printer ports' pace (pace N | busy MS | off |
// on) and the printer model's conditions.
#include "printer_pace.h"

#include <string>

#include "mfpsim/device.h"
#include "printer_state.h"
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

constexpr const char* kUsage = "printer pace N | busy MS | off | on | status | cancelkey | <model setting>";

}  // namespace

MFPSIM_HANDLERS(PrinterPaceHandlers) {
    handlers.OnCtl("printer",
                   std::string(kUsage) +
                       ": the printer ports' pace (bytes a write takes, busy, power) and the printer's conditions "
                       "(\"printer help\" lists the settings)",
                   [](mfpsim::Device& device, const std::vector<std::string>& args, std::string& out) {
                       const bool withNumber = args.size() == 2 && (args[0] == "pace" || args[0] == "busy");
                       const bool alone = args.size() == 1 && (args[0] == "off" || args[0] == "on" ||
                                                                args[0] == "status" || args[0] == "cancelkey");
                       const bool paceWord = !args.empty() && (args[0] == "pace" || args[0] == "busy" ||
                                                               args[0] == "off" || args[0] == "on");
                       std::optional<std::uint64_t> n = withNumber ? mfpsim::ParseNumber(args[1]) : std::nullopt;
                       if ((paceWord && !withNumber && !alone) || (withNumber && (!n || *n > 0xFFFFFFFFu))) {
                           out = std::string("usage: ") + kUsage;
                           return false;
                       }
                       bool ok = true;
                       const auto now = std::chrono::steady_clock::now();
                       device.WithState([&](mfpsim::DeviceState& s) {
                           auto& pace = s.Part<mfpsim::print::PacePart>();
                           auto& part = s.Part<mfpsim::print::PrinterPart>();
                           mfpsim::print::Advance(part.model, now);
                           out = "ok\n";
                           if (!alone && !withNumber) {
                               ok = mfpsim::print::SetPrinter(part.model, args, now, out);
                               return;
                           }
                           if (args[0] == "pace") pace.most = static_cast<std::uint32_t>(*n);
                           if (args[0] == "busy")
                               pace.busyUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(*n);
                           if (args[0] == "off") pace.off = part.model.off = true;
                           if (args[0] == "on") {
                               pace.off = part.model.off = false;
                               pace.busyUntil = {};
                           }
                           if (args[0] == "status") out = mfpsim::print::DescribeModel(part.model, now);
                           if (args[0] == "cancelkey") {
                               // The next status reply tells the host; the job's rest is dropped.
                               part.model.cancelKey = true;
                               if (!part.model.owner.empty())
                                   mfpsim::print::CancelPortJob(part, part.model.owner, "cancel key");
                           }
                       });
                       return ok;
                   });
}
