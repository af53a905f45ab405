// The driver's constant device tables (paper, resolution, media, paper
// source) that give the settings record's fields their domains, and their lookups.
#pragma once

#include <array>

#include "win/types.h"

namespace render {

struct PaperRow {
    SHORT code;         // DMPAPER code
    LONG nameId;        // string id in the companion resource library
    LONG secondId;      // second string id (not used by the rendering library)
    LONG width;         // 0.01 mm
    LONG length;        // 0.01 mm
    SHORT deviceCode;   // paper code of the printer stream
    SHORT rotatedFeed;
    SHORT enabled;
};

struct ResolutionRow {
    SHORT code;
    SHORT xDpi;
    SHORT yDpi;
    SHORT enabled;
};

struct MediaRow {
    LONG code;  // DMMEDIA code
    LONG nameId;
    SHORT deviceCode;
    SHORT enabled;
};

struct SourceRow {
    SHORT code;  // DMBIN code
    LONG nameId;
    SHORT deviceCode;
    SHORT enabled;
};

extern const std::array<PaperRow, 11> kPaperTable;
extern const std::array<ResolutionRow, 4> kResolutionTable;
extern const std::array<MediaRow, 4> kMediaTable;
extern const std::array<SourceRow, 1> kSourceTable;

inline constexpr int kA4Row = 1;
inline constexpr SHORT kCustomDeviceCode = 255;
// String ids of the companion resource library besides the table names.
inline constexpr UINT kSettingsNameId = 1235;

// Index of the enabled paper row with that code, or -1.
int PaperRowOf(int code);
// Index of the enabled resolution row whose x resolution is dpi, or -1.
int ResolutionRowOf(int dpi);

// Lookups with the driver's fallbacks.
const PaperRow& PaperRowOrA4(int code);           // unknown code: the A4 row
SHORT DeviceTrayCode(int dmBin);                  // unknown: 0
int ResolutionCodeOf(int printQuality);           // none: code 3
const ResolutionRow& ResolutionRowOfCode(int code);  // unknown: the last row
const MediaRow& MediaRowOf(int dmMedia);          // unknown: row 0
SHORT RotatedFeedOf(int paperCode);               // 0 from 266 up and for unknown codes

}  // namespace render
