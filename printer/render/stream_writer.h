// The printer stream writer: everything the driver sends to the device, as
// one stream per job through WritePrinter on the record's printer handle.
#pragma once

#include "device_record.h"

namespace render {

// One band of 1-bit raster rows handed to the writer.
struct Band {
    DWORD width = 0;         // pixels
    DWORD lines = 0;
    DWORD bytesPerLine = 0;  // stride of rows
    BYTE* rows = nullptr;
    DWORD bufferSize = 0;    // bytes available at rows
};

// The process's one-job-at-a-time token; its destructor frees the writer for
// the next job, so a record that goes away without EndJob never blocks others.
class JobSlot {
public:
    JobSlot();   // waits until no other job of the process holds a slot
    ~JobSlot();
    JobSlot(const JobSlot&) = delete;
    JobSlot& operator=(const JobSlot&) = delete;
};

inline constexpr LONG kLockFailed = -5;

// Takes the writer for this record's job and allocates the output buffer.
// FALSE (ERROR_NOT_ENOUGH_MEMORY) when the buffer cannot be had; the writer is
// then free again and every later writer call of the record fails.
BOOL BeginJob(DeviceRecord* record);
BOOL WritePageHeader(DeviceRecord* record);
// TRUE, FALSE on a failed write or compression, kLockFailed without an output buffer.
LONG WriteBandData(DeviceRecord* record, const Band& band);
// One block read back from the page spool; the band header is built from the
// spooled page's width and lines and sent before the page's first block.
BOOL WriteSpooledBlock(DeviceRecord* record, const BYTE* block, DWORD length, DWORD blockWidth, DWORD blockLines);
BOOL WritePageTrailer(DeviceRecord* record);
BOOL WriteBlankPage(DeviceRecord* record);
BOOL WriteDuplexPause(DeviceRecord* record);
// Ends the job: writes the job end when the prologue went out, then always
// frees the writer and the output buffer. Safe to call more than once and on
// an aborted or never-begun job.
BOOL EndJob(DeviceRecord* record);
// Gives the writer and the output buffer up without writing anything more
// (an aborted job).
void ReleaseJob(DeviceRecord* record);

// The page offsets of the page header packet, in dots.
struct PageOffsets {
    LONG x;
    LONG y;
};
PageOffsets ComputePageOffsets(const DeviceRecord& record);

// The process-wide dot count of the current page.
DWORD PageDotCount();

}  // namespace render

namespace render::test {

// Replaces the JBIG block compressor (null restores the real one).
using Compressor = LONG (*)(const BYTE* source, BYTE* output, DWORD sourceLength, DWORD outputSize,
                            DWORD bytesPerLine, DWORD blocksBefore, DWORD templ, DWORD atMode, DWORD tx);
void SetCompressor(Compressor compressor);
// Makes the next `count` output buffer allocations or growths fail.
void FailOutputBuffer(int count);

}  // namespace render::test
