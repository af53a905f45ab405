// The scan settings a SetScanParameter leaves in the scanner object, read by
// the scan data path and the host image processing, and the device class's
// resolution table.
#pragma once

#include <optional>

#include "rt552c/scan_parameter.h"
#include "win/types.h"

namespace rt552c {

inline constexpr BYTE kErrBadArgument = 151;
inline constexpr BYTE kErrNoTransparencyUnit = 107;
inline constexpr BYTE kErrBadImageType = 117;
inline constexpr BYTE kErrLampNotReady = 164;

// Line sizes at the replication resolution, the size to which the host
// replicates the delivered lines.
struct DeviceGeometry {
    WORD pixels = 0;
    WORD lines = 0;
    DWORD bytesPerLine = 0;
};

// Set for a line-art scan, which the device takes as 8-bit grey.
struct LineArtRecord {
    BYTE zero = 0;
    BYTE one = 0;
    DWORD active = 0;
    DWORD bytesPerLine = 0;  // of an output line
    DWORD pixels = 0;        // of an output line
};

struct ScanSettings {
    SCAN_PARAMETER copy{};
    // As they stood when CheckScanParameter ran.
    DWORD requestedPixels = 0;
    DWORD requestedLines = 0;
    DWORD requestedBytesPerLine = 0;
    // What the device delivers.
    DWORD windowPixels = 0;
    DWORD windowLines = 0;
    DWORD windowBytesPerLine = 0;
    WORD imageType = 0;
    WORD source = 0;
    WORD bitsPerSample = 0;
    WORD samplesPerPixel = 0;
    WORD alignment = 0;
    bool rescale = false;
    bool substituted = false;
    bool replicationPending = false;
    BYTE replicationFactor = 0;  // n squared
    DWORD crop = 0;
    DWORD feederOffset = 0;
    bool lowResolution = false;
    bool speed = false;
    bool lineArt = false;  // the window's composition is line art or halftone
    DeviceGeometry geometry;
    LineArtRecord lineArtRecord;

    // The replication factor n (1 without substitution).
    DWORD Replication() const;
    // Bytes of one line the caller gets.
    DWORD OutputLineBytes() const {
        return lineArtRecord.active ? lineArtRecord.bytesPerLine : requestedBytesPerLine;
    }
    bool Feeder() const { return copy.Source == 1; }
};

// One row of the resolution table: the window resolution D, the replication
// resolution C, n = C / D, the lines added, and whether the row lies in the
// table's lower half (the host always rescales there).
struct ResolutionChoice {
    WORD window;
    WORD replication;
    BYTE factor;
    BYTE extraLines;
    bool lowerHalf;
};

// The row for the caller's x resolution; none for 0, above 1200 dpi, and
// for flatbed resolutions above 600 dpi on a device without 1200-dpi
// capability (highResolution not 1 or 2).
std::optional<ResolutionChoice> ChooseResolution(WORD resolution, bool feeder, bool colour, bool lowResolution,
                                                 BYTE highResolution);

// value rounded up to a multiple of unit (unit > 0).
constexpr DWORD RoundUp(DWORD value, DWORD unit) { return (value + unit - 1) / unit * unit; }

}  // namespace rt552c
