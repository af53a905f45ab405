// Sample 1-bit pages for the encoder's tests and benchmarks: rows most
// significant bit first, 1 = black dot, lines of bytesPerLine bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace printer::testing {

struct Raster {
    std::uint32_t bytesPerLine = 0;
    std::uint32_t lines = 0;
    std::vector<std::uint8_t> bits;  // bytesPerLine * lines

    std::uint8_t* Row(std::uint32_t y) { return bits.data() + static_cast<std::size_t>(y) * bytesPerLine; }
    const std::uint8_t* Row(std::uint32_t y) const { return bits.data() + static_cast<std::size_t>(y) * bytesPerLine; }
    void Set(std::uint32_t x, std::uint32_t y) { Row(y)[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8)); }
    bool Get(std::uint32_t x, std::uint32_t y) const { return (Row(y)[x / 8] >> (7 - x % 8)) & 1; }
};

Raster BlankPage(std::uint32_t bytesPerLine, std::uint32_t lines, std::uint8_t fill = 0x00);
// Independent random pixels, black with the given probability.
Raster NoisePage(std::uint32_t bytesPerLine, std::uint32_t lines, std::uint32_t seed, double black = 0.5);
// Lines of running text in DejaVu Sans at about 10 point at 600 dpi (scaled
// with `scale`), with margins, paragraphs and a few short lines.
Raster TextPage(std::uint32_t bytesPerLine, std::uint32_t lines, std::uint32_t seed, double scale = 1.0);
// A synthetic photograph (smooth shapes, gradients and fine texture)
// halftoned with a clustered-dot screen.
Raster HalftonePage(std::uint32_t bytesPerLine, std::uint32_t lines, std::uint32_t seed);

// A4 at 600 dpi: 4960 x 7016 dots.
inline constexpr std::uint32_t kA4BytesPerLine = 620;
inline constexpr std::uint32_t kA4Lines = 7016;

}  // namespace printer::testing
