// The pages of bench_print_page drawn by cairo alone on an A1 surface and
// encoded by libjbig with the printer's parameters (bench_print_graphics.cpp).
#pragma once

#include <cstddef>

namespace bench {

// The text page (60 lines of 10-point DejaVu Sans, hinted, not antialiased)
// on the printable area of A4 at `dpi`; returns the encoded size in bytes.
std::size_t CairoTextPage(int dpi);

}  // namespace bench
