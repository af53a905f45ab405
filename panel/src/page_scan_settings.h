// The panel's own description of a page to scan (23 bytes, a field of the
// panel), the paper size table, the scan area of a page and the tone table
// sent to the device.
#pragma once

#include <array>
#include <cstddef>

#include "win/types.h"

namespace velto {

#pragma pack(push, 1)
struct PageScanSettings {
    WORD Left = 0;    // 1/100 inch, turned into 1/300 inch by the block loop
    WORD Top = 0;     // as Left
    WORD Width = 0;   // as Left
    WORD Height = 0;  // as Left
    WORD Gamma = 0;   // 100 for line art, 200 otherwise (set with the tone table)
    WORD Resolution = 0;  // dpi
    BYTE Mode = 0;        // 0 line art, 2 grey, 3 colour
    signed char Contrast = 0;
    signed char Brightness = 0;
    BYTE Zero15 = 0;
    BYTE Highlight = 0;
    BYTE Shadow = 0;
    BYTE Zero18 = 0;
    DWORD Unit = 0;  // 0 = positions in 1/100 inch
};
#pragma pack(pop)
static_assert(sizeof(PageScanSettings) == 23);
static_assert(offsetof(PageScanSettings, Mode) == 12);
static_assert(offsetof(PageScanSettings, Highlight) == 16);
static_assert(offsetof(PageScanSettings, Unit) == 19);

inline constexpr BYTE kModeLineArt = 0;
inline constexpr BYTE kModeGrey = 2;
inline constexpr BYTE kModeColour = 3;

// Paper sizes by index in 1/100 inch; false for an index outside the table.
bool PaperSize(int sizeIndex, WORD& width, WORD& height);

// The area of a page in 1/100 inch: the paper size clipped to the device's
// maximum (1/300 inch), centred across, with the copy margins when
// copyJob is set. An index outside the table keeps the width and height
// the record held.
void ComputeScanArea(PageScanSettings& settings, int sizeIndex, WORD maxWidth, WORD maxLength, bool copyJob);

// The 256-entry tone table from contrast, brightness, highlight and shadow,
// with the gamma of the mode (stored in settings.Gamma).
using ToneTable = std::array<BYTE, 256>;
ToneTable BuildToneTable(PageScanSettings& settings);

}  // namespace velto
