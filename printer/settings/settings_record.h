// The printer settings record: the 220-byte public device mode followed by
// the driver's 880-byte private part, and the operations the rendering
// library runs on it when a device record is built.
#pragma once

#include <cstddef>

#include "win/devmode.h"
#include "win/types.h"

namespace render {

inline constexpr WORD kSpecVersion = 0x401;
inline constexpr WORD kDriverVersion = 0x500;
inline constexpr WORD kPublicSize = 220;
inline constexpr WORD kPrivateSize = 880;
inline constexpr size_t kRecordSize = kPublicSize + kPrivateSize;

// dmDuplex values the driver offers besides 0 and 1 (one side); the record
// reads any other value as 0.
inline constexpr SHORT kDuplexLongEdge = 2;   // the duplex unit turns the sheet on its long edge (flipped left)
inline constexpr SHORT kDuplexShortEdge = 3;  // the duplex unit turns the sheet on its short edge (flipped up)
inline constexpr SHORT kDuplexManual = 5;     // manual duplex: the user turns the printed sheets over

// Fields the driver fills by default: orientation, paper size, copies,
// default source, print quality, colour, y resolution, TrueType option, collate.
inline constexpr DWORD kDefaultFields = 0xEF03;

struct WATERMARK_RECORD {
    WCHAR Name[32];      // 0: name in the watermark list
    WORD Density;        // 64: darkness of the text in percent
    WCHAR FaceName[34];  // 66
    WORD PointSize;      // 134
    WORD Style;          // 136: bit 0 bold, bit 1 italic
    WORD Angle;          // 138: degrees, counter-clockwise
    WCHAR Text[32];      // 140: at most 31 characters
};
static_assert(sizeof(WATERMARK_RECORD) == 204);

struct OPTION_ENTRY {
    SHORT Id;         // 1 duplex unit, 2 additional tray
    SHORT Installed;  // 1 present
};

// Offsets in the comments are from the start of the whole record.
struct PRIVATE_DEVMODE {
    char Signature[4];           // 220: "PRIV"
    LONG ReverseOrder;           // 224
    SHORT CustomWidth;           // 228: 0.1 mm
    SHORT CustomLength;          // 230
    SHORT CustomWidthInch;       // 232: 0.01 inch
    SHORT CustomLengthInch;      // 234
    LONG Reserved1;              // 236
    LONG MarkPages;              // 240: 0 all but the first, 1 all, 2 first only
    LONG MarkKind;               // 244: 0 watermark text, 1 overlay picture
    WATERMARK_RECORD Watermark;  // 248
    WCHAR OverlayPath[264];      // 452
    LONG PagesPerSheet;          // 980
    LONG NupOrder;               // 984
    LONG Poster;                 // 988
    LONG Booklet;                // 992
    LONG TonerSave;              // 996
    LONG Negative;               // 1000
    OPTION_ENTRY Options[5];     // 1004
    LONG Border;                 // 1024
    LONG Density;                // 1028: 1..7
    WCHAR SettingsName[32];      // 1032
    BYTE Reserved2[4];           // 1096
};
static_assert(sizeof(PRIVATE_DEVMODE) == kPrivateSize);

struct SettingsRecord {
    DEVMODEW dm;
    PRIVATE_DEVMODE priv;
};
static_assert(sizeof(SettingsRecord) == kRecordSize);
static_assert(offsetof(SettingsRecord, priv) == 220);

// True when the private part starts with "PRIV".
bool HasPrivateSignature(const PRIVATE_DEVMODE& priv);

// Copies at most count - 1 units, stops after the terminator and fills the
// rest of the count units with zeros; a count of 0 copies nothing.
void CopyWideString(WCHAR* destination, const WCHAR* source, size_t count);

// Fills the record with the driver's defaults; deviceName may be null.
BOOL SetDefaultDevmode(SettingsRecord* record, const WCHAR* deviceName);
// Merges a caller's record (any version, dmSize + dmDriverExtra bytes) into
// a record that holds the defaults. TRUE when the caller record is null or was
// merged; FALSE (record unchanged) when it has no usable version.
BOOL MergeDevmode(SettingsRecord* record, const DEVMODEW* caller);
// Copies a record of one version into a record of another; the number of bytes
// copied, or -1 when either is null or has no usable version.
LONG ConvertDevmode(const DEVMODEW* source, DEVMODEW* destination);
// 188 -> 0x320, 212 -> 0x400, 220 -> 0x401, else the record's dmSpecVersion; null -> 0.
WORD SpecVersionOfSize(const DEVMODEW* record);

// Paper check against the printer's form list: 1 custom size treated, 0 the
// paper matched a form, 2 nothing matched and the country default was put in.
int ValidatePaperSize(HANDLE printer, SettingsRecord* record);

// 1 for a metric country (the user's locale country code), 0 otherwise.
int IsMetricCountry();

// Process-wide values shared by the record operations.
bool MetricFlag();
void SetMetricFlag(bool metric);
// Forgets the settings name so that the next SetDefaultDevmode loads it again.
void ResetSettingsName();

}  // namespace render
