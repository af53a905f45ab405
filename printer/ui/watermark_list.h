// The watermark list and the overlay list of the watermark page, and their
// file xyzwm.ini in the system directory, shared by every printer and user
// of the machine. Entry 0 of each list is always there: "(none)", no
// watermark, and "none", no overlay.
#pragma once

#include <string>
#include <vector>

#include "win/types.h"

namespace ui {

struct WATERMARK_ITEM {
    WORD InUse;
    WCHAR Name[32];      // at most 31 characters
    WCHAR Text[32];      // at most 31 characters
    WORD Reserved1;
    WORD Density;        // darkness in percent
    WCHAR FaceName[34];  // at most 33 characters
    WORD PointSize;      // 1..288
    WORD Style;          // bit 0 bold, bit 1 italic
    WORD Reserved2;
    LONG Reserved3;      // -10..10
    LONG Reserved4;      // -10..10
    WORD Mode;           // 0 horizontal, 1 vertical, 2 along the diagonal, 3 at Angle
    WORD Angle;          // degrees, 0..360
    LONG Link;           // next entry of the list, -1 for the last
};

// Entry 0: no watermark.
WATERMARK_ITEM NoWatermark();

struct WatermarkList {
    static constexpr int kCapacity = 20;
    WATERMARK_ITEM items[kCapacity];
    int count = 1;  // entries in the list, entry 0 included

    WatermarkList();
    // Entry indexes from entry 0 in link order (entries in use only).
    std::vector<int> Order() const;
    // First free entry of 1..19, -1 when the list is full.
    int FreeSlot() const;
};

struct OVERLAY_ENTRY {
    WCHAR FullPath[260];
    WCHAR Name[80];
    LONG InUse;
};

struct OverlayList {
    static constexpr int kCapacity = 10;
    OVERLAY_ENTRY entries[kCapacity];

    OverlayList();
    // First free entry of 1..9, -1 when none.
    int FreeSlot() const;
};

// The system directory's xyzwm.ini.
std::u16string WatermarkListFile();

// The Watermark value of an entry: "|" before each of reserved 1, text,
// density, face, size, reserved 2, reserved 3, reserved 4, style, mode and
// angle; and the entry's fields read back from one, by position.
std::u16string FormatWatermarkValue(const WATERMARK_ITEM& item);
void ParseWatermarkValue(std::u16string_view value, WATERMARK_ITEM& item);

// Reading never fails: what cannot be read gives the defaults. Writing
// answers false when the file refused a write; what was stored before that
// write is kept.
void ReadWatermarkList(WatermarkList& list, const std::u16string& file);
bool WriteWatermarkList(const WatermarkList& list, const std::u16string& file);
void ReadOverlayList(OverlayList& list, const std::u16string& file);
bool WriteOverlayList(const OverlayList& list, const std::u16string& file);

// Whether a text may stand in a field of the Watermark value: a "|" would
// shift every later field when the file is read again.
bool FitsWatermarkValue(std::u16string_view text);

}  // namespace ui
