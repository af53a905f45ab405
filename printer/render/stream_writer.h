// The printer stream writer: everything the driver sends to the device, as
// one stream per job through WritePrinter on the record's printer handle.
#pragma once

#include <functional>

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

// Failures end the job. A write the port fails (or answers taking nothing)
// sets the record's abort flag; a stage that cannot produce the page's data
// calls AbortJob. From then on every writer call of the job fails at once
// without writing.

// Sends bytes of the job to the record's printer, continuing a short write
// until every byte is taken. False when the job is aborted or the port fails;
// a failing port aborts the job.
bool SendToPort(DeviceRecord* record, const void* data, size_t count);
// Ends a job that cannot go on. While the port still takes data the open
// page gets its trailer and the job its end, so the printer is left between
// jobs; then the job is marked aborted. Does nothing on an aborted job.
void AbortJob(DeviceRecord* record);

// Takes the writer for this record's job and allocates the output buffer.
// FALSE (ERROR_NOT_ENOUGH_MEMORY) when the buffer cannot be had; the writer is
// then free again and every later writer call of the record fails.
BOOL BeginJob(DeviceRecord* record);
BOOL WritePageHeader(DeviceRecord* record);
// TRUE, FALSE on a failed write or compression, kLockFailed without an output buffer.
LONG WriteBandData(DeviceRecord* record, const Band& band);
// One compressed block of a band as the writer makes it, with the band
// header's fields of its page.
struct CompressedBlock {
    const BYTE* bytes = nullptr;  // in the record's output buffer
    DWORD length = 0;
    DWORD lines = 0;
    DWORD firstLine = 0;    // of the block within the band
    DWORD rasterWidth = 0;  // the page's raster as the band header declares it
    DWORD rasterHeight = 0;
    DWORD padded = 0;       // width of the block's lines, a multiple of 32
    DWORD perBlock = 0;     // lines per block
};
// Takes each block of a band; false stops the band (which then fails).
using BlockSink = std::function<bool(DeviceRecord*, const CompressedBlock&)>;
// The band steps the writer and the page spool share: repacking, the 1200-dpi
// extension of the page's last band, blocks of the record's lines per block,
// the dot count, toner-save thinning and compression. Each block goes to the
// sink; the page's block and line counts grow after the sink took it.
// TRUE, FALSE, or kLockFailed as WriteBandData.
LONG CompressBand(DeviceRecord* record, const Band& band, const BlockSink& sink);

// One block read back from the page spool; the band header is built from the
// spooled page's width and lines and sent before the page's first block.
BOOL WriteSpooledBlock(DeviceRecord* record, const BYTE* block, DWORD length, DWORD blockWidth, DWORD blockLines);
BOOL WritePageTrailer(DeviceRecord* record);
BOOL WriteBlankPage(DeviceRecord* record);
BOOL WriteDuplexPause(DeviceRecord* record);
// Ends the job: writes the job end when the prologue went out, then always
// frees the writer and the output buffer. Safe to call more than once and on
// an aborted or never-begun job; FALSE for an aborted one.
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
// Sets the dot count the page trailer reports (a page replayed from the spool).
void SetPageDotCount(DWORD count);

}  // namespace render

namespace render::test {

// Replaces the JBIG block compressor (null restores the real one).
using Compressor = LONG (*)(const BYTE* source, BYTE* output, DWORD sourceLength, DWORD outputSize,
                            DWORD bytesPerLine, DWORD blocksBefore, DWORD templ, DWORD atMode, DWORD tx);
void SetCompressor(Compressor compressor);
// Makes the next `count` output buffer allocations or growths fail.
void FailOutputBuffer(int count);

}  // namespace render::test
