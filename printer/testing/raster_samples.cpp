/*
 * Makes repeatable one-bit pages of four kinds, blank, noise, text and halftone, as test input.
 * Each starts from a cleared raster and fills it in. A seed fixes the random choices of a page, so
 * the order of the draws is part of the result: adding or moving one changes what comes after it.
 * TextPage also needs FreeType and an installed font, and throws without them.
 */
#include "testing/raster_samples.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>

namespace printer::testing {

namespace {

Raster Empty(std::uint32_t bytesPerLine, std::uint32_t lines) {
    Raster r;
    r.bytesPerLine = bytesPerLine;
    r.lines = lines;
    r.bits.assign(static_cast<std::size_t>(bytesPerLine) * lines, 0);
    return r;
}

// Words are drawn from this list by index, so editing it changes the text for a given seed.
// "stripe" stands twice and is picked twice as often.
const char* const kWords[] = {
    "the",        "printer", "driver", "renders", "each",    "page",   "into",       "bands",
    "of",         "raster",  "lines",  "and",     "codes",   "them",   "with",       "an",
    "arithmetic", "coder",   "stripe", "by",      "stripe",  "device", "paper",      "tray",
    "toner",      "sheet",   "copies", "collate", "duplex",  "margin", "resolution", "600",
    "dpi",        "A4",      "Letter", "quick",   "brown",   "fox",    "jumps",      "over",
    "lazy",       "dog",     "Lorem",  "ipsum",   "dolor",   "sit",    "amet,",      "consectetur",
    "adipiscing", "elit.",   "Sed",    "do",      "eiusmod", "tempor", "incididunt", "ut",
    "labore",     "(1998)",  "12.5%",  "x=42;",   "Q&A",     "WAVE",   "jiggly",     "Zephyr"};

}  // namespace

Raster BlankPage(std::uint32_t bytesPerLine, std::uint32_t lines, std::uint8_t fill) {
    Raster r = Empty(bytesPerLine, lines);
    std::fill(r.bits.begin(), r.bits.end(), fill);
    return r;
}

Raster NoisePage(std::uint32_t bytesPerLine, std::uint32_t lines, std::uint32_t seed, double black) {
    Raster r = Empty(bytesPerLine, lines);
    std::mt19937 rng(seed);
    // Half black needs no per-dot draw: the low 8 bits of one number fill eight dots. Other
    // densities draw once per dot, so 0.5 and 0.499 give unrelated pages for the same seed.
    if (black == 0.5) {
        for (auto& b : r.bits) b = static_cast<std::uint8_t>(rng());
        return r;
    }
    std::bernoulli_distribution dot(black);
    const std::uint32_t width = bytesPerLine * 8;
    for (std::uint32_t y = 0; y < lines; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            if (dot(rng)) r.Set(x, y);
    return r;
}

Raster TextPage(std::uint32_t bytesPerLine, std::uint32_t lines, std::uint32_t seed, double scale) {
    Raster r = Empty(bytesPerLine, lines);
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0) throw std::runtime_error("FreeType does not start");
    if (FT_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face) != 0) {
        // Nothing else releases the library once this throws.
        FT_Done_FreeType(library);
        throw std::runtime_error("DejaVuSans.ttf is missing (fonts-dejavu-core)");
    }
    // 10 point at 600 dpi: an em of 83 dots.
    const unsigned em = std::max(4u, static_cast<unsigned>(std::lround(83 * scale)));
    // A scale of 0.5 gives an em of 42 dots, and a tiny scale stops at 4.
    FT_Set_Pixel_Sizes(face, 0, em);
    const int width = static_cast<int>(bytesPerLine * 8);
    // With 600 bytes per line the width is 4800 dots and the margin 400; at scale 1 the em of 83
    // gives a line height of 103.
    const int margin = static_cast<int>(width / 12);
    const int lineHeight = static_cast<int>(em * 1.25);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kWords) - 1);
    std::uniform_int_distribution<int> paragraph(4, 12);

    int baseline = margin + static_cast<int>(em);
    int linesLeftInParagraph = paragraph(rng);
    while (baseline + lineHeight < static_cast<int>(lines) - margin) {
        int pen = margin;
        // The last line of a paragraph ends by half the page width, leaving white space as real
        // text does.
        const int lineEnd = linesLeftInParagraph == 1 ? width / 2 : width - margin;
        while (true) {
            std::string word = kWords[pick(rng)];
            word += ' ';
            // Measure first so that words are not cut at the margin.
            int advance = 0;
            // Advances come in 1/64 pixel, hence the shift by 6. A glyph that does not load adds
            // nothing here and does not move the pen below either.
            for (unsigned char ch : word) {
                if (FT_Load_Char(face, ch, FT_LOAD_DEFAULT) == 0)
                    advance += static_cast<int>(face->glyph->advance.x >> 6);
            }
            // A word that does not fit is dropped, not carried to the next line.
            if (pen + advance > lineEnd) break;
            for (unsigned char ch : word) {
                if (FT_Load_Char(face, ch, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) continue;
                const FT_GlyphSlot g = face->glyph;
                const FT_Bitmap& bm = g->bitmap;
                for (unsigned gy = 0; gy < bm.rows; ++gy) {
                    // bitmap_top counts upwards from the baseline while y grows downwards, hence
                    // the subtraction. Parts outside the page are skipped.
                    const int y = baseline - g->bitmap_top + static_cast<int>(gy);
                    if (y < 0 || y >= static_cast<int>(lines)) continue;
                    const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(gy) * bm.pitch;
                    for (unsigned gx = 0; gx < bm.width; ++gx) {
                        // One bit per dot, the leftmost in the high bit: gx 10 is bit 5 of byte 1.
                        if (!((src[gx / 8] >> (7 - gx % 8)) & 1)) continue;
                        const int x = pen + g->bitmap_left + static_cast<int>(gx);
                        if (x >= 0 && x < width) r.Set(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
                    }
                }
                pen += static_cast<int>(g->advance.x >> 6);
            }
        }
        baseline += lineHeight;
        if (--linesLeftInParagraph == 0) {
            baseline += lineHeight;
            linesLeftInParagraph = paragraph(rng);
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return r;
}

Raster HalftonePage(std::uint32_t bytesPerLine, std::uint32_t lines, std::uint32_t seed) {
    Raster r = Empty(bytesPerLine, lines);
    // 8 x 8 clustered-dot threshold matrix (a dot grows from the cell's centre).
    static const int kScreen[8][8] = {{24, 10, 12, 26, 35, 47, 49, 37}, {8, 0, 2, 14, 45, 59, 61, 51},
                                      {22, 6, 4, 16, 43, 57, 63, 53},   {30, 20, 18, 28, 33, 41, 55, 39},
                                      {34, 46, 48, 36, 25, 11, 13, 27}, {44, 58, 60, 50, 9, 1, 3, 15},
                                      {42, 56, 62, 52, 23, 7, 5, 17},   {32, 40, 54, 38, 31, 21, 19, 29}};
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    struct Blob {
        double cx, cy, radius, weight;
    };
    std::vector<Blob> blobs(12);
    const double w = bytesPerLine * 8.0, h = lines;
    // Values in braces are evaluated left to right, so the four draws keep their order for a seed.
    // The radius is 5 to 25 percent of the shorter side, and the weight lightens or darkens by up
    // to 0.5.
    for (auto& b : blobs) b = {u(rng) * w, u(rng) * h, (0.05 + 0.2 * u(rng)) * std::min(w, h), u(rng) - 0.5};
    // The tone is computed once per 4 x 4 dots; a cheap per-dot grain keeps
    // the screen from being perfectly regular.
    const std::size_t cellsX = (static_cast<std::size_t>(w) + 3) / 4;
    std::vector<double> tone(cellsX);
    std::uint32_t noise = seed * 2654435761u + 1;
    for (std::uint32_t y = 0; y < lines; ++y) {
        if (y % 4 == 0) {
            for (std::size_t cx = 0; cx < cellsX; ++cx) {
                const double x = cx * 4.0 + 2.0, yy = y + 2.0;
                // The base tone climbs from about 0.25 at the top to 0.75 at the bottom, with a
                // shallow ripple. The blobs added next may push it past either end, so it is
                // clamped before use.
                double v = 0.25 + 0.5 * (yy / h) + 0.1 * std::sin(x / 90.0) * std::cos(yy / 130.0);
                for (const auto& b : blobs) {
                    const double dx = (x - b.cx) / b.radius, dy = (yy - b.cy) / b.radius;
                    v += b.weight * std::exp(-(dx * dx + dy * dy));
                }
                tone[cx] = std::clamp(v, 0.0, 1.0);
            }
        }
        for (std::size_t x = 0; x < static_cast<std::size_t>(w); ++x) {
            noise = noise * 1664525u + 1013904223u;
            // The top byte of the generator gives a grain between -3 and 3 threshold steps.
            const double grain = ((noise >> 24) / 255.0 - 0.5) * 6.0;
            // Each threshold from 0 to 63 occurs once per 8 x 8 cell, so without grain a tone of
            // 0.25 scales to 16 and sets the 16 dots with thresholds 0 to 15. Where the tone is 0,
            // grain alone can still set thresholds 0 to 2.
            if (tone[x / 4] * 64.0 + grain > kScreen[y % 8][x % 8] + 0.5) r.Set(static_cast<std::uint32_t>(x), y);
        }
    }
    return r;
}

}  // namespace printer::testing
