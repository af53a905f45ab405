/*
 * Holds the driver's device tables and searches them row by row, the first match winning. Settings
 * codes go in, and rows, indexes or device codes come out, with a fallback in place of an error in
 * all lookups but PaperRowOf and ResolutionRowOf, which return -1. Row order matters, because some
 * fallbacks go by position. Returned references point into the constant tables and need no
 * release.
 */
#include "device_tables.h"

namespace render {

// A4 must stay at index 1, since kA4Row points there.
const std::array<PaperRow, 11> kPaperTable = {{
    {1, 1202, 1000, 21590, 27940, 0, 0, 1},   // Letter
    {9, 1203, 1001, 21000, 29700, 1, 0, 1},   // A4
    {5, 1204, 1002, 21590, 35560, 2, 0, 1},   // Legal
    {11, 1205, 1003, 14800, 21000, 6, 0, 1},  // A5
    {13, 1206, 1004, 18200, 25700, 3, 0, 1},  // B5 (JIS)
    {7, 1218, 1013, 18420, 26670, 10, 0, 1},  // Executive
    {43, 1211, 1008, 10000, 14800, 8, 0, 1},  // Japanese postcard
    {37, 1220, 1016, 9840, 19050, 11, 0, 1},  // Monarch envelope
    {27, 1221, 1017, 11000, 22000, 14, 0, 1}, // DL envelope
    {28, 1222, 1018, 16200, 22900, 15, 0, 1}, // C5 envelope
    {20, 1223, 1019, 10480, 24130, 16, 0, 1}, // #10 envelope
}};

// The 360 dpi row is disabled, so ResolutionRowOf(360) gives -1. The last row is the fallback of
// ResolutionRowOfCode.
const std::array<ResolutionRow, 4> kResolutionTable = {{
    {1, 300, 300, 1},
    {2, 360, 360, 0},
    {3, 600, 600, 1},
    {4, 1200, 1200, 1},
}};

// The first row is the fallback of MediaRowOf.
const std::array<MediaRow, 4> kMediaTable = {{
    {1, 1180, 0, 1},    // plain paper
    {257, 1181, 2, 1},  // thick coated paper
    {258, 1183, 3, 1},  // envelope
    {2, 1182, 1, 1},    // transparency
}};

const std::array<SourceRow, 1> kSourceTable = {{
    {14, 1131, 1, 1},  // multi-purpose tray
}};

int PaperRowOf(int code) {
    for (size_t i = 0; i < kPaperTable.size(); ++i)
        if (kPaperTable[i].enabled == 1 && kPaperTable[i].code == code) return static_cast<int>(i);
    return -1;
}

int ResolutionRowOf(int dpi) {
    for (size_t i = 0; i < kResolutionTable.size(); ++i)
        if (kResolutionTable[i].enabled == 1 && kResolutionTable[i].xDpi == dpi) return static_cast<int>(i);
    return -1;
}

const PaperRow& PaperRowOrA4(int code) {
    int row = PaperRowOf(code);
    return kPaperTable[row < 0 ? kA4Row : row];
}

SHORT DeviceTrayCode(int dmBin) {
    for (const auto& row : kSourceTable)
        if (row.enabled == 1 && row.code == dmBin) return row.deviceCode;
    return 0;
}

// Code 3 is the 600 dpi row, so 360 or a negative quality ends up at 600.
int ResolutionCodeOf(int printQuality) {
    int row = ResolutionRowOf(printQuality);
    return row < 0 ? 3 : kResolutionTable[row].code;
}

// Ignores the enabled flag, unlike the search by dpi: code 2 still returns the 360 row.
const ResolutionRow& ResolutionRowOfCode(int code) {
    for (const auto& row : kResolutionTable)
        if (row.code == code) return row;
    return kResolutionTable.back();
}

const MediaRow& MediaRowOf(int dmMedia) {
    for (const auto& row : kMediaTable)
        if (row.enabled == 1 && row.code == dmMedia) return row;
    return kMediaTable[0];
}

SHORT RotatedFeedOf(int paperCode) {
    // Tested before the search, so even a table row with such a code would give 0.
    if (paperCode >= 266) return 0;
    int row = PaperRowOf(paperCode);
    return row < 0 ? 0 : kPaperTable[row].rotatedFeed;
}

}  // namespace render
