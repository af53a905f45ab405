// A RAW job through WritePrinter and the spooler service to a file port, in
// MB/s, beside writing the same bytes straight to a file (the limit: the
// spooled job is written twice, to its spool file and to the port), with and
// without PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST. Each iteration writes the
// plain file and then spools the job, so the ratio (spooled rate over
// plain-file rate) compares runs under the same load; drain_ms is the mean
// time from EndDocPrinter to the port's last byte.
//
//   bench_spooler [--small] [Google Benchmark flags]
//
// The job is 64 MB; --small makes it 1 MB.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "win/error.h"
#include "win/root.h"
#include "win/spooler.h"
#include "win/testing/spooler.h"

namespace {

constexpr size_t kChunk = 64 * 1024;
size_t g_size = 64u << 20;
std::vector<char> g_chunk(kChunk, '\x5A');

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The limit: the same bytes in the same pieces straight to a file.
bool WriteDirect(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t at = 0; at < g_size && ok; at += kChunk)
        ok = ::write(fd, g_chunk.data(), kChunk) == static_cast<ssize_t>(kChunk);
    return ::close(fd) == 0 && ok;
}

struct JobTimes {
    double total = 0;  // StartDocPrinter to the port's last byte
    double drain = 0;  // EndDocPrinter to the port's last byte
};

// One job of g_size bytes through the queue; false with a reason.
bool SpoolJob(const char* queue, const char* file, JobTimes& times, const char** why) {
    std::string name = queue;
    HANDLE printer = nullptr;
    if (!OpenPrinterA(name.data(), &printer, nullptr)) {
        *why = "the queue does not open";
        return false;
    }
    std::string doc = "bench";
    DOC_INFO_1A info{doc.data(), nullptr, nullptr};
    const auto start = Clock::now();
    StartDocPrinterA(printer, 1, reinterpret_cast<LPBYTE>(&info));
    for (size_t at = 0; at < g_size; at += kChunk) {
        DWORD written = 0;
        if (!WritePrinter(printer, g_chunk.data(), kChunk, &written) || written != kChunk) {
            *why = "WritePrinter failed";
            ClosePrinter(printer);
            return false;
        }
    }
    EndDocPrinter(printer);
    const auto ended = Clock::now();
    ClosePrinter(printer);
    if (!plat::test::WaitForIdleSpooler(60000)) {
        *why = "the job did not reach the port";
        return false;
    }
    const auto done = Clock::now();
    times.total = Seconds(done - start);
    times.drain = Seconds(done - ended);
    std::error_code ec;
    if (std::filesystem::file_size(plat::Root() / "c" / file, ec) != g_size) {
        *why = "port file short";
        return false;
    }
    return true;
}

// Each iteration writes the plain file and then spools the job, so both
// sides of the ratio see the same machine load.
void BM_SpoolerAgainstFile(benchmark::State& state, const char* queue, const char* file) {
    const auto direct = plat::Root() / "c" / "direct.prn";
    double spooled = 0, plain = 0, drain = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!WriteDirect(direct)) {
            state.SkipWithError("the plain file write failed");
            return;
        }
        plain += Seconds(Clock::now() - t0);
        JobTimes times;
        const char* why = nullptr;
        if (!SpoolJob(queue, file, times, &why)) {
            state.SkipWithError(why);
            return;
        }
        spooled += times.total;
        drain += times.drain;
        state.SetIterationTime(times.total);
    }
    const double n = static_cast<double>(state.iterations());
    const double mb = static_cast<double>(g_size) / 1e6;
    state.counters["spooled_MBps"] = mb * n / spooled;
    state.counters["file_MBps"] = mb * n / plain;
    state.counters["ratio"] = plain / spooled;  // spooled rate over plain-file rate
    state.counters["drain_ms"] = 1000 * drain / n;
}

HANDLE AddQueue(const char* name, const char* port, DWORD attributes) {
    PRINTER_INFO_2A info{};
    std::string n = name, p = port;
    info.pPrinterName = n.data();
    info.pPortName = p.data();
    info.Attributes = attributes;
    return AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--small") == 0) g_size = 1u << 20;
        else args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());

    // A fresh root of our own; the first spooler call starts its service.
    std::string tmpl = (std::filesystem::temp_directory_path() / "bench-spooler-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) return 1;
    const std::filesystem::path root = tmpl;
    setenv("PLATFORM_ROOT", root.c_str(), 1);
    HANDLE a = AddQueue("Streaming", "c:\\streaming.prn", 0);
    HANDLE b = AddQueue("Complete First", "c:\\complete.prn", PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST);
    if (a == nullptr || b == nullptr) {
        std::fprintf(stderr, "bench_spooler: the queues cannot be made (error %u)\n", GetLastError());
        return 1;
    }
    ClosePrinter(a);
    ClosePrinter(b);

    benchmark::RegisterBenchmark("spooler/streaming", BM_SpoolerAgainstFile, "Streaming", "streaming.prn")
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("spooler/complete_first", BM_SpoolerAgainstFile, "Complete First", "complete.prn")
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    plat::test::StopSpooler();
    std::filesystem::remove_all(root);
    return 0;
}
