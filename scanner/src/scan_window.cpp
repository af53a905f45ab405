/*
 * Lays the scan settings out as the SET WINDOW payload. BuildWindowData checks the image type,
 * clears the array and fills the descriptor, using the small helpers to map image type, depth,
 * halftone pattern and channel to their codes. Offsets written as d[n] count from the descriptor,
 * which starts at payload byte 8. Descriptor bytes without an assignment stay zero.
 */
#include "scan_window.h"

#include <algorithm>

#include "byte_order.h"

namespace rt552c {

BYTE WindowComposition(BYTE imageType) {
    switch (imageType) {
    case 0: return 0;
    case 1: return 1;
    case 2:
    case 3: return 2;
    default: return 5;
    }
}

namespace {

// Turns bits per pixel into bits per sample: 24 gives 8, while 48 and 16 both give 12. Other
// depths pass unchanged.
BYTE WindowBits(BYTE bitsPerPixel) {
    if (bitsPerPixel == 24) return 8;
    if (bitsPerPixel == 48 || bitsPerPixel == 16) return 12;
    return bitsPerPixel;
}

// Grey and colour carry the contrast byte (descriptor byte 24) less one.
WORD HalftoneField(const SCAN_PARAMETER& p, BYTE halftoneCount, BYTE contrastByte) {
    if (p.ImageType == 0) return 0;
    if (p.ImageType == 1) {
        DWORD pattern = p.HalftonePattern;
        // With a count of 4, pattern 3 gives field 2, while 0 or 5 becomes 5 and gives field 4.
        if (pattern == 0 || pattern > halftoneCount) pattern = DWORD{halftoneCount} + 1;
        return static_cast<WORD>(pattern - 1);
    }
    return static_cast<WORD>(contrastByte - 1);
}

BYTE ChannelBits(const SCAN_PARAMETER& p) {
    if (p.ImageType == 4) return 0x20;
    switch (p.Channel) {
    case 0: return 0x30;
    case 1: return 0x08;
    case 2: return 0x10;
    case 3: return 0x18;
    default: return 0;
    }
}

}  // namespace

bool BuildWindowData(const ScanSettings& s, const WindowDeviceValues& device, std::array<BYTE, kWindowDataSize>& data) {
    const SCAN_PARAMETER& p = s.copy;
    if (p.ImageType > 4) return false;
    data.fill(0);
    PutBigWord(data.data() + 6, kWindowDescriptorSize);
    BYTE* d = data.data() + 8;
    PutBigWord(d + 2, p.XResolution);
    PutBigWord(d + 4, p.YResolution);
    PutBigDword(d + 6, DWORD{p.Left} * 4);
    PutBigDword(d + 10, DWORD{p.Top} * 4);
    PutBigDword(d + 14, DWORD{p.Width} * 4);
    PutBigDword(d + 18, DWORD{p.Height} * 4);
    d[22] = static_cast<BYTE>(std::min(p.Brightness + 128, 255));
    d[23] = 128;
    d[24] = static_cast<BYTE>(std::min(p.Contrast + 128, 255));
    d[25] = WindowComposition(p.ImageType);
    d[26] = WindowBits(p.BitsPerPixel);
    // Reads d[24] back, so the contrast byte must already be written.
    PutBigWord(d + 27, HalftoneField(p, device.halftoneCount, d[24]));
    d[29] = p.Invert ? 0x83 : 0x03;
    PutBigWord(d + 34, p.Descriptor34);
    d[40] = 0xFF;
    d[41] = 0x14;
    BYTE flags = static_cast<BYTE>(0x40 | p.WindowFlags | ChannelBits(p));
    if (p.Source == 1 || p.Source == 4 || p.Source == 5) flags |= 0x80;
    d[42] = flags;
    d[43] = p.Highlight;
    d[44] = p.Shadow;
    DWORD bytesPerLine = s.windowPixels * p.BitsPerPixel / 8;
    DWORD lines = p.Source == 4 ? s.windowLines * 2 : s.windowLines;
    // Both sizes are split: the low 16 bits go here and bits 16 to 23 into bytes 59 and 60, so
    // 70000 lines become 0x1170 and 0x01.
    PutBigWord(d + 45, static_cast<WORD>(bytesPerLine));
    PutBigWord(d + 47, static_cast<WORD>(lines));
    if (p.Source == 2) d[49] |= 0x80;
    if (p.Flags & 0x0010) d[49] |= 0x04;
    bool ownValues = (p.Flags & 0x8000) && (device.capabilityWord & 0x2);
    for (int i = 0; i < 3; ++i) PutBigWord(d + 51 + 2 * i, ownValues ? p.ChannelValues[i] : WORD{100});
    d[57] = p.Source == 5 ? 0x08 : p.Source == 4 ? 0x10 : 0;
    d[59] = static_cast<BYTE>(bytesPerLine >> 16);
    d[60] = static_cast<BYTE>(lines >> 16);
    d[61] = p.Descriptor61;
    return true;
}

}  // namespace rt552c
