// SetScanParameter of the device class: the record copy, line art taken as
// grey, the pixel alignment, the resolution table, the geometry at the
// window and replication resolutions, the crop, and the window.
#include <algorithm>

#include "inquiry.h"
#include "model_scanner.h"

namespace rt552c {
namespace {

// The test alignment A: an INQUIRY byte by image type.
BYTE TestAlignment(const BYTE* inquiry, BYTE imageType) {
    switch (imageType) {
    case 0: return inquiry[57];
    case 1: return inquiry[58];
    case 2: return inquiry[55];
    default: return inquiry[54];
    }
}

DWORD Truncated(double value) { return static_cast<DWORD>(value); }

// The rounding unit U: the ability record's alignment bytes by image type.
WORD RoundingUnit(const SCANNER_ABILITY_EX& ability, WORD imageType) {
    switch (imageType) {
    case 0:
    case 1: return ability.Alignments[0];
    case 2:
    case 3: return ability.Alignments[1];
    case 4: return ability.Alignments[2];
    default: return 1;
    }
}

}  // namespace

bool ModelScanner::SetScanParameter(SCAN_PARAMETER* parameter) {
    if (!parameter || !InquiryData()) {
        RecordError(parameter ? kErrNotOpen : kErrBadArgument);
        return false;
    }
    if (Service().serviceMode) parameter->Channel = 0;
    Service().colorMatrixSet = false;

    scan_ = ScanSettings{};
    SCAN_PARAMETER& copy = scan_.copy;
    copy = *parameter;
    scan_.feederOffset = copy.Source == 1 ? 3 : 0;

    if (copy.ImageType == 0) {
        scan_.lineArtRecord = LineArtRecord{0, 1, 1, DWORD{copy.Pixels} * copy.BitsPerPixel / 8, copy.Pixels};
        copy.ImageType = 2;
        copy.BitsPerPixel = 8;
        if (copy.XResolution == 1200) copy.Lines = static_cast<WORD>(copy.Lines + 4);
    }

    if (!CheckScanParameter(&copy, false)) return false;
    Service().speedMode = false;
    scan_.speed = false;
    scan_.rescale = false;

    // Alignment. A device without alignment values cannot be rounded for.
    const DWORD a = TestAlignment(InquiryData(), copy.ImageType);
    const DWORD u = RoundingUnit(AbilityExCopy(), copy.ImageType);
    if (a == 0 || u == 0) {
        RecordError(kErrBadArgument);
        return false;
    }
    DWORD pixels = copy.Pixels;
    DWORD lines = copy.Lines;
    DWORD padding = 0;
    if (pixels % a != 0) {
        padding = RoundUp(pixels, u) - pixels;
        pixels += padding;
        scan_.rescale = true;
    }

    // Resolution: the window resolution D and the replication resolution C.
    const WORD r = copy.XResolution;
    auto row = ChooseResolution(r, copy.Source == 1, copy.ImageType == 4, scan_.lowResolution, HighResolutionByte());
    if (!row) {
        RecordError(kErrBadArgument);
        return false;
    }
    const DWORD d = row->window, c = row->replication;
    if (row->factor > 1) {
        scan_.substituted = scan_.replicationPending = scan_.rescale = true;
        scan_.replicationFactor = static_cast<BYTE>(row->factor * row->factor);
    }
    lines += row->extraLines;
    if (row->lowerHalf) scan_.rescale = true;

    // Geometry at D and at C.
    const DWORD width = std::min<DWORD>(pixels * 300 / r, 2560);
    const DWORD height = (lines + 1) * 300 / r;
    copy.Width = static_cast<WORD>(width);
    copy.Height = static_cast<WORD>(height);
    DeviceGeometry& g = scan_.geometry;
    DWORD devicePixels = Truncated(double(width) * c / 300.0);
    g.lines = static_cast<WORD>(Truncated(double(height) * c / 300.0));
    if (scan_.rescale || scan_.substituted) {
        pixels = Truncated(double(width) * d / 300.0);
        lines = Truncated(double(height) * d / 300.0);
    }
    copy.Height = static_cast<WORD>(copy.Height + (r == 150 ? 6 : 3));

    // Crop: pixels at C dropped from every device line.
    DWORD crop = Truncated(double(padding) * c / d);
    DWORD t;
    const DWORD requested = Truncated(double(scan_.requestedPixels) * c / r);
    if (copy.Source == 1 || scan_.substituted) {
        if (devicePixels % a != 0) {
            DWORD rounded = RoundUp(devicePixels, u);
            crop += rounded - devicePixels;
            devicePixels = rounded;
            scan_.rescale = true;
        }
        if (pixels % a != 0) pixels = RoundUp(pixels, u);
        t = devicePixels - requested;
    } else {
        if (pixels % a != 0) {
            DWORD rounded = RoundUp(pixels, u);
            crop += rounded - pixels;
            pixels = rounded;
            scan_.rescale = true;
        }
        t = Truncated(double(pixels) * c / d) - requested;
    }
    crop += scan_.feederOffset;
    scan_.feederOffset = 0;
    if (t < crop) crop = t;
    scan_.crop = crop;
    // The host scales 8-bit samples only; narrower ones cannot be rescaled.
    if (scan_.rescale && copy.BitsPerPixel < 8) {
        RecordError(kErrBadArgument);
        return false;
    }
    g.pixels = static_cast<WORD>(devicePixels);
    g.bytesPerLine = devicePixels * copy.BitsPerPixel / 8;

    copy.XResolution = copy.YResolution = static_cast<WORD>(d);
    copy.Pixels = static_cast<WORD>(pixels);
    copy.Lines = static_cast<WORD>(lines);
    scan_.windowPixels = pixels;
    scan_.windowLines = lines;
    scan_.windowBytesPerLine = pixels * copy.BitsPerPixel / 8;
    if (scan_.windowBytesPerLine == 0) return false;
    return SendScanWindow(&copy);
}

}  // namespace rt552c
