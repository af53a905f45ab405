// The two ability records the scanner driver fills from the device's
// identification data. Byte-exact layouts shared with the panel program:
// words and double words are little-endian, no padding.
#pragma once

#include <cstddef>

#include "win/types.h"

#pragma pack(push, 1)

// 44 bytes, filled by GetScannerAbility.
struct SCANNER_ABILITY {
    CHAR ProductName[8];     // first 8 product characters, trailing blanks turned to NUL
    CHAR Revision[4];
    WORD OpticalResolution;  // dpi
    WORD ResolutionX;        // dpi
    WORD ResolutionY;        // dpi
    BYTE ModelCode;          // always 137
    BYTE HasExtendedAbility; // 1: SCANNER_ABILITY_EX is available
    BYTE ModelVariant;       // always 160
    BYTE Sources;            // source bits (feeder kinds)
    WORD FlatbedWidth;       // 1/300 inch, always 2550
    WORD FlatbedLength;      // 1/300 inch: the device's maximum length
    WORD FeederWidth;        // 1/300 inch, always 2550
    WORD FeederLength;       // 1/300 inch
    BYTE Reserved30;
    BYTE HalftoneCount;      // both halftone counts added
    BYTE Option32;           // 0 when the device sets its option bit 0x08, else 1
    BYTE Option33;           // same as Option32
    WORD ValueA;             // device values passed through
    WORD ValueB;
    BYTE Reserved38[6];
};

// 142 bytes, filled by GetScannerAbilityEx. The panel reads MaxWidth and
// MaxLength (1/300 inch), the halftone counts and the pixel alignments.
struct SCANNER_ABILITY_EX {
    CHAR Vendor[12];
    CHAR Product[20];
    CHAR Revision[4];
    CHAR ModelSuffix[4];     // "-23" for this model
    CHAR InterfaceName[12];  // "USB", "1394", "ASPI", "SCSI" or "Network"
    CHAR InterfaceName2[8];  // "Non" (USB), "None" (network)
    BYTE DeviceBytes[8];     // passed through from the device
    DWORD CapabilityA;
    DWORD CapabilityB;
    DWORD Reserved76;        // the panel marks a record read from the device here
    WORD MaxWidth;           // 1/300 inch
    WORD MaxLength;          // 1/300 inch
    WORD Value84;
    WORD Value86;
    WORD OpticalResolution;  // dpi
    WORD Resolutions[4];     // dpi
    WORD ImageTypes;
    WORD Sources;
    WORD Reserved102;
    BYTE Count104;
    BYTE Count105;
    BYTE HalftoneCount1;
    BYTE HalftoneCount2;
    BYTE Alignments[6];      // pixel alignments
    DWORD CapabilityC;
    DWORD CapabilityD;
    WORD Value122;
    WORD Value124;
    WORD Value126;
    BYTE HighResolution;     // the device's 1200-dpi capability byte
    BYTE Reserved129[13];
};

#pragma pack(pop)

static_assert(sizeof(SCANNER_ABILITY) == 44);
static_assert(sizeof(SCANNER_ABILITY_EX) == 142);
static_assert(offsetof(SCANNER_ABILITY, HalftoneCount) == 31);
static_assert(offsetof(SCANNER_ABILITY_EX, CapabilityA) == 68);
static_assert(offsetof(SCANNER_ABILITY_EX, MaxWidth) == 80);
static_assert(offsetof(SCANNER_ABILITY_EX, Alignments) == 108);
static_assert(offsetof(SCANNER_ABILITY_EX, CapabilityD) == 118);
static_assert(offsetof(SCANNER_ABILITY_EX, HighResolution) == 128);
