// The N-up composer: several reduced pages of a job placed on one output
// sheet (2, 4 or 9 pages per sheet, booklets of four pages per two sides).
//
// The band pipeline hands it every finished band of a page in device
// polarity. Two pages per sheet in the first two orders are placed straight
// into the sheet buffer; every other layout keeps the pages' rows in a
// temporary "pl" file (one page after another, a slot per page) and builds
// the sheet row by row from there, at any bit alignment, with the borders.
// The sheet goes to the page spool or the stream writer one block of at most
// 512 KB at a time.
//
// Every failure (the store cannot be created, written or read back, a block
// does not go out) fails the entry that met it; the caller aborts the job, so
// that no page is reported printed with lines missing.
#pragma once

#include <array>
#include <vector>

#include "device_record.h"
#include "stream_writer.h"

namespace render {

inline constexpr size_t kSheetBufferSize = 532288;

// Whether the record places several pages on one sheet (booklets included).
inline bool ComposesSheets(const DeviceRecord& r) { return r.pagesPerSheet > 1; }
// Pages on one sheet for the grouping: 4 for a booklet, else pages per sheet.
DWORD NupGroupSize(const DeviceRecord& r);

// Page start, after the page was counted: whether this page opens a new
// output sheet (*opens). Chooses the memory or file mode and the 180-degree
// turn of back sheets. False when the store cannot be made.
bool NupPageStart(DeviceRecord* record, bool* opens);
// Takes a band (or rotated chunk) of the current page. False when its rows
// could not be kept or a full block could not go out.
bool NupBand(DeviceRecord* record, const Band& band);
// After the page's last band: composes what the page completes and says
// whether the sheet is complete (*complete; the caller then ends the output
// page). A booklet's first side is ended and its second begun here.
bool NupPageEnd(DeviceRecord* record, bool* complete);
// Outputs a partly filled sheet (missing pages blank) and its page end, then
// frees the sheet buffer and removes the store. Aborts the job and returns
// false when the sheet could not go out.
bool FlushNupSheet(DeviceRecord* record);
// Hands `lines` lines of the sheet buffer to the page spool or the writer.
bool OutputSheetBlock(DeviceRecord* record, DWORD lines);
// Frees the sheet buffer, closes and deletes the store. Safe without one.
void CloseNupStore(DeviceRecord* record);

// The order table of 4 or 9 pages per sheet: row by row, left to right in
// device order, the sheet's page (from 0) at each place. `back` chooses the
// back table; order 1 to 4 (others read as 1).
std::vector<int> NupOrderTable(DWORD pages, bool landscape, bool back, DWORD order);

// Copies `bits` bits from the start of `source` into `target` from bit `at`
// (most significant bit first), leaving every other bit of `target` as it was.
void CopyBitsAt(BYTE* target, DWORD at, const BYTE* source, DWORD bits);

}  // namespace render
