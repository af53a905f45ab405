// Graphics pages next to their peers, in the bench_print_page program: the
// grey and paths pages drawn by cairo alone on an A1 surface (fills with
// cairo patterns of the same realised bits) and encoded by libjbig, in pages
// per minute (the pages through the printer DC and the driver are
// BM_GreyA4 and BM_PathsA4 beside the other pages); and the driver's pattern
// raster operation against the engine's blit of the same realised pattern
// over an A4 600-dpi page, in Mpixel/s. And the text page drawn the same
// way, for the text page's peer in bench_print_page.cpp.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "bench_print_peers.h"
#include "brush_pattern.h"
#include "hooks_brush.h"
#include "testing/jbig_oracle.h"

namespace {

// The printable area of an A4 page at 600 dpi.
constexpr int kWidth = 4672, kHeight = 6752, kDpi = 600;

// Threshold pattern of 64 dots, row by row with the leftmost dot in the top bit. 37 is odd, so i *
// 37 mod 64 takes each value from 0 to 63 once, and exactly 64 - k bits come out set for k from 0
// to 64. Level(0) is all ones and Level(64) all zeros. For k = 24 the first row's values are 0,
// 37, 10, 47, 20, 57, 30, 3, which gives 0x56.
std::array<BYTE, 8> Level(int k) {
    std::array<BYTE, 8> rows{};
    for (int i = 0; i < 64; ++i)
        if ((i * 37) % 64 >= k) rows[static_cast<size_t>(i / 8)] |= static_cast<BYTE>(0x80 >> (i % 8));
    return rows;
}

// Table that mirrors the bits of a byte: bit b moves to bit 7 - b, so 0x01 becomes 0x80 and 0x16
// becomes 0x68. Cairo's A1 format keeps the leftmost pixel in the lowest bit on a little-endian
// machine, while the realised patterns and the raster for libjbig keep it in the highest. The same
// table therefore serves both directions.
constexpr std::array<BYTE, 256> MakeReverse() {
    std::array<BYTE, 256> t{};
    for (int i = 0; i < 256; ++i) {
        int r = 0;
        for (int b = 0; b < 8; ++b)
            if (i & (1 << b)) r |= 0x80 >> b;
        t[static_cast<size_t>(i)] = static_cast<BYTE>(r);
    }
    return t;
}
constexpr std::array<BYTE, 256> kReverse = MakeReverse();

// A realised pattern as a repeating A1 source, alpha 1 where black.
cairo_pattern_t* PatternOf(const render::RealizedPattern& p) {
    // The caller owns the returned pattern and releases it with cairo_pattern_destroy.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A1, static_cast<int>(p.width), static_cast<int>(p.height));
    cairo_surface_flush(s);
    BYTE* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // The realised rows are packed at width / 8 bytes, so the width must be a multiple of 8, while
    // cairo pads its rows to its own stride. The inversion turns clear bits into alpha 1. It
    // yields a negative int after promotion, and the cast to BYTE brings it back into the table's
    // range.
    for (DWORD y = 0; y < p.height; ++y)
        for (DWORD i = 0; i < p.width / 8; ++i) data[y * static_cast<DWORD>(stride) + i] = kReverse[static_cast<BYTE>(~p.bits[y * (p.width / 8) + i])];
    // Cairo must be told that the pixels were written behind its back, or it may go on using what
    // it had cached.
    cairo_surface_mark_dirty(s);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(s);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    // The pattern holds its own reference to the surface, so this only drops ours.
    cairo_surface_destroy(s);
    return pattern;
}

// Fills one vertical strip per pattern, with an eighth of each strip's pitch left as a gap. With
// the 27 patterns of PeerPages the pitch is (4672 - 600) / 27 = 150 dots, of which 132 are filled.
// The list must not be empty, as its size is the divisor. The patterns repeat from the page's
// origin and not from each strip's corner.
void GreyOnCairo(cairo_t* cr, const std::vector<cairo_pattern_t*>& patterns) {
    const int strips = static_cast<int>(patterns.size()), w = (kWidth - kDpi) / strips;
    // SOURCE writes the pattern's clear dots as well as its black ones inside the rectangle.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    for (int i = 0; i < strips; ++i) {
        cairo_set_source(cr, patterns[static_cast<size_t>(i)]);
        cairo_rectangle(cr, kDpi / 2 + i * w, kDpi, w - w / 8, kHeight - kDpi - kDpi / 2);
        cairo_fill(cr);
    }
}

void PathsOnCairo(cairo_t* cr) {
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    for (int mode = 0; mode < 2; ++mode) {
        // Star centres lie at a quarter and three quarters of the width, 1168 and 3504 dots.
        const double cx = mode == 0 ? kWidth / 4.0 : 3 * kWidth / 4.0, cy = 2 * kDpi, radius = kDpi;
        for (int k = 0; k < 5; ++k) {
            // Steps of 4 * pi / 5 (144 degrees) join every second corner of a pentagon, so the
            // outline crosses itself. Even-odd then leaves the middle of the left star empty, and
            // winding fills that of the right one.
            const double a = -M_PI / 2 + k * 4 * M_PI / 5;
            k == 0 ? cairo_move_to(cr, cx + radius * std::cos(a), cy + radius * std::sin(a))
                   : cairo_line_to(cr, cx + radius * std::cos(a), cy + radius * std::sin(a));
        }
        cairo_close_path(cr);
        cairo_set_fill_rule(cr, mode == 0 ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
    }
    cairo_set_line_width(cr, kDpi / 12.0);
    // Rows go through cairo's joins (miter, round, bevel) and columns through its caps (butt,
    // round, square). The casts rely on both enums counting from 0 in that order.
    for (int j = 0; j < 3; ++j)
        for (int c = 0; c < 3; ++c) {
            cairo_set_line_join(cr, static_cast<cairo_line_join_t>(j));
            cairo_set_line_cap(cr, static_cast<cairo_line_cap_t>(c));
            const double x = kDpi + c * (kWidth - 2 * kDpi) / 3.0, y = 4 * kDpi + j * 1.5 * kDpi;
            cairo_move_to(cr, x, y + kDpi);
            cairo_line_to(cr, x + kDpi / 2.0, y);
            cairo_line_to(cr, x + kDpi, y + kDpi);
            cairo_stroke(cr);
        }
    for (int k = 0; k < 2; ++k) {
        const double y = 9 * kDpi + k * 1.5 * kDpi;
        cairo_move_to(cr, kDpi, y);
        cairo_curve_to(cr, 2 * kDpi, y - kDpi, 3 * kDpi, y + kDpi, 4 * kDpi, y);
        // The first control point continues the line from the previous curve's last one through
        // the shared end point, so the wave has no corner there.
        cairo_curve_to(cr, 5 * kDpi, y - kDpi, 6 * kDpi, y + kDpi, 7 * kDpi, y);
        // A one-dot line first, then one of 30 dots.
        cairo_set_line_width(cr, k == 0 ? 1 : kDpi / 20.0);
        cairo_stroke(cr);
    }
    cairo_save(cr);
    cairo_translate(cr, 2.5 * kDpi, 13 * kDpi);
    cairo_scale(cr, 1.5 * kDpi, kDpi);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_fill(cr);
}

// One page a round: drawn on a fresh A1 surface, turned into rows most
// significant bit first and encoded by libjbig.
void PeerPages(benchmark::State& state, bool grey) {
    // Patterns are realised once, before the timed loop, so a round measures drawing, bit reversal
    // and encoding but not the realisation.
    std::vector<cairo_pattern_t*> patterns;
    if (grey) {
        // Eleven levels from 0 to 64; the integer division gives 0, 6, 12, 19, 25 and so on.
        for (int k = 0; k <= 10; ++k) patterns.push_back(PatternOf(render::RealizePattern(Level(k * 64 / 10), 6, kDpi, std::nullopt)));
        for (ULONG h = 0; h < 6; ++h) patterns.push_back(PatternOf(render::RealizePattern({}, h, kDpi, std::nullopt)));
        for (int k = 0; k < 9; ++k) patterns.push_back(PatternOf(render::RealizePattern(Level(k * 8), 6, kDpi, std::nullopt)));
        patterns.push_back(PatternOf(render::RealizePattern({0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD}, 6, kDpi,
                                                            std::array<ULONG, 2>{0xFF0000, 0xFFFFFF})));
    }
    // One raster serves all the rounds; each round overwrites every byte of it.
    printer::testing::Raster raster;
    raster.bytesPerLine = kWidth / 8;
    raster.lines = kHeight;
    raster.bits.resize(static_cast<size_t>(raster.bytesPerLine) * kHeight);
    size_t bytes = 0;
    for (auto _ : state) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A1, kWidth, kHeight);
        cairo_t* cr = cairo_create(s);
        // Without antialiasing each dot is decided as wholly on or off.
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        if (grey)
            GreyOnCairo(cr, patterns);
        else
            PathsOnCairo(cr);
        // Pending drawing has to reach the pixels before they are read directly.
        cairo_surface_flush(s);
        const BYTE* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < kHeight; ++y)
            for (uint32_t i = 0; i < raster.bytesPerLine; ++i) raster.Row(static_cast<uint32_t>(y))[i] = kReverse[data[y * stride + static_cast<int>(i)]];
        bytes += printer::testing::EncodeWithLibjbig(raster, 128).size();
        cairo_destroy(cr);
        cairo_surface_destroy(s);
    }
    for (cairo_pattern_t* p : patterns) cairo_pattern_destroy(p);
    // kIsRate divides by the elapsed time, so 20 rounds in 2 seconds give 20 * 60 / 2 = 600 pages
    // per minute.
    state.counters["ppm"] = benchmark::Counter(static_cast<double>(state.iterations()) * 60.0, benchmark::Counter::kIsRate);
    state.counters["bytes/page"] = state.iterations() > 0 ? static_cast<double>(bytes) / static_cast<double>(state.iterations()) : 0;
}

}  // namespace

namespace bench {

// Draws and encodes one whole text page and returns the size of its encoded data. The surface, the
// font set-up and the raster are made anew on each call, so a caller that times the call counts
// them too.
std::size_t CairoTextPage(int dpi) {
    // The 600-dpi page is scaled to the wanted resolution and the width cut to a multiple of 32,
    // which keeps the rows whole bytes. 300 dpi gives 2336 x 3376 dots.
    const int width = kWidth * dpi / kDpi / 32 * 32, height = kHeight * dpi / kDpi;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A1, width, height);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_set_font_options(cr, options);
    // The context took a copy of the options, so they can go at once.
    cairo_font_options_destroy(options);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    // The printer DC's 10-point font: an em of (10 * dpi + 36) / 72 dots.
    cairo_set_font_size(cr, (10 * dpi + 36) / 72);
    cairo_font_extents_t extents;
    cairo_font_extents(cr, &extents);
    // Whole-dot ascent and descent put every baseline on a dot row, so the lines are spaced
    // evenly.
    const double line = std::round(extents.ascent) + std::round(extents.descent);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    for (int i = 0; i < 60; ++i) {
        const std::string text = "Line " + std::to_string(i + 1) + ": The quick brown fox jumps over the lazy dog, 0123456789.";
        // Cairo places text by its baseline, hence the ascent added to the top of each line.
        cairo_move_to(cr, 0, i * line + std::round(extents.ascent));
        cairo_show_text(cr, text.c_str());
    }
    cairo_surface_flush(s);
    printer::testing::Raster raster;
    raster.bytesPerLine = static_cast<uint32_t>(width / 8);
    raster.lines = static_cast<uint32_t>(height);
    raster.bits.resize(static_cast<size_t>(raster.bytesPerLine) * raster.lines);
    const BYTE* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < height; ++y)
        for (uint32_t i = 0; i < raster.bytesPerLine; ++i) raster.Row(static_cast<uint32_t>(y))[i] = kReverse[data[y * stride + static_cast<int>(i)]];
    const std::size_t bytes = printer::testing::EncodeWithLibjbig(raster, 128).size();
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return bytes;
}

}  // namespace bench

namespace {

void BM_GreyA4CairoPeer(benchmark::State& s) { PeerPages(s, true); }
void BM_PathsA4CairoPeer(benchmark::State& s) { PeerPages(s, false); }
BENCHMARK(BM_GreyA4CairoPeer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PathsA4CairoPeer)->Unit(benchmark::kMillisecond)->UseRealTime();

// A whole A4 600-dpi page under one pattern operation: the driver's word
// kernel, or the engine's blit of the same realised pattern as a brush.
struct Page {
    // The surface is laid over the vector's own memory, so the vector must neither be resized nor
    // go before the surface does. The destructor's body runs before the members are destroyed,
    // which keeps that order.
    Page() : bits(static_cast<size_t>(kWidth / 8) * kHeight, 0x5A) {
        handle = reinterpret_cast<HSURF>(EngCreateBitmap({kWidth, kHeight}, kWidth / 8, BMF_1BPP, BMF_TOPDOWN, bits.data()));
        so = EngLockSurface(handle);
    }
    ~Page() {
        // The lock is given up before the surface it belongs to is deleted.
        EngUnlockSurface(so);
        EngDeleteSurface(handle);
    }
    std::vector<BYTE> bits;
    HSURF handle;
    SURFOBJ* so;
};

// Both paths get the same realised rows, page, area and origin, so only the code that does the
// blit differs. Brush and page are made outside the timed loop.
void PatternBlt(benchmark::State& state, bool driver, ROP4 rop) {
    Page page;
    const render::RealizedPattern p = render::RealizePattern(Level(24), 6, kDpi, std::nullopt);
    render::RealizedBrush rb;
    rb.width = p.width;
    rb.height = p.height;
    // The copy has no bound of its own: the record's pattern array must have room for all the
    // realised bytes.
    std::copy(p.bits.begin(), p.bits.end(), rb.pattern);
    BRUSHOBJ* brush = plat::CreatePatternBrushObject({static_cast<LONG>(p.width), static_cast<LONG>(p.height), rb.pattern}, 6,
                                                     nullptr, nullptr, nullptr, nullptr);
    render::DeviceRecord record;
    // Neither side edge falls on a byte boundary (3 and 4667), so each row has partial bytes at
    // both ends. The area is 4664 x 6751 dots, about 31.5 Mpixel a round.
    RECTL area{3, 1, kWidth - 5, kHeight};
    POINTL origin{0, 0};
    // The page is not reset between rounds. Under XOR every second round restores the earlier
    // contents, and the amount of work stays the same.
    for (auto _ : state) {
        if (driver)
            render::PatternRopBlt(record, page.so, nullptr, area, rb, &origin, rop);
        else
            EngBitBlt(page.so, nullptr, nullptr, nullptr, nullptr, &area, nullptr, nullptr, brush, &origin, rop);
        benchmark::DoNotOptimize(page.bits.data());
    }
    plat::DeleteBrushObject(brush);
    state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * (area.right - area.left) *
                                                        (area.bottom - area.top) / 1e6,
                                                    benchmark::Counter::kIsRate);
}

// In a raster operation code the pattern stands for 0xF0 and the destination for 0xAA, so 0xF0
// copies the pattern. The two bytes of a ROP4 are for the mask's set and clear dots; they are
// equal here, as no mask is passed.
void BM_PatternRopBltCopy(benchmark::State& s) { PatternBlt(s, true, 0xF0F0); }
void BM_EngBitBltPatternCopy(benchmark::State& s) { PatternBlt(s, false, 0xF0F0); }
// 0xF0 ^ 0xAA = 0x5A, pattern XOR destination, so this operation has to read the page as well as
// write it.
void BM_PatternRopBltXor(benchmark::State& s) { PatternBlt(s, true, 0x5A5A); }
void BM_EngBitBltPatternXor(benchmark::State& s) { PatternBlt(s, false, 0x5A5A); }
BENCHMARK(BM_PatternRopBltCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngBitBltPatternCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PatternRopBltXor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngBitBltPatternXor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
