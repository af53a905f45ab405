// A RAW job through WritePrinter and the spooler service to a file port, in
// MB/s, beside writing the same bytes straight to a file in the same run
// (the limit: the spooled job is written twice, to its spool file and to the
// port), with and without PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST. Each job run
// also reports drain_ms, the time from EndDocPrinter to the port's last byte.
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
#include <map>
#include <string>
#include <vector>

#include "win/error.h"
#include "win/root.h"
#include "win/spooler.h"

namespace {

constexpr size_t kChunk = 64 * 1024;
size_t g_size = 64u << 20;
std::vector<char> g_chunk(kChunk, '\x5A');
std::map<std::string, double> g_rates;  // MB/s of each benchmark's last run

void Record(benchmark::State& state, const std::string& name, double seconds) {
    const double mb = static_cast<double>(g_size) / 1e6;
    state.counters["MB/s"] = benchmark::Counter(mb, benchmark::Counter::kIsIterationInvariantRate);
    g_rates[name] = mb / seconds;
}

void BM_DirectFile(benchmark::State& state) {
    const auto path = plat::Root() / "c" / "direct.prn";
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        for (size_t at = 0; at < g_size; at += kChunk)
            if (::write(fd, g_chunk.data(), kChunk) != static_cast<ssize_t>(kChunk)) state.SkipWithError("write failed");
        ::close(fd);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
    }
    Record(state, "direct", seconds);
}

void BM_Spooler(benchmark::State& state, const char* queue, const char* file) {
    double seconds = 0, drain = 0;
    for (auto _ : state) {
        std::string name = queue;
        HANDLE printer = nullptr;
        if (!OpenPrinterA(name.data(), &printer, nullptr)) {
            state.SkipWithError("the queue does not open");
            return;
        }
        std::string doc = "bench";
        DOC_INFO_1A info{doc.data(), nullptr, nullptr};
        const auto start = std::chrono::steady_clock::now();
        StartDocPrinterA(printer, 1, reinterpret_cast<LPBYTE>(&info));
        for (size_t at = 0; at < g_size; at += kChunk) {
            DWORD written = 0;
            if (!WritePrinter(printer, g_chunk.data(), kChunk, &written) || written != kChunk) {
                state.SkipWithError("WritePrinter failed");
                break;
            }
        }
        EndDocPrinter(printer);
        const auto ended = std::chrono::steady_clock::now();
        ClosePrinter(printer);
        if (!plat::test::WaitForIdleSpooler(60000)) state.SkipWithError("the job did not reach the port");
        const auto done = std::chrono::steady_clock::now();
        seconds = std::chrono::duration<double>(done - start).count();
        drain = std::chrono::duration<double, std::milli>(done - ended).count();
        state.SetIterationTime(seconds);
        std::error_code ec;
        if (std::filesystem::file_size(plat::Root() / "c" / file, ec) != g_size) state.SkipWithError("port file short");
    }
    state.counters["drain_ms"] = drain;
    Record(state, queue, seconds);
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

    benchmark::RegisterBenchmark("direct_file", BM_DirectFile)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("spooler/streaming", BM_Spooler, "Streaming", "streaming.prn")
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("spooler/complete_first", BM_Spooler, "Complete First", "complete.prn")
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_rates.count("direct") != 0 && g_rates["direct"] > 0)
        for (const char* q : {"Streaming", "Complete First"})
            if (g_rates.count(q) != 0)
                std::printf("ratio %s / direct file: %.3f\n", q, g_rates[q] / g_rates["direct"]);
    plat::test::StopSpooler();
    std::filesystem::remove_all(root);
    return 0;
}
