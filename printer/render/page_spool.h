// The page spool: the compressed pages of a job kept in a temporary file
// when the printer must get them in another order than they are rendered
// (collated copies, reverse order, duplex with copies, manual duplex), and
// their replay at the end of the job.
//
// The file ("pl" + hex digits + ".tmp" in the temporary folder) holds one
// page after another: an 84-byte page record, the page's block records (20
// bytes each, followed by the block's compressed bytes) and a 20-byte end
// record. The page record is written last, in the 84 bytes skipped when the
// page began.
#pragma once

#include <vector>

#include "device_record.h"
#include "stream_writer.h"

namespace render {

inline constexpr DWORD kSpoolPageRecordSize = 84;
inline constexpr DWORD kSpoolBlockRecordSize = 20;
inline constexpr DWORD kSpoolBlockMarker = 0x80000000u;
inline constexpr DWORD kSpoolEndMark = 0x12345678u;
inline constexpr DWORD kSpoolIndexEntries = 500;

// Each failure below fails the entry that called it; the caller aborts the job.

// Creates the page index and the spool file; FALSE when either fails.
BOOL OpenPageSpool(DeviceRecord* record);
// Opens an index entry for the page and skips its page record.
BOOL BeginSpooledPage(DeviceRecord* record);
// Compresses a band into block records. TRUE, or FALSE when the band could
// not be compressed or written.
LONG SpoolBandData(DeviceRecord* record, const Band& band);
// Writes the end record and the page record and completes the index entry.
BOOL EndSpooledPage(DeviceRecord* record);
// Sends the spooled pages in the job's order. FALSE when a page could not be
// read back or sent; the job is then aborted.
BOOL ReplaySpooledPages(DeviceRecord* record);
// One output of spooled page `entry` (from 0) with `copies` in its header.
BOOL ReplayPage(DeviceRecord* record, DWORD entry, DWORD copies);
// A blank page with the first spooled page's geometry and codes.
BOOL ReplayBlankPage(DeviceRecord* record, DWORD copies);
// Frees the index, closes the spool file and deletes it. Safe to call when
// there is no spool.
void ClosePageSpool(DeviceRecord* record);

// The number of pages in the index (0 without a spool).
DWORD SpooledPageCount(const DeviceRecord& record);
// Where page `entry` (from 0) lies in the file: {offset of its page record,
// length of its data}; {0, 0} for a page not in the index.
struct SpoolEntry {
    DWORD offset = 0;
    DWORD length = 0;
};
SpoolEntry SpooledPage(const DeviceRecord& record, DWORD entry);

// One step of a replay: a page (from 1; above the page count a blank page)
// with the copies of its header, or the manual-duplex pause.
struct ReplayStep {
    DWORD page = 0;  // 0: the manual-duplex pause
    DWORD copies = 0;
    bool operator==(const ReplayStep&) const = default;
};
// The order in which a job of `pages` spooled pages goes out.
std::vector<ReplayStep> ReplayOrder(DWORD pages, DWORD copies, bool collate, bool reverse, SHORT duplex);

}  // namespace render

namespace render::test {

// Makes the next `count` index block allocations fail.
void FailIndexBlock(int count);

}  // namespace render::test
