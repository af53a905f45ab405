// Prints a bitmap into a device context at a rectangle, in slices of rows
// through StretchDIBits, without starting or ending a page or document.
#pragma once

#include <functional>

#include "imaging/page_image.h"
#include "win/gdi_dc.h"
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::imaging {

// Called before each slice with the per cent of rows already drawn (0 first);
// 0 stops the print.
using PrintCallback = std::function<int(int percent)>;

inline constexpr int kPrintRowsPerSlice = 256;

// Draws the 1-, 8- or 24-bit bitmap stretched to width x height device
// pixels with its corner at (x, y). 1 when it was drawn whole; 0 when the
// callback answered 0 (what was drawn before stays); -1 for an empty
// bitmap, a size below 1, a depth it cannot draw or a failed draw.
int PrintBitmap(HDC dc, const PageImage& image, int x, int y, int width, int height,
                const PrintCallback& callback = {});

}  // namespace plat::imaging

PLAT_API_END
