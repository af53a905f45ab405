// The simulated printer's port against the bytes a host writes to it through
// the platform's device endpoint, each size in turn, so that the time per byte
// (and per page) shows whether the port stays linear:
//   unended/<MiB>   a job that has not ended yet (a raw block of that size),
//                   held by the port while it looks for the job's end
//   transport/<MiB> the same bytes to a port that only takes them: the
//                   socket's own rate, for comparison
//   job/<pages>     a real job made by the printer stream writer (100 x 150 mm,
//                   300 dpi), checked and decoded to PBM files by the port
//
//   bench_mfpsim_printer [--small] [Google Benchmark flags]
//
// Each family ends with its fitted complexity (BigO) and the error of that fit
// (RMS); MB/s or pages/s stay level across the sizes when the port is linear.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_args.h"
#include "mfpsim/device.h"
#include "print_jobs.h"
#include "printer_state.h"
#include "win/files.h"
#include "win/handles.h"

namespace {

mfpsim::Device* g_device = nullptr;
std::filesystem::path g_root;

std::vector<std::uint8_t> RawBlock(std::size_t size) {
    std::vector<std::uint8_t> b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i % 251);
    return b;
}

// Writes the bytes to the endpoint on one handle, as a host's WriteFile does.
bool WriteToPort(const char* port, const std::vector<std::uint8_t>& bytes) {
    HANDLE h = CreateFileA(port, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    CloseHandle(h);
    return ok;
}

// Forgets what the port holds, the reports, the log and the decoded pages.
// The port's buffer keeps its room, so that every run after the first
// measures the port's own work and not the system's cost of fresh pages
// (which is large and erratic on a shared virtual machine).
void ResetPrinter() {
    g_device->WithState([](mfpsim::DeviceState& s) {
        auto& part = s.Part<mfpsim::print::PrinterPart>();
        for (auto& [port, bytes] : part.pending) bytes.clear();
        part.intakes.clear();
        part.jobs.clear();
    });
    g_device->ClearLog();
    std::error_code ec;
    std::filesystem::remove_all(g_root / "printed", ec);
}

void WriteBytes(benchmark::State& state, const char* port) {
    const auto bytes = RawBlock(static_cast<std::size_t>(state.range(0)) << 20);
    for (auto _ : state) {
        if (!WriteToPort(port, bytes)) {
            state.SkipWithError("the port did not take the bytes");
            break;
        }
        state.PauseTiming();
        ResetPrinter();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}

void BM_Unended(benchmark::State& state) { WriteBytes(state, "\\\\.\\usbprint0"); }
void BM_Transport(benchmark::State& state) { WriteBytes(state, "\\\\.\\lpt0"); }

void BM_Job(benchmark::State& state) {
    static std::map<int, std::vector<std::uint8_t>> jobs;
    const int pages = static_cast<int>(state.range(0));
    auto& job = jobs[pages];
    if (job.empty()) job = mfpsimtest::MakePrintJob(pages);
    if (job.empty()) {
        state.SkipWithError("the stream writer made no job");
        return;
    }
    for (auto _ : state) {
        if (!WriteToPort("\\\\.\\usbprint0", job)) {
            state.SkipWithError("the port did not take the job");
            break;
        }
        state.PauseTiming();
        bool whole = false;
        g_device->WithState([&](mfpsim::DeviceState& s) {
            const auto& done = s.Part<mfpsim::print::PrinterPart>().jobs;
            whole = done.size() == 1 && done[0].complete && done[0].pages.size() == static_cast<std::size_t>(pages);
        });
        ResetPrinter();
        state.ResumeTiming();
        if (!whole) {
            state.SkipWithError("the job was not decoded whole");
            break;
        }
    }
    state.SetComplexityN(pages);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(job.size()));
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::InitializeWithSmallFlag(argc, argv);

    // A fresh root of our own with the simulated device in this process.
    char folder[] = "/tmp/bench-mfpsim-printer-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        std::perror("bench_mfpsim_printer: mkdtemp");
        return 1;
    }
    const std::filesystem::path root = folder;
    ::setenv("PLATFORM_ROOT", folder, 1);
    mfpsim::Options options;
    options.usbscan.clear();
    options.hid.clear();
    options.lpt = {0};
    options.controlSocket = false;
    mfpsim::Device device(options);
    std::string error;
    if (!device.Start(root, &error)) {
        std::fprintf(stderr, "bench_mfpsim_printer: the simulated device does not start: %s\n", error.c_str());
        return 1;
    }
    // lpt0 only takes the bytes: the transport alone.
    device.Configure([](mfpsim::Handlers& h) {
        h.OnEndpointWrite(mfpsim::EndpointKind::Lpt, [](mfpsim::EndpointRequest&, std::span<const std::uint8_t> d) {
            return mfpsim::Reply::Accepted(static_cast<std::uint32_t>(d.size()));
        });
    });
    g_device = &device;
    g_root = root;

    const std::vector<std::int64_t> mib = small ? std::vector<std::int64_t>{1, 2} : std::vector<std::int64_t>{32, 64, 128};
    const std::vector<std::int64_t> pages =
        small ? std::vector<std::int64_t>{2, 4} : std::vector<std::int64_t>{75, 150, 300};
    for (auto [name, fn] : {std::pair{"unended", &BM_Unended}, std::pair{"transport", &BM_Transport}}) {
        auto* b = benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->UseRealTime();
        for (auto m : mib) b->Arg(m);
        b->Complexity(benchmark::oN);
    }
    auto* b = benchmark::RegisterBenchmark("job", &BM_Job)->Unit(benchmark::kMillisecond)->UseRealTime();
    for (auto p : pages) b->Arg(p);
    b->Complexity(benchmark::oN);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_device = nullptr;
    device.Stop();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
