// Watermark and overlay marks: drawn into every band of the chosen pages
// before the band leaves the pipeline, with ordinary drawing calls on a
// device context of this same printer (the overlay drawing context). While
// a mark is drawn the record's drawing-on-work-surface flag sends the
// drawing hooks to the work surface, which is then combined with the band.
//
// Where the overlay drawing context comes from: our printer DC sends the
// private escape 6001 with its own handle right after DrvStartDoc (a driver
// that does not know the escape answers 0, which the DC ignores). This
// stands in for the document hook of a Windows print system, which hands the
// driver the application's DC the same way. The handle comes from outside
// the driver: every DC call checks it in the platform's handle table, so a
// stray value draws nothing and crashes nothing.
#pragma once

#include <cstddef>
#include <optional>

#include "device_record.h"
#include "watermark_font.h"
#include "win/gdi_dc.h"
#include "win/memory.h"

namespace render {

// Step 1 of the band output: with a watermark or overlay for this page,
// the mark drawn on the work surface and ANDed onto the band (a dot is black
// when it is black in either).
void DrawMarksIntoBand(DeviceRecord* r);

// Whether the page gets its mark: MarkPages 1 every page, 0 all but the
// first, 2 the first only. The pages counted are the record's pages started;
// the tiles of a poster share their engine page's number.
bool MarkThisPage(const DeviceRecord& r, LONG markPages);

// The overlay file read whole into one movable block, or null when it cannot
// be read or is not a picture DrawOverlayBitmap can draw safely.
HGLOBAL LoadOverlayBitmap(LPCWSTR path);
// Frees the record's overlay bitmap (DrvEndDoc).
void FreeOverlayBitmap(DeviceRecord* r);

// What a sound overlay file holds: everything lies inside the file.
struct OverlayFile {
    const BITMAPINFO* info = nullptr;  // the header after the 14-byte file header
    const BYTE* bits = nullptr;
    LONG width = 0, height = 0;
    LONG xPelsPerMeter = 0;
};
std::optional<OverlayFile> ParseOverlayFile(const BYTE* file, size_t size);

// The overlay's place on the page: centred, its size from the picture's
// resolution (72 dpi below 1 dpi), the scale in percent (-1: the whole page)
// and the vertical resolution reported to the engine. Empty when the picture
// would be more than 65536 dots across or down.
RECT OverlayPlacement(const OverlayFile& f, LONG pageWidth, LONG pageHeight, LONG scale, LONG yDpi);
// Draws the overlay centred on the page of the context; FALSE when nothing
// could be drawn.
// `drawn`, when given, receives the page rectangle the drawing may touch.
BOOL DrawOverlayOn(HDC context, const OverlayFile& file, LONG scale, LONG yDpi, RECT* drawn = nullptr);
BOOL DrawOverlayBitmap(const DeviceRecord& r, HDC context, HGLOBAL bitmap, LONG scale, RECT* drawn = nullptr);

// Draws the record's watermark text centred on the overlay drawing context's
// page, with the record's kept font when it still fits; FALSE when nothing
// could be drawn.
BOOL DrawWatermarkText(DeviceRecord* r, RECT* drawn = nullptr);
// Frees the record's kept watermark font (DrvEndDoc, and the record's end).
void FreeWatermarkFont(DeviceRecord* r);
// fontContext: the DC whose page sizes give the font (null: the context).
// keep, when given, holds the font between calls: used when its
// description matches, replaced when not; the caller frees it.
BOOL DrawWatermarkOn(HDC context, const WATERMARK_RECORD& mark, HDC fontContext = nullptr, RECT* drawn = nullptr,
                     DeviceRecord::WatermarkFont* keep = nullptr);

}  // namespace render
