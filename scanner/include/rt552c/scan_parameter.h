// SCAN_PARAMETER: the caller's description of one scan, 69 bytes, packed,
// little-endian. Distances are in 1/300 inch.
#pragma once

#include <cstddef>

#include "win/types.h"

#pragma pack(push, 1)

struct SCAN_PARAMETER {
    WORD Left;            // window left edge
    WORD Top;             // window top edge
    WORD Width;           // recomputed by the driver from pixels and resolution
    WORD Height;          // recomputed by the driver from lines and resolution
    WORD Pixels;          // pixels per line at the x resolution
    WORD Lines;           // lines at the resolution
    BYTE ImageType;       // 0 line art, 1 halftone, 2 grey, 3 grey with three samples, 4 colour
    BYTE Source;          // 0 flatbed, 1 feeder, 2 transparency unit, 4 feeder both sides, 5 feeder (second mode)
    BYTE BitsPerPixel;    // 1 for line art and halftone; 4, 8, 24 or 48 otherwise
    BYTE WindowFlags;     // OR-ed into byte 42 of the window descriptor
    signed char Contrast;    // -128..127
    signed char Brightness;  // -128..127
    BYTE HalftonePattern;    // 1-based, halftone only
    BYTE Highlight;
    BYTE Shadow;
    BYTE Channel;  // colour channel of a grey, halftone or line-art scan: 0..3
    BYTE Invert;   // non-zero: the device delivers the image inverted
    BYTE Unused23;
    WORD Flags;  // 0x8000 per-channel values valid; 0x4000 low resolution; 0x0010 descriptor byte 49 bit 0x04
    WORD ChannelValues[3];
    WORD XResolution;  // dpi
    WORD YResolution;  // dpi; the driver's copy takes the chosen x resolution
    BYTE Unused36[8];
    BYTE Descriptor61;  // descriptor byte 61; also the background strip's line count
    BYTE Unused45[17];
    BYTE BatchDefault;  // non-zero: batch scanning
    WORD Descriptor34;  // descriptor bytes 34-35, sent big-endian
    BYTE Unused65[4];
};

#pragma pack(pop)

static_assert(sizeof(SCAN_PARAMETER) == 69);
static_assert(offsetof(SCAN_PARAMETER, Flags) == 24);
static_assert(offsetof(SCAN_PARAMETER, XResolution) == 32);
static_assert(offsetof(SCAN_PARAMETER, Descriptor61) == 44);
static_assert(offsetof(SCAN_PARAMETER, BatchDefault) == 62);
static_assert(offsetof(SCAN_PARAMETER, Descriptor34) == 63);
