// The watermark's geometry and font: shared by the driver's marks and the
// settings pages' watermark preview.
#pragma once

#include "win/gdi_dc.h"

namespace render {

// The watermark's geometry: escapement in tenths of a degree, text grey, and
// the reference point that centres the turned text box of extent cx x cy on
// a W x H page.
int WatermarkEscapement(WORD angle);
BYTE WatermarkGrey(WORD density);
POINT WatermarkOrigin(int escapement, LONG cx, LONG cy, LONG W, LONG H);
// The watermark font's description for the context (false when the context
// gives no page size), and the font itself.
bool WatermarkLogFont(HDC context, LPCWSTR face, LONG tenths, LONG width, DWORD style, LONG escapement, LOGFONTW* out);
HFONT CreateWatermarkFont(HDC context, LPCWSTR face, LONG tenths, LONG width, DWORD style, LONG escapement);

}  // namespace render
