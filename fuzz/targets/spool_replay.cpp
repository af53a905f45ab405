// The page spool's replay at the end of a job, over a spool file of any
// bytes: its page records (geometry, codes, dot count, tray, the spooled
// width and lines), block records (lines, width, length) and end records
// read back and sent to the printer in the job's order (copies, collation,
// reverse order, duplex and manual duplex, blank pages). The index the
// replay goes by is the one a job of the chosen pages really made; only the
// file's bytes are the input's. The printer is a queue whose port takes
// everything and keeps nothing, served in the process by a spooler peer:
// the platform's spooler client (handles, documents, WritePrinter in its
// pieces) runs as with the service, without a process, socket or thread.
//
// The spools of one to four pages are made once, when the process starts:
// spooling does not depend on the input, and what the replay reads of a
// spool (its index and its file) is the same in every job, so each input
// only replaces the file's bytes and replays.
//
// Input: a choices byte (pages 1-4, collation, reverse order), the copies
// byte, the duplex byte, then the spool file.
//
// With MFP_FUZZ_WRITE_SEEDS=<folder> the target writes its seed corpus (the
// spool files the page spool itself wrote) and exits.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_input.h"
#include "fuzz_root.h"
#include "page_spool.h"
#include "pdev.h"
#include "settings_record.h"
#include "spooler_client/spooler_records_wire.h"
#include "spooler_service/spooler_store.h"
#include "stream_writer.h"
#include "win/error.h"
#include "win/spooler.h"
#include "win/testing/spooler_peer.h"

namespace {

namespace wire = plat::spool::wire;

// The spooler service of one printer whose port takes every byte: each
// call a job makes succeeds, a write takes all it is given, the forms are
// the built-in ones. Every document is job 1, so each input's job is the
// same whatever ran before it.
class NullSpooler final : public plat::test::SpoolerPeer {
public:
    std::optional<std::string> Answer(std::uint64_t, std::string_view request) override {
        if (request.empty()) return Fail(ERROR_INVALID_FUNCTION);
        wire::Reader in(request.substr(1));
        switch (static_cast<std::uint8_t>(request[0])) {
        case wire::kAddPrinter:
        case wire::kOpenPrinter:
        case wire::kClosePrinter:
        case wire::kStartPage:
        case wire::kEndPage:
        case wire::kEndDoc:
        case wire::kAbort:
        case wire::kStop:
            return Ok().Data();
        case wire::kStartDoc:
            return Ok().U32(kJob).Data();
        case wire::kListForms: {
            // The forms every printer offers; none added.
            const auto& forms = plat::spool::BuiltinForms();
            wire::Writer w = Ok();
            w.U32(static_cast<std::uint32_t>(forms.size()));
            for (const auto& f : forms) wire::Put(w, f);
            return w.Data();
        }
        case wire::kWrite: {
            const std::string_view data = in.Bytes();
            if (!in.Ok()) return Fail(ERROR_INVALID_PARAMETER);
            return Ok().U32(static_cast<std::uint32_t>(data.size())).U32(kJob).Data();
        }
        default:
            return Fail(ERROR_INVALID_FUNCTION);
        }
    }

private:
    static constexpr std::uint32_t kJob = 1;
    static wire::Writer Ok() {
        wire::Writer w;
        w.U32(0);
        return w;
    }
    static std::string Fail(DWORD error) {
        wire::Writer w;
        w.U32(error);
        return w.Data();
    }
};

// What a replay takes from the page records into the device record, kept as
// the record was built, so that each job starts from the same record.
struct PageFields {
    DWORD resolutionCode;
    render::Geometry geometry;
    DWORD bandLayout;
    SHORT deviceTray;

    static PageFields Of(const render::DeviceRecord& r) {
        return {r.resolutionCode, r.geometry, r.bandLayout, r.deviceTray};
    }
    void Into(render::DeviceRecord& r) const {
        r.resolutionCode = resolutionCode;
        r.geometry = geometry;
        r.bandLayout = bandLayout;
        r.deviceTray = deviceTray;
    }
};

// A page spool made by the page spool itself, held apart from the record
// between jobs.
struct KeptSpool {
    char path[MAX_PATH] = {};
    HANDLE file = nullptr;
    void* index = nullptr;
    std::string written;  // the file as the page spool wrote it
    int host = -1;        // the same file, for the input's bytes

    void Into(render::DeviceRecord& r) const {
        std::memcpy(r.spoolPath, path, sizeof path);
        r.spoolFile = file;
        r.spoolIndex = index;
    }
    static KeptSpool From(render::DeviceRecord& r, std::string written) {
        KeptSpool k;
        std::memcpy(k.path, r.spoolPath, sizeof k.path);
        k.file = std::exchange(r.spoolFile, nullptr);
        k.index = std::exchange(r.spoolIndex, nullptr);
        r.spoolPath[0] = 0;
        k.written = std::move(written);
        return k;
    }
};

constexpr int kMostPages = 4;

struct Job {
    HANDLE printer = nullptr;
    PageFields built{};
    render::SettingsRecord settings{};
    render::DeviceRecord* record = nullptr;
    KeptSpool spools[kMostPages];  // of 1 to 4 pages
    // The output buffer each job's writer holds, made once as the writer's
    // job start makes it (zeroed, of the starting size): a replay sends its
    // blocks from the spool and never writes the buffer, so every input
    // finds it the same. Made per job it was a fresh mapping each time.
    std::unique_ptr<render::OutputBuffer> output;
};

bool SpoolPages(render::DeviceRecord& r, int pages);
std::filesystem::path SpoolFile(const render::DeviceRecord& r);

Job& TheJob() {
    static Job* job = [] {
        fuzz::TheRoot();
        static NullSpooler spooler;
        plat::test::SetSpoolerPeer(&spooler);
        auto* j = new Job;
        render::SetMetricFlag(true);
        PRINTER_INFO_2W info{};
        std::u16string name = u"Fuzz Printer", port = u"NUL:";
        info.pPrinterName = name.data();
        info.pPortName = port.data();
        j->printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        if (j->printer == nullptr) std::abort();
        render::SetDefaultDevmode(&j->settings, u"Fuzz Printer");
        // 300 dpi keeps the pages and their replay small.
        j->settings.dm.dmPrintQuality = j->settings.dm.dmYResolution = 300;
        GDIINFO gdi{};
        DEVINFO dev{};
        DHPDEV pdev = render::EnablePDEV(&j->settings.dm, 0, nullptr, sizeof gdi, &gdi, sizeof dev, &dev,
                                         j->settings.dm.dmDeviceName, j->printer);
        if (pdev == nullptr) std::abort();
        render::CompletePDEV(pdev, reinterpret_cast<HDEV>(0x5000));
        if (render::EnableSurface(pdev) == nullptr) std::abort();
        j->record = render::RecordOf(pdev);
        j->built = PageFields::Of(*j->record);
        render::DeviceRecord& r = *j->record;
        if (!render::BeginJob(&r)) std::abort();
        for (int pages = 1; pages <= kMostPages; ++pages) {
            j->built.Into(r);
            if (!SpoolPages(r, pages)) std::abort();
            const std::filesystem::path host = SpoolFile(r);
            KeptSpool& kept = j->spools[pages - 1];
            kept = KeptSpool::From(r, fuzz::GetFile(host));
            kept.host = ::open(host.c_str(), O_WRONLY | O_CLOEXEC);
            if (kept.host < 0) std::abort();
        }
        render::ReleaseJob(&r);
        j->output = render::OutputBuffer::Allocate(render::kOutputBufferStart);
        if (!j->output) std::abort();
        return j;
    }();
    return *job;
}

// Spools `pages` pages, each a few bands with a bar as wide as its number.
bool SpoolPages(render::DeviceRecord& r, int pages) {
    if (!render::OpenPageSpool(&r)) return false;
    const DWORD width = static_cast<DWORD>(r.geometry.printableWidth);
    const DWORD stride = (width + 31) / 32 * 4;
    for (int page = 1; page <= pages; ++page) {
        if (!render::BeginSpooledPage(&r)) return false;
        for (int band = 0; band < 3; ++band) {
            const DWORD lines = std::min<DWORD>(r.bandHeight, 64);
            std::vector<BYTE> rows(static_cast<size_t>(lines) * stride, 0);
            for (DWORD y = 8; y < 16 && y < lines; ++y)
                for (DWORD x = 0; x < static_cast<DWORD>(4 * page) && x < stride; ++x) rows[y * stride + x] = 0xFF;
            render::Band b{width, lines, stride, rows.data(), static_cast<DWORD>(rows.size())};
            if (render::SpoolBandData(&r, b) != TRUE) return false;
        }
        if (!render::EndSpooledPage(&r)) return false;
    }
    return true;
}

// The spool file in the root: the record names it as the program sees it
// ("C:\WINDOWS\TEMP\pl1A.tmp").
std::filesystem::path SpoolFile(const render::DeviceRecord& r) {
    const std::string name = r.spoolPath;
    const std::string leaf = name.substr(name.find_last_of('\\') + 1);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(fuzz::TheRoot() / "c" / "windows", ec)) {
        std::string folder = entry.path().filename().string();
        for (char& ch : folder) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (folder == "temp") return entry.path() / leaf;
    }
    return fuzz::TheRoot() / "c" / "windows" / "temp" / leaf;
}

// In place, so the spool's open handle reads the new bytes.
void WriteInPlace(int fd, const std::string& bytes) {
    if (::ftruncate(fd, 0) != 0) std::abort();
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::pwrite(fd, bytes.data() + at, bytes.size() - at, static_cast<off_t>(at));
        if (n <= 0) std::abort();
        at += static_cast<std::size_t>(n);
    }
}

struct Choices {
    int pages;
    bool collate;
    bool reverse;
    WORD copies;
    SHORT duplex;
};

Choices Read(fuzz::Input& in) {
    const std::uint8_t flags = in.U8();
    Choices c{};
    c.pages = 1 + flags % 4;
    c.collate = (flags & 4) != 0;
    c.reverse = (flags & 8) != 0;
    c.copies = static_cast<WORD>(in.U8() % 4);
    const SHORT duplexes[] = {0, 1, 2, 3, 5};
    c.duplex = duplexes[in.U8() % 5];
    return c;
}

// One job: the spool of the chosen pages, its file replaced by `file` (when
// given), the replay; returns the spool file as the page spool wrote it.
std::string RunJob(const Choices& c, const std::string* file) {
    Job& job = TheJob();
    render::DeviceRecord& r = *job.record;
    KeptSpool& spool = job.spools[c.pages - 1];
    r.flags &= ~render::kFlagAborted;
    job.built.Into(r);
    r.copies = c.copies;
    r.collate = c.collate ? 1 : 0;
    r.reverseOrder = c.reverse ? 1 : 0;
    r.settings.dm.dmDuplex = c.duplex;
    DOC_INFO_1W doc{};
    std::u16string docName = u"spool replay";
    doc.pDocName = docName.data();
    if (StartDocPrinterW(job.printer, 1, reinterpret_cast<LPBYTE>(&doc)) == 0) return spool.written;
    spool.Into(r);
    WriteInPlace(spool.host, file ? *file : spool.written);
    // What the writer's job start gives a job: its slot, the prologue and
    // page-header flags clear, the output buffer.
    r.job = std::make_unique<render::JobSlot>();
    r.flags &= ~(render::kFlagPrologue | render::kFlagPageHeader);
    r.output = std::move(job.output);
    render::ReplaySpooledPages(&r);
    if (!r.output || r.output->size() != render::kOutputBufferStart) std::abort();
    job.output = std::move(r.output);
    // The job's end does not use the buffer: without it, it still writes
    // the job end and frees the slot.
    if (!render::EndJob(&r)) render::ReleaseJob(&r);
    EndDocPrinter(job.printer);
    // Nothing in the job closes the spool; should it ever, the process
    // could not go on giving every input the same spool.
    if (r.spoolIndex != spool.index || r.spoolFile != spool.file) std::abort();
    r.spoolIndex = nullptr;
    r.spoolFile = nullptr;
    r.spoolPath[0] = 0;
    return spool.written;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TheJob();
    const char* folder = std::getenv("MFP_FUZZ_WRITE_SEEDS");
    if (!folder) return 0;
    const std::filesystem::path dir(folder);
    const struct {
        const char* name;
        std::uint8_t flags, copies, duplex;
    } seeds[] = {
        {"one_page", 0, 1, 0},
        {"three_pages_collated_reversed", 2 | 4 | 8, 2, 1},
        {"two_pages_long_edge_duplex", 1, 1, 2},
        {"four_pages_manual_duplex", 3, 1, 4},
    };
    for (const auto& s : seeds) {
        const std::uint8_t head[] = {s.flags, s.copies, s.duplex};
        fuzz::Input in(head, sizeof head);
        const std::string file = RunJob(Read(in), nullptr);
        fuzz::PutFile(dir / s.name, std::string(reinterpret_cast<const char*>(head), sizeof head) + file);
    }
    std::exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const Choices c = Read(in);
    const std::string file = in.Rest();
    RunJob(c, &file);
    return 0;
}
