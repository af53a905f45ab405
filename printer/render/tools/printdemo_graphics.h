// printdemo's graphics pages: grey (solid greys, the six hatches and pattern
// brushes from 0 to 100 % in strips down the page), paths (stars in both
// fill modes, wide lines with each join and cap, Béziers) and blends (alpha
// blends, gradients, transparent and parallelogram blits).
#pragma once

#include <string>

#include "win/gdi_dc.h"

namespace printdemo {

// Draws the page when it is one of these kinds; false otherwise.
bool DrawGraphicsPage(HDC dc, const std::string& kind, int width, int height, int dpi);
// On a page drawn by a memory DC: the pattern fills as the printer driver
// realises them at its resolution (the memory DC draws the engine's own).
void RealizedFillsOf(const std::string& kind, BYTE* rows, LONG stride, int width, int height, int dpi);

}  // namespace printdemo
