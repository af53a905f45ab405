// The printer ports of the simulated device: usbprint<N> and lpt<N> take the
// printer stream; each whole job is checked, its pages decoded to PBM files
// and a report kept ("mfpsim ctl printed" lists them). A job that grows
// beyond the port's limit (Options::printJobLimit) before its end is refused:
// the write fails and the job is dropped.
#include <cstdlib>
#include <sstream>

#include "mfpsim/device.h"
#include "mfpsim/handlers.h"
#include "printer_pace.h"
#include "printer_state.h"

namespace mfpsim::print {

namespace {

std::filesystem::path DefaultFolder(const std::filesystem::path& root) { return root / "printed"; }

std::filesystem::path RootOfProcess() {
    const char* r = std::getenv("PLATFORM_ROOT");
    return r != nullptr && *r != '\0' ? std::filesystem::path(r) : std::filesystem::temp_directory_path();
}

Reply Write(EndpointRequest& request, std::span<const std::uint8_t> data) {
    std::uint32_t take = 0;
    if (auto refused = PacedWrite(request.State().Part<PacePart>(), static_cast<std::uint32_t>(data.size()), take))
        return *refused;
    data = data.first(take);
    auto& part = request.State().Part<PrinterPart>();
    const size_t before = part.jobs.size();
    const bool taken = ReceivePrinterData(part, request.Where().Name(), data.data(), data.size(),
                                          DefaultFolder(RootOfProcess()), request.State().printJobLimit);
    for (size_t i = before; i < part.jobs.size(); ++i) request.Note("printer job: " + Describe(part.jobs[i]));
    if (!taken) return Reply::Failed();
    return Reply::Accepted(static_cast<std::uint32_t>(data.size()));
}

}  // namespace

bool ReceivePrinterData(PrinterPart& part, const std::string& port, const std::uint8_t* data, std::size_t size,
                        const std::filesystem::path& defaultFolder, std::size_t limit) {
    auto& bytes = part.pending[port];
    auto& end = part.jobEnds[port];
    bytes.insert(bytes.end(), data, data + size);
    while (auto length = end.Find(bytes)) {
        CheckOptions options;
        options.pbmFolder = part.pbmFolder.empty() ? defaultFolder : part.pbmFolder;
        std::error_code ec;
        std::filesystem::create_directories(options.pbmFolder, ec);
        options.pbmPrefix = "job" + std::to_string(++part.jobsStarted) + "-";
        // The pages are in the PBM files; the kept report holds no raster.
        options.keepRaster = false;
        part.jobs.push_back(CheckJob(std::span(bytes.data(), *length), options));
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(*length));
        end.Drop(*length);
    }
    bool taken = true;
    if (bytes.size() > limit) {
        JobReport refused;
        refused.refused = true;
        refused.length = bytes.size();
        refused.error = Violation{limit, "more than the port's limit of " + std::to_string(limit) + " bytes"};
        part.jobs.push_back(std::move(refused));
        bytes.clear();
        end = JobEndFinder();
        taken = false;
    }
    // A long job's buffer goes back once nothing is pending.
    if (bytes.empty() && bytes.capacity() > (std::size_t{1} << 20)) std::vector<std::uint8_t>().swap(bytes);
    return taken;
}

}  // namespace mfpsim::print

MFPSIM_HANDLERS(PrinterPortHandlers) {
    handlers.OnEndpointWrite(mfpsim::EndpointKind::UsbPrint, &mfpsim::print::Write);
    handlers.OnEndpointWrite(mfpsim::EndpointKind::Lpt, &mfpsim::print::Write);
    handlers.OnCtl("printed", "printed [clear]: the print jobs received and what the printer decoded",
                   [](mfpsim::Device& device, const std::vector<std::string>& args, std::string& out) {
                       std::ostringstream o;
                       device.WithState([&](mfpsim::DeviceState& s) {
                           auto& part = s.Part<mfpsim::print::PrinterPart>();
                           for (const auto& job : part.jobs) o << mfpsim::print::Describe(job);
                           if (!args.empty() && args[0] == "clear") part.jobs.clear();
                       });
                       out = o.str();
                       if (out.empty()) out = "no print jobs\n";
                       return true;
                   });
}
