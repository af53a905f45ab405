// Our JBIG encoder against libjbig's on the same A4 pages at 600 dpi, in the
// same run: blank, a rendered text page, a halftoned photograph and random
// noise. Both code one image in stripes of 0x80000 / bytes-per-line lines
// (the printer's block size), sequential, TPBON only, three-line template,
// output to memory, header excluded. Reports Mpixel/s and our speed over
// libjbig's for each page.
//
//   bench_jbig_encoder [--small] [Google Benchmark flags]
//
// --small uses a strip of the page, for a quick check that the program runs.
// Before measuring, the program checks that our stripes with the AT pixel in
// place equal libjbig's byte for byte and that the run shortcut changes no
// byte; it exits with 1 when they do not.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench_args.h"
#include "common/jbig_encoder.h"
#include "testing/jbig_oracle.h"

using printer::JbigEncoder;
using printer::kJbigAtFixed;
using namespace printer::testing;

namespace {

struct Page {
    std::string name;
    Raster raster;
    std::uint32_t linesPerStripe;
};

std::vector<Page>& Pages() {
    static std::vector<Page> pages;
    return pages;
}

void MakePages(bool small) {
    const std::uint32_t bpl = kA4BytesPerLine;
    const std::uint32_t lines = small ? 300 : kA4Lines;
    const std::uint32_t l0 = 0x80000 / bpl;
    Pages().push_back({"blank", BlankPage(bpl, lines), l0});
    Raster text = TextPage(bpl, kA4Lines, 7);
    if (small) {  // a strip from the middle of the page, where the text is
        text.bits.erase(text.bits.begin(), text.bits.begin() + std::size_t{3000} * bpl);
        text.bits.resize(std::size_t{lines} * bpl);
        text.lines = lines;
    }
    Pages().push_back({"text", std::move(text), l0});
    Pages().push_back({"halftone", HalftonePage(bpl, lines, 11), l0});
    Pages().push_back({"noise", NoisePage(bpl, lines, 13), l0});
}

// Codes the page in stripes into a buffer that is large enough; returns the
// bytes written.
std::size_t EncodeOurs(JbigEncoder& encoder, const Page& page, std::vector<std::uint8_t>& out, std::uint32_t tx) {
    const Raster& r = page.raster;
    std::size_t used = 0;
    std::uint32_t block = 0;
    for (std::uint32_t y = 0; y < r.lines; y += page.linesPerStripe, ++block) {
        const std::uint32_t n = std::min(page.linesPerStripe, r.lines - y);
        const std::int32_t result =
            encoder.Encode(r.Row(y), out.data() + used, n * r.bytesPerLine,
                           static_cast<std::uint32_t>(out.size() - used), r.bytesPerLine, block, 0, kJbigAtFixed, tx);
        if (result <= 0) return 0;
        used += static_cast<std::size_t>(result);
    }
    return used;
}

void BM_Ours(benchmark::State& state, std::size_t index, std::uint32_t tx) {
    const Page& page = Pages()[index];
    JbigEncoder encoder;
    std::vector<std::uint8_t> out(page.raster.bits.size() * 2 + 65536);
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = EncodeOurs(encoder, page, out, tx);
        benchmark::DoNotOptimize(out.data());
        if (bytes == 0) state.SkipWithError("encoder failed");
    }
    const double pixels = page.raster.bits.size() * 8.0;
    state.counters["pixels/s"] = benchmark::Counter(pixels, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_Libjbig(benchmark::State& state, std::size_t index) {
    const Page& page = Pages()[index];
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<std::uint8_t> out = EncodeWithLibjbig(page.raster, page.linesPerStripe);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    const double pixels = page.raster.bits.size() * 8.0;
    state.counters["pixels/s"] = benchmark::Counter(pixels, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes"] = static_cast<double>(bytes);
}

// Prints, after the usual table, our speed over libjbig's per page.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            perIteration_[run.benchmark_name()] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nMpixel/s, ours (AT offset 0 = libjbig's parameters, 8 = the printer's) against libjbig:\n");
        std::printf("  %-9s %10s %10s %10s %8s %8s\n", "page", "ours tx0", "ours tx8", "libjbig", "tx0/lib", "tx8/lib");
        for (const Page& page : Pages()) {
            const double pixels = page.raster.bits.size() * 8.0 / 1e6;
            const auto rate = [&](const std::string& name) {
                const auto it = perIteration_.find(name + "/" + page.name);
                return it == perIteration_.end() ? 0.0 : pixels / it->second;
            };
            const double tx0 = rate("ours_tx0"), tx8 = rate("ours_tx8"), lib = rate("libjbig");
            if (lib == 0.0) continue;
            std::printf("  %-9s %10.0f %10.0f %10.0f %7.2fx %7.2fx\n", page.name.c_str(), tx0, tx8, lib, tx0 / lib,
                        tx8 / lib);
        }
    }

private:
    std::map<std::string, double> perIteration_;
};

// Our stripes with the AT pixel in place must equal libjbig's, and the run
// shortcut must change no byte.
bool CheckSameBytes() {
    bool ok = true;
    for (const Page& page : Pages()) {
        const auto fast = EncodeInStripes(page.raster, page.linesPerStripe, 0, true);
        const auto plain = EncodeInStripes(page.raster, page.linesPerStripe, 0, false);
        const auto fast8 = EncodeInStripes(page.raster, page.linesPerStripe, 8, true);
        const auto plain8 = EncodeInStripes(page.raster, page.linesPerStripe, 8, false);
        const auto reference = EncodeWithLibjbig(page.raster, page.linesPerStripe);
        if (!fast || !plain || *fast != *plain || !fast8 || !plain8 || *fast8 != *plain8) {
            std::fprintf(stderr, "%s: the run shortcut changed the output\n", page.name.c_str());
            ok = false;
        }
        if (!fast || *fast != reference) {
            std::fprintf(stderr, "%s: our stripes differ from libjbig's\n", page.name.c_str());
            ok = false;
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::InitializeWithSmallFlag(argc, argv);
    MakePages(small);
    if (!CheckSameBytes()) return 1;
    for (std::size_t i = 0; i < Pages().size(); ++i) {
        const std::string& name = Pages()[i].name;
        benchmark::RegisterBenchmark(("ours_tx0/" + name).c_str(), BM_Ours, i, 0u)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ours_tx8/" + name).c_str(), BM_Ours, i, 8u)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("libjbig/" + name).c_str(), BM_Libjbig, i)->Unit(benchmark::kMillisecond);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
