// The language monitor's write core against the port monitor alone: a
// stream of real compressed pages (jobs of the printer stream writer, one
// after the other) offered in 64 KB buffers as the spooler does, through
// the write core on the test clock to a port monitor that discards the data
// and answers a ready status; then the same buffers straight to that port
// monitor. Reports both rates and core/direct (the pass copies nothing and
// scans raster at one compare per 32 bytes, so the ratio should stay near 1).
// On the test clock the run is the same each time: one status read at the
// start gate and one at each page boundary. The second benchmark times the
// parts of one page boundary on their own: the status read and its judging
// with the exchange file's write, the post to the status monitor's window,
// the read of ContinueGo.
//
//   bench_langmon_write [--small] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_args.h"
#include "device_status.h"
#include "exchange_file.h"
#include "job_state.h"
#include "print_jobs.h"
#include "state_table.h"
#include "status_link.h"
#include "status_window.h"
#include "win/monitor.h"
#include "win/system.h"
#include "win/testing/system.h"
#include "win/window.h"
#include "write_core.h"

namespace {

constexpr std::size_t kBuffer = 64 * 1024;
std::vector<std::uint8_t> g_stream;
long g_boundaries = 0;            // page boundaries (0x32, 0x31) in the stream
std::atomic<long> g_posts{0};     // WM_LM2SM_STATUS the stand-in window took
std::atomic<long> g_statuses{0};  // status reads the write core made

BOOL WINAPI Discard(HANDLE, LPBYTE, DWORD count, LPDWORD written) {
    *written = count;
    return TRUE;
}
BOOL WINAPI Ready(HANDLE, DWORD, LPWSTR, LPWSTR, DWORD, LPWSTR out, DWORD size, LPDWORD returned) {
    static const std::uint8_t ready[4] = {0x7F, 0x74, 0x80, 0x00};
    ++g_statuses;
    if (out == nullptr || size < 4) {
        *returned = 0;
        return TRUE;
    }
    std::memcpy(out, ready, 4);
    *returned = 4;
    return TRUE;
}

langmon::PORT_RECORD MakePort() {
    langmon::PORT_RECORD port{};
    port.portMonitor.pfnWritePort = &Discard;
    port.portMonitor.pfnGetPrinterDataFromPort = &Ready;
    langmon::JobState& job = langmon::Job();
    job = langmon::JobState{};
    job.exchangeFile = "C:\\WINDOWS\\system32\\RT552CSM.dat";
    job.tempFile = "C:\\WINDOWS\\temp\\DV47K2temp.dat";
    job.statusMonitorCommand = "\"C:\\WINDOWS\\system32\\missing.exe\" VS5218";
    job.portKind = langmon::PortKind::Usb;
    job.startGate = true;
    job.lastPoll = GetTickCount();
    langmon::ResetStateTable(job.states);
    return port;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_WriteCoreAgainstDirect(benchmark::State& state) {
    const double mb = static_cast<double>(g_stream.size()) / 1e6;
    double core = 0, direct = 0;
    const long posts = g_posts, statuses = g_statuses;
    for (auto _ : state) {
        langmon::PORT_RECORD port = MakePort();
        auto t0 = std::chrono::steady_clock::now();
        for (std::size_t at = 0; at < g_stream.size();) {
            const std::size_t end = std::min(g_stream.size(), (at / kBuffer + 1) * kBuffer);
            DWORD written = 0;
            if (langmon::WriteCore(&port, g_stream.data() + at, static_cast<DWORD>(end - at), &written) == 0) {
                state.SkipWithError("the write core failed");
                return;
            }
            at += written;
            if (written == 0) plat::test::AdvanceTestClock(500);
        }
        auto t1 = std::chrono::steady_clock::now();
        for (std::size_t at = 0; at < g_stream.size(); at += kBuffer) {
            DWORD written = 0;
            Discard(nullptr, g_stream.data() + at, static_cast<DWORD>(std::min(kBuffer, g_stream.size() - at)),
                    &written);
            benchmark::DoNotOptimize(written);
        }
        benchmark::ClobberMemory();
        auto t2 = std::chrono::steady_clock::now();
        core += Seconds(t1 - t0);
        direct += Seconds(t2 - t1);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["core_MBps"] = mb * n / core;
    state.counters["direct_MBps"] = mb * n / direct;
    state.counters["ratio"] = direct / core;  // core rate over direct rate
    state.counters["status_reads"] = static_cast<double>(g_statuses - statuses) / n;
    state.counters["boundaries"] = static_cast<double>(g_boundaries);
    state.counters["posts"] = static_cast<double>(g_posts - posts) / n;
}

// The work of one page boundary, part by part, in microseconds each.
void BM_PageBoundaryParts(benchmark::State& state) {
    langmon::PORT_RECORD port = MakePort();
    langmon::Job().startGate = false;
    double judge = 0, post = 0, poll = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        langmon::StatusBuffer status;
        DWORD count = 0;
        langmon::ReadDeviceStatus(&port, status, &count);
        // The status's keys, written before its post (as at a boundary).
        DWORD s = 0;
        {
            const langmon::ExchangeBatch batch;
            s = langmon::JudgeStatus(&port, status.data(), count);
            langmon::FlushExchangeFile();
        }
        auto t1 = std::chrono::steady_clock::now();
        langmon::PostStatus(s, langmon::Job().currentValue);
        auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(langmon::ReadExchangeInt(statuslink::kButtonSection, "ContinueGo", 0));
        auto t3 = std::chrono::steady_clock::now();
        judge += Seconds(t1 - t0);
        post += Seconds(t2 - t1);
        poll += Seconds(t3 - t2);
    }
    const double n = static_cast<double>(state.iterations()) / 1e6;
    state.counters["status_and_file_us"] = judge / n;
    state.counters["post_us"] = post / n;
    state.counters["continue_read_us"] = poll / n;
}

long CountBoundaries(const std::vector<std::uint8_t>& job) {
    static const std::uint8_t pageStart[4] = {0x0B, 0x04, 0x32, 0xBF};
    static const std::uint8_t lastPage[5] = {0x0B, 0x05, 0x31, 0x80, 0x3F};
    long n = 0;
    for (std::size_t at = 0; at + 5 <= job.size(); ++at)
        n += std::memcmp(&job[at], pageStart, 4) == 0 || std::memcmp(&job[at], lastPage, 5) == 0;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::InitializeWithSmallFlag(argc, argv);
    char folder[] = "/tmp/bench-langmon-write-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        std::perror("bench_langmon_write: mkdtemp");
        return 1;
    }
    ::setenv("PLATFORM_ROOT", folder, 1);
    // The job's exchange file lives in the system folder, as in an installed
    // root; the status monitor's window is a stand-in in this process, so
    // the posts reach a window instead of starting the program.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(folder) / "c" / "windows" / "system32", ec);
    plat::WindowHost window(statuslink::kWindowClass, statuslink::kWindowTitle,
                            plat::WindowCallbacks{[](UINT message, WPARAM, LPARAM) {
                                                      if (message == statuslink::WM_LM2SM_STATUS) ++g_posts;
                                                  },
                                                  nullptr});
    if (!window.Valid()) {
        std::fprintf(stderr, "bench_langmon_write: the status monitor's stand-in window cannot be made\n");
        return 1;
    }
    const auto job = mfpsimtest::MakePrintJob(small ? 2 : 20);
    if (job.empty()) {
        std::fprintf(stderr, "bench_langmon_write: the stream writer made no job\n");
        return 1;
    }
    const std::size_t target = small ? (256u << 10) : 200'000'000u;
    while (g_stream.size() < target) {
        g_stream.insert(g_stream.end(), job.begin(), job.end());
        g_boundaries += CountBoundaries(job);
    }
    plat::test::UseTestClock(1000);
    benchmark::RegisterBenchmark("write_core_vs_direct", &BM_WriteCoreAgainstDirect)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("page_boundary_parts", &BM_PageBoundaryParts)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(folder, ec);
    return 0;
}
