// The host image operations of feeder and line-art scans on whole lines:
// replication, horizontal and vertical area scaling and the 1-bit
// threshold, in Mpixel/s of output.
//
//   bench_scan_scalers [--small] [Google Benchmark flags]
//
// Lines of an A4 page: 200 dpi grey and colour replicated to 400 dpi and
// scaled to 300 dpi, and a 300 dpi line-art line; --small uses short lines.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_args.h"
#include "image_scalers.h"

namespace {


DWORD g_scale = 1;  // 1 for A4 lines, more for --small

std::vector<BYTE> Ramp(std::size_t n) {
    std::vector<BYTE> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<BYTE>((i * 37) ^ (i >> 3));
    return v;
}

void BM_Replicate(benchmark::State& state, DWORD spp) {
    const DWORD in = 1653 / g_scale, out = 2 * in;
    auto line = Ramp(std::size_t{in} * spp);
    std::vector<BYTE> result(std::size_t{out} * spp);
    for (auto _ : state) {
        rt552c::ReplicatePixels(result.data(), line.data(), in, out, 2, spp, spp == 1);
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["Mpixel/s"] = benchmark::Counter(out / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Horizontal(benchmark::State& state, DWORD spp) {
    const DWORD in = 3306 / g_scale, out = 2480 / g_scale;
    auto line = Ramp(std::size_t{in} * spp);
    std::vector<BYTE> result(std::size_t{out} * spp);
    for (auto _ : state) {
        rt552c::ScaleLineHorizontal(result.data(), line.data(), spp, out, in);
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["Mpixel/s"] = benchmark::Counter(out / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Vertical(benchmark::State& state, DWORD spp) {
    const DWORD pixels = 2480 / g_scale, inLines = 4678 / g_scale, outLines = 3508 / g_scale;
    auto line = Ramp(std::size_t{pixels} * spp);
    std::vector<BYTE> result(line.size());
    rt552c::LineScaler scaler;
    for (auto _ : state) {
        scaler.Init(inLines, outLines, pixels * spp);
        for (DWORD i = 0; i < inLines; ++i) scaler.Feed(result.data(), line.data());
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(pixels) * outLines / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Threshold(benchmark::State& state) {
    const DWORD pixels = 2480 / g_scale / 8 * 8;
    auto line = Ramp(pixels);
    std::vector<BYTE> result(pixels / 8);
    for (auto _ : state) {
        rt552c::ThresholdLine(result.data(), line.data(), 127, pixels);
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["Mpixel/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

int main(int argc, char** argv) {
    if (bench::InitializeWithSmallFlag(argc, argv)) g_scale = 8;
    benchmark::RegisterBenchmark("replicate/grey", BM_Replicate, 1);
    benchmark::RegisterBenchmark("replicate/colour", BM_Replicate, 3);
    benchmark::RegisterBenchmark("horizontal/grey", BM_Horizontal, 1);
    benchmark::RegisterBenchmark("horizontal/colour", BM_Horizontal, 3);
    benchmark::RegisterBenchmark("vertical/grey", BM_Vertical, 1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("vertical/colour", BM_Vertical, 3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("threshold/lineart", BM_Threshold);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
