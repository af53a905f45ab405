// The status monitor program's reading of the exchange file, of any bytes:
// the watched printer's name decoded from its hex form (both families), the
// job id, the QueryJob handshake, LMRun and TestMode, over a run of its
// window events (timer ticks, statuses the language monitor posts, the
// Continue and Delete buttons, the end of the job, the close box), each of
// which may read and rewrite the file. The spooler, the query job, the
// windows and the clock are the program's test fakes; the file is the real
// profile file the program reads.
//
// Input: a flags byte (job mode, test mode, family, the query job starts,
// the queue is usable), the queue's status and job count, an event count
// and the events (a kind byte, a status event four more bytes of lParam),
// then the exchange file.
//
// With MFP_FUZZ_WRITE_SEEDS=<folder> the target writes its seed corpus
// (exchange files made by the language monitor's writer) and exits.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "exchange_file.h"
#include "fake_services.h"
#include "fuzz_input.h"
#include "fuzz_root.h"
#include "parsed_profiles.h"
#include "printer_name.h"
#include "status_link.h"
#include "system_services.h"
#include "win/profile.h"

namespace {

constexpr const char16_t* kQueue = u"TESSARO ZR640";

const std::filesystem::path& TheFile() {
    static const std::filesystem::path file = fuzz::RootFile("c/windows/system32/RT552CSM.DAT");
    return file;
}

constexpr const char* kFileName = "C:\\WINDOWS\\system32\\RT552CSM.DAT";

std::string Seed(std::uint8_t flags, const std::vector<std::uint8_t>& events, const std::string& file) {
    std::string s;
    s += static_cast<char>(flags);
    s.append(4, '\0');  // queue status
    s += '\1';          // one job
    s += static_cast<char>(events.size());
    s.append(events.begin(), events.end());
    return s + file;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::filesystem::path& file = TheFile();
    const char* folder = std::getenv("MFP_FUZZ_WRITE_SEEDS");
    if (!folder) return 0;
    const std::filesystem::path dir(folder);
    auto make = [&](bool nt, int queryJob) {
        std::error_code ec;
        std::filesystem::remove(file, ec);
        statmon::ProfileExchangeFile f(kFileName);
        const std::u16string wide = kQueue;
        f.Write(statuslink::kPrinterSection, "PrinterName",
                nt ? langmon::PrinterNameHexNt(wide) : langmon::PrinterNameHex9x("TESSARO ZR640"));
        f.Write(statuslink::kJobSection, "JobID", "7");
        f.Write(statuslink::kJobSection, "QueryJob", std::to_string(queryJob));
        f.Write(statuslink::kJobSection, "LMRun", "0");
        f.Write(statuslink::kPrinterStatusSection, "CurrentPrinterStatus", "64");
        f.Write(statuslink::kPrinterStatusSection, "ValueCode", "129");
        f.Write(statuslink::kButtonSection, "ContinueGo", "0");
        return fuzz::GetFile(file);
    };
    // Events: 0 timer, 1 status (lParam follows), 2 Continue, 3 Delete,
    // 4 job closed, 5 close box.
    const std::vector<std::uint8_t> jobRun = {0, 1, 0x40, 0, 0x81, 0, 2, 0, 1, 0xFE, 0xFF, 0, 0, 3, 4};
    const std::vector<std::uint8_t> idleRun = {0, 0, 0, 5, 0};
    fuzz::PutFile(dir / "nt_job", Seed(1 | 4 | 8 | 16, jobRun, make(true, 0)));
    fuzz::PutFile(dir / "nt_idle_query", Seed(4 | 8 | 16, idleRun, make(true, statuslink::QueryJobHandshake)));
    fuzz::PutFile(dir / "9x_job_test_mode", Seed(1 | 2 | 16, jobRun, make(false, 0)));
    std::exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path& file = TheFile();
    const fuzz::ForgetParsedProfilesAtEnd forget;
    fuzz::Input in(data, size);
    const std::uint8_t flags = in.U8();
    const DWORD status = in.U32();
    const std::uint8_t jobs = in.U8();
    std::vector<std::pair<std::uint8_t, LPARAM>> events;
    for (std::uint8_t n = in.U8() % 24; n > 0; --n) {
        const std::uint8_t kind = in.U8() % 6;
        events.push_back({kind, kind == 1 ? static_cast<LPARAM>(in.U32()) : 0});
    }
    const std::string bytes = in.Rest();
    fuzz::PutFile(file, bytes);
    // Both decodings of whatever the file holds as the name.
    {
        const std::string hex = bytes.substr(0, statmon::kPrinterNameHexSize);
        if (statmon::DecodePrinterName(hex, true).size() > statmon::kPrinterNameLimit ||
            statmon::DecodePrinterName(hex, false).size() > statmon::kPrinterNameLimit)
            __builtin_trap();
    }

    statmon::ProfileExchangeFile exchange(kFileName);
    statmontest::FakeSpooler spooler;
    statmontest::FakeQuery query;
    statmontest::FakeWindows windows;
    statmontest::FakeClock clock;
    query.starts = (flags & 8) != 0;
    statmontest::FakeSpooler::Entry queue{kQueue, {u"USB001", 0x00000800u, status, 0}, {}, (flags & 16) != 0};
    for (DWORD id = 1; id <= jobs % 8; ++id) queue.jobs.push_back(id * 3);
    spooler.queues.push_back(queue);
    statmon::Options options;
    options.jobMode = (flags & 1) != 0;
    options.testMode = (flags & 2) != 0;
    options.ntFamily = (flags & 4) != 0;
    statmon::StatusMonitor monitor({exchange, spooler, query, windows, clock}, options);
    monitor.OnCreate();
    for (const auto& [kind, lParam] : events) {
        if (monitor.Ended()) break;
        switch (kind) {
        case 0: monitor.OnTimer(); break;
        case 1: monitor.OnStatus(lParam); break;
        case 2: monitor.OnContinue(); break;
        case 3: monitor.OnDelete(); break;
        case 4: monitor.OnJobClosed(); break;
        default: monitor.OnCloseWindow(); break;
        }
    }
    monitor.WatchedPrinter();
    if (!monitor.Ended()) monitor.OnDestroy();
    return 0;
}
