// The device-mode record: a printer's settings as the spooler stores them,
// the settings pages edit them and the driver reads them.
#pragma once

#include "win/types.h"
#include "win/export.h"

// Lays out one settings record in two encodings, wide and narrow, together with the flag bits and
// values that go into it. Both structures hold the same members in the same order. Only the
// element size of the two name arrays differs, which shifts everything behind the device name, so
// one form must be converted member by member and never cast to the other. The DM_ bits go into
// dmFields and tell a reader which members carry a setting; the DMORIENT_, DMPAPER_ and similar
// values go into the members themselves.
PLAT_API_BEGIN

// ---------------------------------------------------------------------------
// Device-mode record (version 0x401, 220 bytes, followed by dmDriverExtra
// private bytes). The layout is fixed: it is stored by the spooler and passed
// between processes.

#define CCHDEVICENAME 32
#define CCHFORMNAME 32

struct DEVMODEW {
    WCHAR dmDeviceName[CCHDEVICENAME];  // 0
    WORD dmSpecVersion;                 // 64
    WORD dmDriverVersion;               // 66
    // Size of the public part alone. The private bytes start dmSize bytes into the record, so a
    // copy must take dmSize + dmDriverExtra: with 100 private bytes, 220 + 100 = 320.
    WORD dmSize;                        // 68
    WORD dmDriverExtra;                 // 70
    // A member counts only while its DM_ bit is set here, so whoever changes a member sets its bit
    // too.
    DWORD dmFields;                     // 72
    SHORT dmOrientation;                // 76
    SHORT dmPaperSize;                  // 78
    // Length and width are in tenths of a millimetre, as in Win32: 297 mm is 2970.
    SHORT dmPaperLength;                // 80
    SHORT dmPaperWidth;                 // 82
    SHORT dmScale;                      // 84
    SHORT dmCopies;                     // 86
    SHORT dmDefaultSource;              // 88
    SHORT dmPrintQuality;               // 90
    SHORT dmColor;                      // 92
    SHORT dmDuplex;                     // 94
    SHORT dmYResolution;                // 96
    SHORT dmTTOption;                   // 98
    SHORT dmCollate;                    // 100
    // 32 units of 2 bytes end at 102 + 64 = 166; the WORD that follows brings the DWORDs to 168, a
    // multiple of four, so no padding arises.
    WCHAR dmFormName[CCHFORMNAME];      // 102
    WORD dmLogPixels;                   // 166
    DWORD dmBitsPerPel;                 // 168
    DWORD dmPelsWidth;                  // 172
    DWORD dmPelsHeight;                 // 176
    DWORD dmNup;                        // 180 (dmDisplayFlags for displays)
    DWORD dmDisplayFrequency;           // 184
    DWORD dmICMMethod;                  // 188
    DWORD dmICMIntent;                  // 192
    DWORD dmMediaType;                  // 196
    DWORD dmDitherType;                 // 200
    DWORD dmReserved1;                  // 204
    DWORD dmReserved2;                  // 208
    DWORD dmPanningWidth;               // 212
    DWORD dmPanningHeight;              // 216
};
// Catches a changed total only; two swapped members of equal size would still pass.
static_assert(sizeof(DEVMODEW) == 220);
using PDEVMODEW = DEVMODEW*;
using LPDEVMODEW = DEVMODEW*;

// The narrow form the A calls exchange (156 bytes): the same fields, the
// device and form names in the system code page.
struct DEVMODEA {
    // Counted in bytes: with a closing NUL, 15 two-byte characters fit, against 31 UTF-16 units in
    // the wide form.
    BYTE dmDeviceName[CCHDEVICENAME];  // 0
    WORD dmSpecVersion;                // 32
    WORD dmDriverVersion;              // 34
    WORD dmSize;                       // 36
    WORD dmDriverExtra;                // 38
    DWORD dmFields;                    // 40
    SHORT dmOrientation;               // 44
    SHORT dmPaperSize;                 // 46
    SHORT dmPaperLength;               // 48
    SHORT dmPaperWidth;                // 50
    SHORT dmScale;                     // 52
    SHORT dmCopies;                    // 54
    SHORT dmDefaultSource;             // 56
    SHORT dmPrintQuality;              // 58
    SHORT dmColor;                     // 60
    SHORT dmDuplex;                    // 62
    SHORT dmYResolution;               // 64
    SHORT dmTTOption;                  // 66
    SHORT dmCollate;                   // 68
    BYTE dmFormName[CCHFORMNAME];      // 70
    WORD dmLogPixels;                  // 102
    DWORD dmBitsPerPel;                // 104
    DWORD dmPelsWidth;                 // 108
    DWORD dmPelsHeight;                // 112
    DWORD dmNup;                       // 116
    DWORD dmDisplayFrequency;          // 120
    DWORD dmICMMethod;                 // 124
    DWORD dmICMIntent;                 // 128
    DWORD dmMediaType;                 // 132
    DWORD dmDitherType;                // 136
    DWORD dmReserved1;                 // 140
    DWORD dmReserved2;                 // 144
    DWORD dmPanningWidth;              // 148
    DWORD dmPanningHeight;             // 152
};
// Two name arrays, each 32 bytes shorter than the wide ones: 220 - 64 = 156.
static_assert(sizeof(DEVMODEA) == 156);

// dmFields bits
#define DM_ORIENTATION 0x00000001u
#define DM_PAPERSIZE 0x00000002u
#define DM_PAPERLENGTH 0x00000004u
#define DM_PAPERWIDTH 0x00000008u
#define DM_SCALE 0x00000010u
#define DM_COPIES 0x00000100u
#define DM_DEFAULTSOURCE 0x00000200u
#define DM_PRINTQUALITY 0x00000400u
#define DM_COLOR 0x00000800u
#define DM_DUPLEX 0x00001000u
#define DM_YRESOLUTION 0x00002000u
#define DM_TTOPTION 0x00004000u
#define DM_COLLATE 0x00008000u
#define DM_FORMNAME 0x00010000u
// Bits are combined with OR, so each must stay distinct; this one lies between DM_SCALE and
// DM_COPIES in value.
#define DM_NUP 0x00000040u
#define DM_MEDIATYPE 0x02000000u
#define DM_DITHERTYPE 0x04000000u

#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2
#define DMPAPER_LETTER 1
#define DMPAPER_A4 9
#define DMPAPER_A5 11
#define DMPAPER_B5 13
// Driver-defined paper sizes start at this value, as media types do at DMMEDIA_USER.
#define DMPAPER_USER 256
#define DMBIN_MANUAL 4
#define DMCOLOR_MONOCHROME 1
#define DMMEDIA_STANDARD 1
#define DMMEDIA_TRANSPARENCY 2
#define DMMEDIA_USER 256

PLAT_API_END
