// The printer ports of the simulated device: usbprint<N> and lpt<N> take the
// printer stream; each whole job is checked, its pages decoded to PBM files
// and a report kept ("mfpsim ctl printed" lists them). A job that grows
// beyond the port's limit (Options::printJobLimit) before its end is refused:
// the write fails and the job is dropped.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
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

std::string HexBytes(std::span<const std::uint8_t> bytes) {
    std::string out;
    char b[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(b, sizeof b, i == 0 ? "%02X" : " %02X", bytes[i]);
        out += b;
    }
    return out;
}

// Bytes that carry no page: zeros (pads, probes), the cancel sequence's
// marker and job-not-ended packet, and PJL text. The receive buffer takes
// them also while the memory is full.
bool HoldsNoPage(std::span<const std::uint8_t> data) {
    static constexpr std::uint8_t kMarker[3] = {0x1B, 0xFF, 0x2D};
    static constexpr std::uint8_t kNotEnded[4] = {0x0B, 0x04, 0x16, 0xDB};
    static constexpr std::string_view kUel("\x1B%-12345X");
    static constexpr std::string_view kPjl("@PJL");
    std::size_t at = 0;
    while (at < data.size() && data[at] == 0) ++at;
    const auto rest = data.subspan(at);
    const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
    auto starts = [&](const std::uint8_t* p, std::size_t n) {
        return rest.size() >= n && std::equal(p, p + n, rest.begin());
    };
    return rest.empty() || starts(kMarker, sizeof kMarker) || starts(kNotEnded, sizeof kNotEnded) ||
           text.starts_with(kUel) || text.starts_with(kPjl);
}

Reply Write(EndpointRequest& request, std::span<const std::uint8_t> data) {
    std::uint32_t take = 0;
    auto& part = request.State().Part<PrinterPart>();
    const auto now = Clock::now();
    Advance(part.model, now);
    if (auto refused = PacedWrite(request.State().Part<PacePart>(), static_cast<std::uint32_t>(data.size()), take))
        return *refused;
    const std::string port = request.Where().Name();
    // The other interface's job, or a full memory, takes nothing for now.
    const bool otherJob = !part.model.owner.empty() && part.model.owner != port;
    if (!data.empty() && (otherJob || (MemoryFull(part.model) && !HoldsNoPage(data)))) {
        request.Note(std::string("printer write: took 0 of ") + std::to_string(data.size()) +
                     (otherJob ? " (job on " + part.model.owner + ")" : " (memory full)"));
        return Reply::Accepted(0);
    }
    data = data.first(take);
    Wake(part.model, now);
    const size_t before = part.jobs.size();
    const bool taken = ReceivePrinterData(part, port, data.data(), data.size(), DefaultFolder(RootOfProcess()),
                                          request.State().printJobLimit);
    Advance(part.model, now);
    for (size_t i = before; i < part.jobs.size(); ++i) request.Note("printer job: " + Describe(part.jobs[i]));
    if (!taken) return Reply::Failed();
    return Reply::Accepted(static_cast<std::uint32_t>(data.size()));
}

// A status request (the vendor get command on USB, a read on LPT): a
// scripted reply first, else the model's; nothing while the power is off.
Reply Status(EndpointRequest& request, std::uint32_t most) {
    auto& part = request.State().Part<PrinterPart>();
    auto& model = part.model;
    const auto now = Clock::now();
    Advance(model, now);
    std::vector<std::uint8_t> reply;
    if (!model.scripted.empty()) {
        ScriptedReply scripted = std::move(model.scripted.front());
        model.scripted.pop_front();
        if (scripted.fail) {
            request.Note("printer status: scripted failure");
            return Reply::Failed();
        }
        reply = std::move(scripted.bytes);
    } else if (model.off) {
        request.Note("printer status: no answer (power off)");
        return Reply::Failed();
    } else {
        reply = StatusReply(model, now);
    }
    if (reply.size() > most) reply.resize(most);
    request.Note("printer status: " + HexBytes(reply) + "; memory " + std::to_string(model.memory.size()) + " of " +
                 std::to_string(model.capacity) + ", printed " + std::to_string(model.printed));
    return Reply::Data(std::move(reply));
}

constexpr std::uint32_t kVendorGet = 0x22003C;
constexpr std::uint32_t kVendorSet = 0x220038;
constexpr std::uint32_t kParQueryInformation = 0x160004;
constexpr std::uint32_t kParQueryDeviceId = 0x16000C;

Reply VendorSet(EndpointRequest& request, std::span<const std::uint8_t> input, std::uint32_t) {
    auto& part = request.State().Part<PrinterPart>();
    const std::string port = request.Where().Name();
    // Request 1 ends the job that runs on this interface.
    if (!input.empty() && input[0] == 1 && CancelPortJob(part, port, "vendor set command"))
        request.Note("printer: job on " + port + " cancelled by the vendor set command");
    return Reply::Data({});
}

Reply DeviceId(EndpointRequest& request, std::span<const std::uint8_t>, std::uint32_t most) {
    auto& part = request.State().Part<PrinterPart>();
    const std::string port = request.Where().Name();
    if (part.model.off) return Reply::Failed();
    // Asked while a job runs here, the query ends the job.
    if (CancelPortJob(part, port, "device id query"))
        request.Note("printer: job on " + port + " cancelled by the device id query");
    const std::string id = "MFG:TESSARO;CMD:PJL;MDL:ZR640;CLS:PRINTER;";
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>((id.size() + 2) >> 8),
                                  static_cast<std::uint8_t>(id.size() + 2)};
    out.insert(out.end(), id.begin(), id.end());
    if (out.size() > most) out.resize(most);
    return Reply::Data(std::move(out));
}

Reply ParallelQuery(EndpointRequest& request, std::span<const std::uint8_t>, std::uint32_t most) {
    // Bit 4: power off.
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(request.State().Part<PrinterPart>().model.off ? 0x10 : 0),
                                  0};
    if (out.size() > most) out.resize(most);
    return Reply::Data(std::move(out));
}

}  // namespace

namespace {

// Places where a port's reading may get on: a page end packet, the
// job-not-ended packet, and the start of a PJL prologue or end.
constexpr std::string_view kMarks[] = {std::string_view("\x0B\x04\x18\xD9", 4), std::string_view("\x0B\x04\x16\xDB", 4),
                                       std::string_view("\x1B%-12345X", 9)};
constexpr std::size_t kLongestMark = 9;

// Looks at the bytes not yet looked at; true when reading may get on.
bool Marked(PortIntake& in, const std::vector<std::uint8_t>& bytes) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::size_t from = in.searched > kLongestMark - 1 ? in.searched - (kLongestMark - 1) : 0;
    for (auto mark : kMarks) {
        const std::size_t at = text.substr(from).rfind(mark);
        if (at != std::string_view::npos && from + at + 1 > in.lastMark) in.lastMark = from + at + 1;
    }
    in.searched = bytes.size();
    return !in.reader->Started() || (in.lastMark != 0 && in.lastMark > in.reader->Resume());
}

void EndJob(PrinterPart& part, const std::string& port, PortIntake& in) {
    part.jobs.push_back(std::move(in.reader->Report()));
    if (part.model.owner == port) part.model.owner.clear();
}

// Hands the pages read whole and the continue packets seen to the model.
void TakeProgress(PrinterPart& part, PortIntake& in) {
    const auto& pages = in.reader->Report().pages;
    for (; in.pagesTaken < pages.size(); ++in.pagesTaken)
        part.model.memory.push_back(StoredPage{in.pagesTaken + 1, pages[in.pagesTaken].pageNumber});
    for (; in.continuesTaken < in.reader->Continues(); ++in.continuesTaken) {
        part.model.sizeError = 0;
        part.model.mismatch = 0;
    }
}

}  // namespace

bool CancelPortJob(PrinterPart& part, const std::string& port, const std::string& how) {
    auto& in = part.intakes[port];
    if (!in.reader || in.discarding) return false;
    auto& bytes = part.pending[port];
    in.reader->Read(bytes, true);
    TakeProgress(part, in);
    if (!in.reader->Done()) {
        in.reader->Cut(how);
        // What follows belongs to the cancelled job up to its PJL end.
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(in.reader->Consumed()));
        EndJob(part, port, in);
        in = PortIntake{};
        in.discarding = true;
        in.discardEnd.Find(bytes);
        return true;
    }
    return false;
}

bool ReceivePrinterData(PrinterPart& part, const std::string& port, const std::uint8_t* data, std::size_t size,
                        const std::filesystem::path& defaultFolder, std::size_t limit) {
    auto& bytes = part.pending[port];
    auto& in = part.intakes[port];
    std::vector<std::uint8_t> carry(data, data + size);
    std::span<const std::uint8_t> rest(carry);
    while (!rest.empty()) {
        if (in.discarding) {
            bytes.insert(bytes.end(), rest.begin(), rest.end());
            rest = {};
            auto end = in.discardEnd.Find(bytes);
            if (!end) {
                // Only the tail where a PJL end may have begun is kept.
                if (bytes.size() > kLongestMark * 8) {
                    const std::size_t drop = bytes.size() - kLongestMark * 8;
                    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(drop));
                    in.discardEnd.Drop(drop);
                }
                break;
            }
            carry.assign(bytes.begin() + static_cast<std::ptrdiff_t>(*end), bytes.end());
            rest = carry;
            bytes.clear();
            in = PortIntake{};
            continue;
        }
        if (!in.reader) {
            // The host's status read on a parallel port writes zero bytes,
            // also before a job's first byte: they start none.
            if (port.rfind("lpt", 0) == 0)
                while (!rest.empty() && rest.front() == 0) rest = rest.subspan(1);
            if (rest.empty()) break;
            CheckOptions options;
            options.pbmFolder = part.pbmFolder.empty() ? defaultFolder : part.pbmFolder;
            std::error_code ec;
            std::filesystem::create_directories(options.pbmFolder, ec);
            options.jobCounter = &part.jobsStarted;
            // The pages are in the PBM files; the kept report holds no raster.
            options.keepRaster = false;
            in.reader.emplace(true, std::move(options));
            if (part.model.owner.empty()) part.model.owner = port;
        }
        bytes.insert(bytes.end(), rest.begin(), rest.end());
        rest = {};
        if (!Marked(in, bytes)) break;
        in.reader->Read(bytes, true);
        TakeProgress(part, in);
        if (!in.reader->Done()) break;
        const std::size_t consumed = in.reader->Consumed();
        EndJob(part, port, in);
        carry.assign(bytes.begin() + static_cast<std::ptrdiff_t>(consumed), bytes.end());
        rest = carry;
        bytes.clear();
        in = PortIntake{};
    }
    bool taken = true;
    if (bytes.size() > limit) {
        JobReport refused;
        refused.refused = true;
        refused.length = bytes.size();
        refused.error = Violation{limit, "more than the port's limit of " + std::to_string(limit) + " bytes"};
        part.jobs.push_back(std::move(refused));
        bytes.clear();
        if (part.model.owner == port) part.model.owner.clear();
        // Pages of the refused job already in memory stay there.
        in = PortIntake{};
        taken = false;
    }
    // A long job's buffer goes back once nothing is pending.
    if (bytes.empty() && bytes.capacity() > (std::size_t{1} << 20)) std::vector<std::uint8_t>().swap(bytes);
    return taken;
}

}  // namespace mfpsim::print

MFPSIM_HANDLERS(PrinterPortHandlers) {
    using mfpsim::EndpointKind;
    handlers.OnEndpointWrite(EndpointKind::UsbPrint, &mfpsim::print::Write);
    handlers.OnEndpointWrite(EndpointKind::Lpt, &mfpsim::print::Write);
    handlers.OnEndpointRead(EndpointKind::Lpt, [](mfpsim::EndpointRequest& r, std::uint32_t most) {
        return std::optional<mfpsim::Reply>(mfpsim::print::Status(r, most));
    });
    // The USB printer interface sends nothing on its data pipe.
    handlers.OnEndpointRead(EndpointKind::UsbPrint, [](mfpsim::EndpointRequest&, std::uint32_t) {
        return std::optional<mfpsim::Reply>(mfpsim::Reply::Data({}));
    });
    handlers.OnControl(EndpointKind::UsbPrint, mfpsim::print::kVendorGet,
                       [](mfpsim::EndpointRequest& r, std::span<const std::uint8_t>, std::uint32_t most) {
                           return mfpsim::print::Status(r, most);
                       });
    handlers.OnControl(EndpointKind::UsbPrint, mfpsim::print::kVendorSet, &mfpsim::print::VendorSet);
    handlers.OnControl(EndpointKind::Lpt, mfpsim::print::kParQueryDeviceId, &mfpsim::print::DeviceId);
    handlers.OnControl(EndpointKind::Lpt, mfpsim::print::kParQueryInformation, &mfpsim::print::ParallelQuery);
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
