/*
 * Builds one print job's byte stream and passes it to the spooler through SendToPort. The calls
 * run BeginJob, then for each page WritePageHeader, its blocks and WritePageTrailer, then EndJob;
 * the first page header also carries the job prologue. Flags in the record remember which headers
 * are still open, so the closing calls write only what is due, and a blocksWritten of zero means
 * the page's band header has yet to go out. The sum, slot position and dot count gathered along
 * the way feed the trailer. A failed write sets the abort flag, which stops later writes.
 */
#include "stream_writer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "device_tables.h"
#include "firmware_block.h"
#include "jbig_block.h"
#include "nup_composer.h"
#include "packets.h"
#include "page_spool.h"
#include "raster_ops.h"
#include "win/error.h"
#include "win/memory.h"
#include "win/spooler.h"

namespace render {

namespace {

// The writer is one per process: one job at a time holds it.
struct Writer {
    std::mutex mutex;
    std::condition_variable freed;
    bool busy = false;
};

Writer& TheWriter() {
    static Writer writer;
    return writer;
}

// Belong to the job that holds the writer.
std::atomic<DWORD> g_slotPosition{0};
std::atomic<DWORD> g_dotCount{0};

std::atomic<int> g_failOutputBuffer{0};

// A failed exchange reloads n, so two threads cannot use up the same pending failure and the
// counter does not drop below zero.
bool TakeFailure(std::atomic<int>& counter) {
    int n = counter.load();
    while (n > 0)
        if (counter.compare_exchange_weak(n, n - 1)) return true;
    return false;
}

constexpr DWORD RoundUp32(DWORD v) { return (v + 31) / 32 * 32; }
// Clearing the low bit rounds down, for negative values as well: 7 gives 6 and -3 gives -4.
constexpr LONG MakeEven(LONG v) { return v & ~1; }

bool Aborted(const DeviceRecord& r) { return (r.flags & kFlagAborted) != 0; }

bool Send(DeviceRecord* r, const void* data, size_t count) { return SendToPort(r, data, count); }

bool Send(DeviceRecord* r, const std::vector<BYTE>& bytes) { return Send(r, bytes.data(), bytes.size()); }

const ResolutionRow& Dpi(const DeviceRecord& r) { return ResolutionRowOfCode(static_cast<int>(r.resolutionCode)); }

bool Landscape(const DeviceRecord& r) { return r.settings.dm.dmOrientation == DMORIENT_LANDSCAPE; }
bool Turned(const DeviceRecord& r) { return (r.bandLayout & kLayoutTurned) != 0; }

// Paper size in dots, from 0.01 mm, with the x resolution.
LONG Dots(LONG hundredthsMm, int dpi) {
    // The size is first cut to tenths of a millimetre, and the product is formed in 64 bits. A
    // width of 21000 at 600 dpi gives 2100 * 600 * 100 / 25400, which is 4960 dots.
    return static_cast<LONG>(static_cast<long long>(hundredthsMm / 10) * dpi * 100 / 25400);
}

struct RasterSize {
    DWORD width;
    DWORD height;
};

// Width and height of the page's raster as the band header declares them.
RasterSize RasterSizeOf(const DeviceRecord& r) {
    const bool several = r.pagesPerSheet > 1;
    const bool sheet = several || r.posterTiles > 1 || (r.flags & kFlagScaleUp) != 0;
    DWORD w = static_cast<DWORD>(std::max<LONG>(0, sheet ? r.geometry.unscaledWidth : r.geometry.printableWidth));
    DWORD h = static_cast<DWORD>(std::max<LONG>(0, sheet ? r.geometry.unscaledHeight : r.geometry.printableHeight));
    // The swap comes before the rounding, because it is the width as sent that must be a multiple
    // of 32.
    if (Turned(r)) std::swap(w, h);
    if (several) w = RoundUp32(w);
    return {w, h};
}

// The header contains the compressed length of the first block, so it cannot be built until that
// block exists. Width, height, padded width and lines per block are cut to 16 bits, so they must
// stay below 65536.
Packet BandHeader(DWORD width, DWORD height, DWORD padded, DWORD linesPerBlock, DWORD firstLength) {
    Packet p(kCmdBandHeader, 18);
    p.U8(3, 0).U8(4, kCompressionJbig);
    p.U16(5, static_cast<WORD>(width)).U16(7, static_cast<WORD>(height));
    p.U16(9, static_cast<WORD>(padded)).U16(11, static_cast<WORD>(linesPerBlock));
    p.U32(13, firstLength);
    return p;
}

BYTE JobFlags(const DeviceRecord& r) {
    BYTE f = kJobFlagMarkerCancel;
    const SHORT duplex = r.settings.dm.dmDuplex;
    if (duplex == kDuplexLongEdge || duplex == kDuplexShortEdge) f |= kJobFlagDuplex;
    if (duplex == kDuplexManual) f |= kJobFlagManualDuplex;
    if (r.posterTiles > 1) f |= kJobFlagPoster;
    if (r.flags & kFlagWatermark) f |= kJobFlagWatermark;
    if (r.overlayPath[0] != 0) f |= kJobFlagOverlay;
    if (r.pagesPerSheet > 1 || r.booklet) f |= kJobFlagNup;
    return f;
}

// Starts a page's raster: zero sum, slot position after the band header.
bool SendBandHeader(DeviceRecord* r, Packet header) {
    // The header goes out through Send and not SendBlockBytes, so its own bytes are left out of
    // the page sum. Its 18 bytes do count towards the slot position.
    r->pageSum = 0;
    g_slotPosition = 18;
    return Send(r, header.Bytes());
}

void AddToSum(DeviceRecord* r, const BYTE* bytes, size_t count) {
    unsigned sum = r->pageSum;
    for (size_t i = 0; i < count; ++i) sum += bytes[i];
    // The sum wraps at 16 bits: 0xFFF0 plus 0x20 is kept as 0x0010.
    r->pageSum = static_cast<WORD>(sum);
}

// Sends one compressed block of the page's raster.
bool SendBlockBytes(DeviceRecord* r, const BYTE* block, DWORD length) {
    AddToSum(r, block, length);
    g_slotPosition += length;
    return Send(r, block, length);
}

// Sends one compressed block of the page's raster and keeps the counters.
bool SendBlock(DeviceRecord* r, const BYTE* block, DWORD length, DWORD lines) {
    if (!SendBlockBytes(r, block, length)) return false;
    r->linesWritten += lines;
    ++r->blocksWritten;
    return true;
}

// Compresses one block into the output buffer, growing it while the encoder
// asks for more room. The compressed length, or 0 on failure.
DWORD CompressBlock(DeviceRecord* r, const BYTE* rows, DWORD bytes, DWORD bytesPerLine) {
    for (;;) {
        // The buffer's address and size are read again on each pass, since Grow may have moved it.
        OutputBuffer& out = *r->output;
        const LONG result = JbigBlock(rows, out.data(), bytes, static_cast<DWORD>(out.size()), bytesPerLine,
                                      r->blocksWritten);
        if (result > 0) return static_cast<DWORD>(result);
        if (!NeedsLargerBuffer(result)) {
            // The encoder refused its arguments: retrying cannot help.
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // The negated result is taken as the number of bytes missing. It is added to the present
        // size and rounded up to a whole step, so being one byte short still gains room for more.
        // Widening before the negation avoids overflow for the lowest LONG.
        const size_t wanted = (out.size() + static_cast<size_t>(-static_cast<long long>(result)) +
                               kOutputBufferStep - 1) / kOutputBufferStep * kOutputBufferStep;
        if (!out.Grow(wanted)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------

bool SendToPort(DeviceRecord* r, const void* data, size_t count) {
    if (Aborted(*r)) return false;
    const BYTE* bytes = static_cast<const BYTE*>(data);
    while (count > 0) {
        // A DWORD cannot hold every size_t, so larger data goes out in pieces of at most 1 GiB.
        const DWORD ask = static_cast<DWORD>(std::min<size_t>(count, 0x40000000));
        DWORD written = 0;
        const BOOL ok = WritePrinter(r->printer, const_cast<BYTE*>(bytes), ask, &written);
        // A successful write of zero bytes would loop forever, and a count above the request would
        // make the unsigned remainder wrap. Both are treated as a port failure; the port's own
        // error code is kept when it reported one.
        if (!ok || written == 0 || written > ask) {
            // The port refused the rest: nothing later in the job may follow
            // bytes it never took.
            if (ok) SetLastError(ERROR_WRITE_FAULT);
            r->flags |= kFlagAborted;
            return false;
        }
        bytes += written;
        count -= written;
    }
    return true;
}

std::unique_ptr<OutputBuffer> OutputBuffer::Allocate(size_t size) {
    if (TakeFailure(g_failOutputBuffer)) return nullptr;
    auto* bytes = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size));
    if (bytes == nullptr) return nullptr;
    auto buffer = std::make_unique<OutputBuffer>();
    buffer->bytes_ = bytes;
    buffer->size_ = size;
    return buffer;
}

OutputBuffer::~OutputBuffer() { HeapFree(GetProcessHeap(), 0, bytes_); }

bool OutputBuffer::Grow(size_t size) {
    // The buffer never shrinks, so room gained for one block serves the later ones.
    if (size <= size_) return true;
    if (TakeFailure(g_failOutputBuffer)) return false;
    auto* bytes = static_cast<BYTE*>(HeapReAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes_, size));
    // When HeapReAlloc fails the old block remains valid and owned here, so the members are left
    // as they are.
    if (bytes == nullptr) return false;
    bytes_ = bytes;
    size_ = size;
    return true;
}

JobSlot::JobSlot() {
    Writer& w = TheWriter();
    std::unique_lock lock(w.mutex);
    // The mutex is held only while the flag is tested and set, not for the length of the job. The
    // predicate makes a spurious wake-up go back to waiting.
    w.freed.wait(lock, [&] { return !w.busy; });
    w.busy = true;
}

JobSlot::~JobSlot() {
    Writer& w = TheWriter();
    {
        std::lock_guard lock(w.mutex);
        w.busy = false;
    }
    // One waiter is enough to wake, since only one can take the slot; notifying after the unlock
    // lets it get the mutex without blocking on this thread.
    w.freed.notify_one();
}

DWORD PageDotCount() { return g_dotCount; }
// WritePageHeader zeroes this count, so a replayed page must set it after its header and before
// its trailer.
void SetPageDotCount(DWORD count) { g_dotCount = count; }

BOOL BeginJob(DeviceRecord* r) {
    // A record that already holds the slot keeps it: building a second one here would wait for
    // itself. The flags cleared next make the first page header send the prologue again.
    if (!r->job) r->job = std::make_unique<JobSlot>();
    r->flags &= ~(kFlagPrologue | kFlagPageHeader);
    r->output = OutputBuffer::Allocate(kOutputBufferStart);
    if (!r->output) {
        r->job.reset();
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return TRUE;
}

PageOffsets ComputePageOffsets(const DeviceRecord& r) {
    const int dpi = Dpi(r).xDpi;
    // The default margin is 55/254 inch, or 5.5 mm, made even: at 600 dpi 33000 / 254 is 129, plus
    // 1 is 130.
    const LONG m = MakeEven(dpi * 55 / 254 + 1);
    LONG x = m, y = m;
    const LONG paperW = Dots(r.geometry.paperWidth, dpi);
    const LONG paperL = Dots(r.geometry.paperLength, dpi);
    const bool landscape = Landscape(r);
    const bool turned = Turned(r);
    if (r.pagesPerSheet > 1) {
        LONG sheetW = r.geometry.unscaledWidth, sheetH = r.geometry.unscaledHeight;
        if (turned) std::swap(sheetW, sheetH);
        LONG pw = paperW, pl = paperL;
        // With two pages per sheet the paper's sides are swapped when landscape and turned are
        // both true or both false; with other counts, when just one of them is true.
        const bool disagree = r.pagesPerSheet == 2 ? (!landscape && !turned) || (landscape && turned)
                                                   : (!landscape && turned) || (landscape && !turned);
        if (disagree) std::swap(pw, pl);
        // Centres the sheet using its width rounded up to 32, the width the raster is sent with.
        // Paper of 4960 dots and a sheet of 4700 give (4960 - 4704 + 1) / 2, which is 128.
        x = MakeEven((pw - static_cast<LONG>(RoundUp32(static_cast<DWORD>(std::max<LONG>(0, sheetW)))) + 1) / 2);
        y = (pl - sheetH + 1) / 2;
    } else if (r.flags & kFlagScaleDown) {
        const SHORT duplex = r.settings.dm.dmDuplex;
        const bool front = r.sidesOutput % 2 == 1 || (duplex != kDuplexLongEdge && duplex != kDuplexShortEdge);
        // Selects which default margins are replaced: 0 keeps both, 1 replaces x, 2 replaces both
        // and 3 replaces y.
        int g;
        if (front)
            g = turned ? 1 : 0;
        else if (duplex == kDuplexLongEdge)
            g = turned ? 3 : 0;
        else
            g = turned ? 1 : 2;
        const LONG P = landscape ? paperW : paperL;
        const LONG A = landscape ? paperL : paperW;
        const LONG W = r.geometry.unscaledWidth, H = r.geometry.unscaledHeight;
        const LONG w = r.geometry.printableWidth, h = r.geometry.printableHeight;
        auto up32 = [](LONG v) { return static_cast<LONG>(RoundUp32(static_cast<DWORD>(std::max<LONG>(0, v)))); };
        // Moves the scaled-down page to the far end of the centred full-size area. On a turned
        // page the height is sent as the width, hence h is rounded up. With A 4960, H 4700 and h
        // 2350 this is 130 + 4700 - 2368 + 1 = 2463, made even as 2462.
        if (g == 1) x = MakeEven((A - H) / 2 + H - up32(h) + 1);
        if (g == 2) {
            x = MakeEven((P - W) / 2 + W - up32(w) + 1);
            y = (A - H) / 2 + H - h;
        }
        if (g == 3) y = (P - W) / 2 + W - w;
    }
    // A raster larger than the paper can give a negative offset, which the header's 16-bit field
    // would turn into a huge one; the margin is used instead.
    if (x < 0) x = m;
    if (y < 0) y = m;
    return {x, y};
}

BOOL WritePageHeader(DeviceRecord* r) {
    if (Aborted(*r)) return FALSE;
    // This zero is what makes the page's first block send a band header and restart the line
    // count.
    r->blocksWritten = 0;
    if (!r->output) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Section s;
    if (!(r->flags & kFlagPrologue)) {
        if (auto firmware = ReadFirmwareBlock(); !firmware.empty() && !Send(r, firmware)) return FALSE;
        s.Append(kPjlPrologue, kPjlPrologueLength);
        s.Zeros(kPjlPrologueSlots - kPjlPrologueLength);
        s.Slot(std::move(Packet(kCmdJobStart, 6).U8(3, 0).U8(4, JobFlags(*r))));
        s.Slot(std::move(Packet(kCmdTonerSave, 5).U8(3, r->tonerSave ? 1 : 0)));
        s.Slot(std::move(Packet(kCmdDensity, 5).U8(3, static_cast<BYTE>(r->density))));
        // Set before the bytes are sent, but a failed Send aborts the job, and then EndJob writes
        // no job end on the strength of this flag.
        r->flags |= kFlagPrologue;
    }
    const ResolutionRow& dpi = Dpi(*r);
    const PageOffsets offsets = ComputePageOffsets(*r);
    Packet header(kCmdPageHeader, 18);
    header.U8(3, static_cast<BYTE>(r->geometry.devicePaperCode)).U8(4, static_cast<BYTE>(r->deviceMedia));
    // Resolutions are sent in tens of dpi so that they fit a byte: 600 becomes 60.
    header.U8(5, static_cast<BYTE>(dpi.xDpi / 10)).U8(6, static_cast<BYTE>(dpi.yDpi / 10));
    header.U8(7, static_cast<BYTE>(r->deviceTray)).U8(8, r->geometry.rotatedFeed ? kPageRotatedFeed : 0);
    header.U16(9, static_cast<WORD>(r->copies));
    header.U16(11, static_cast<WORD>(offsets.x)).U16(13, static_cast<WORD>(offsets.y));
    header.U16(15, static_cast<WORD>(r->sidesOutput));
    s.Slot(std::move(header));

    // This packet goes out for each page, with its sizes filled in just for the custom paper code.
    Packet custom(kCmdCustomSize, 12);
    if (r->geometry.devicePaperCode == kCustomDeviceCode) {
        LONG w = r->geometry.unscaledWidth, h = r->geometry.unscaledHeight;
        if (Landscape(*r)) std::swap(w, h);
        // Matches the four extra lines that the band header declares at this resolution.
        if (r->resolutionCode == 4) h += 4;
        custom.U16(3, static_cast<WORD>(Dots(r->geometry.paperWidth, dpi.xDpi)));
        custom.U16(5, static_cast<WORD>(Dots(r->geometry.paperLength, dpi.xDpi)));
        custom.U16(7, static_cast<WORD>(w)).U16(9, static_cast<WORD>(h));
    }
    s.Slot(std::move(custom));
    s.Slot(Packet(kCmdPageStart, 4));
    // A page that ends before its raster starts still closes on the grid and
    // reports no dots of an earlier page.
    g_slotPosition = 0;
    g_dotCount = 0;
    if (!Send(r, s.bytes())) return FALSE;
    // Set only after the header was taken, so a trailer is written only for a page the port has
    // seen begin.
    r->flags |= kFlagPageHeader;
    return TRUE;
}

LONG CompressBand(DeviceRecord* r, const Band& band, const BlockSink& sink) {
    if (Aborted(*r)) return FALSE;
    if (!r->output) {
        SetLastError(ERROR_INVALID_HANDLE);
        return kLockFailed;
    }
    const RasterSize raster = RasterSizeOf(*r);
    const DWORD padded = RoundUp32(band.width);
    const DWORD width = std::max(raster.width, padded);
    const DWORD bpl = padded / 8;
    // An empty band succeeds without touching the page's counters, and the return keeps the
    // division below from a zero divisor.
    if (bpl == 0 || band.lines == 0) return TRUE;
    const DWORD perBlock = r->linesPerBlock != 0 ? r->linesPerBlock : std::max<DWORD>(1, kMaxBlockBytes / bpl);
    DWORD height = raster.height;
    const bool hiRes = r->resolutionCode == 4;
    if (r->blocksWritten == 0) {
        // A new page: its own line count starts again.
        r->linesWritten = 0;
        if (hiRes) r->lineLimit = raster.height;
    }
    if (hiRes) height += 4;
    // At 1200 dpi the header declares four lines more than the page; they are
    // sent as zero lines after the page's last band.
    const bool extend = hiRes && r->linesWritten < r->lineLimit && r->linesWritten + band.lines >= r->lineLimit;
    const DWORD lines = band.lines + (extend ? 4 : 0);

    const BYTE* rows = band.rows;
    // A working copy is needed when the stride differs, when zero lines are added, or when
    // thinning would otherwise overwrite the caller's rows. Its zero fill supplies the padding on
    // the right and the four extra lines.
    if (band.bytesPerLine != bpl || extend || r->tonerSave) {
        r->workLines.assign(static_cast<size_t>(lines) * bpl, 0);
        const DWORD copy = std::min(band.bytesPerLine, bpl);
        for (DWORD y = 0; y < band.lines; ++y)
            std::memcpy(&r->workLines[static_cast<size_t>(y) * bpl], band.rows + static_cast<size_t>(y) * band.bytesPerLine,
                        copy);
        rows = r->workLines.data();
    }

    for (DWORD done = 0; done < lines;) {
        const DWORD blockLines = std::min(perBlock, lines - done);
        const DWORD bytes = blockLines * bpl;
        // The const is cast away for the thinning alone, and in that case rows already points at
        // the working copy.
        BYTE* block = const_cast<BYTE*>(rows) + static_cast<size_t>(done) * bpl;
        if (r->blocksWritten == 0) g_dotCount = 0;
        // Dots are counted before thinning, so the reported count is that of the full page even
        // with toner save on.
        g_dotCount += CountDots(block, bytes);
        if (r->tonerSave) TonerSaveThin(block, bytes, static_cast<int>(r->resolutionCode));
        const DWORD length = CompressBlock(r, block, bytes, bpl);
        if (length == 0) return FALSE;
        // The bytes lie in the output buffer, which the next block overwrites, so the sink must
        // use or copy them before it returns.
        const CompressedBlock out{r->output->data(), length, blockLines, done, width, height, padded, perBlock};
        if (!sink(r, out)) return FALSE;
        // The counters grow after the sink returns, so that it still sees zero blocks written for
        // the page's first block.
        r->linesWritten += blockLines;
        ++r->blocksWritten;
        done += blockLines;
    }
    return TRUE;
}

LONG WriteBandData(DeviceRecord* r, const Band& band) {
    return CompressBand(r, band, [](DeviceRecord* record, const CompressedBlock& b) {
        if (record->blocksWritten == 0 &&
            !SendBandHeader(record, BandHeader(b.rasterWidth, b.rasterHeight, b.padded, b.perBlock, b.length)))
            return false;
        // CompressBand updates the line and block counters itself; SendBlock here would count each
        // block twice.
        return SendBlockBytes(record, b.bytes, b.length);
    });
}

BOOL WriteSpooledBlock(DeviceRecord* r, const BYTE* block, DWORD length, DWORD blockWidth, DWORD blockLines) {
    if (Aborted(*r)) return FALSE;
    // The first block's line count is declared as the lines per block for the whole page, so a
    // page must be replayed from its first block onwards.
    if (r->blocksWritten == 0 &&
        !SendBandHeader(r, BandHeader(RoundUp32(r->spoolWidthBits), r->spoolLines, RoundUp32(blockWidth), blockLines,
                                      length)))
        return FALSE;
    return SendBlock(r, block, length, blockLines) ? TRUE : FALSE;
}

namespace {

// The page trailer and the job end, also written when a job is aborted while
// the port still takes data.
bool PutPageTrailer(DeviceRecord* r) {
    // Without an open page there is nothing to close, so a repeated call writes nothing.
    if (!(r->flags & kFlagPageHeader)) return true;
    Section s;
    s.Append(kRasterEndMarker, sizeof kRasterEndMarker);
    s.Zeros(32);
    // The marker and its 32 zeros must be counted before the padding is worked out, as the padding
    // depends on where the raster ends within a slot.
    g_slotPosition += static_cast<DWORD>(s.size());
    s.Zeros(PadToSlot(g_slotPosition));
    // The end marker belongs to the page sum, so it is added before the sum packet is built; the
    // zeros would not change it.
    AddToSum(r, kRasterEndMarker, sizeof kRasterEndMarker);
    // The section began inside a slot: the packet's slot is padded by itself.
    s.Append(Packet(kCmdPageSum, 6).U16(3, r->pageSum).Bytes());
    s.Zeros(kSlot - 6);
    r->pageSum = 0;
    if (!Send(r, s.bytes())) return false;

    Packet dots(kCmdDotCount, 8);
    dots.U32(3, g_dotCount);
    if (!Send(r, dots.Bytes())) return false;
    // These 24 zeros bring the 8-byte dot count packet to 32 bytes.
    const std::vector<BYTE> zeros(24, 0);
    if (!Send(r, zeros)) return false;

    Section end;
    end.Slot(Packet(kCmdPageEnd, 4));
    if (!Send(r, end.bytes())) return false;
    r->flags &= ~kFlagPageHeader;
    return true;
}

bool PutJobEnd(DeviceRecord* r) {
    if (!(r->flags & kFlagPrologue)) return true;
    Section s;
    s.Slot(std::move(Packet(kCmdEndOfData, 5).U8(3, 0x80)));
    s.Slot(Packet(kCmdJobEnd, 4));
    s.Append(kPjlEpilogue, kPjlEpilogueLength);
    if (!Send(r, s.bytes())) return false;
    r->flags &= ~kFlagPrologue;
    return true;
}

}  // namespace

BOOL WritePageTrailer(DeviceRecord* r) {
    if (Aborted(*r)) return FALSE;
    return PutPageTrailer(r) ? TRUE : FALSE;
}

BOOL WriteBlankPage(DeviceRecord* r) {
    if (!WritePageHeader(r)) return FALSE;
    const RasterSize raster = RasterSizeOf(*r);
    const DWORD width = RoundUp32(raster.width);
    const DWORD height = raster.height;
    // Lines of no bytes (a zero-width page, which only a damaged spool file
    // gives) all fit one block: one per line would send a block for each of
    // up to 65535 lines, again for every copy.
    DWORD perBlock = width >= 8 ? kMaxBlockBytes / (width / 8) : height;
    // The lower limit of one keeps the loop below advancing when a single line is larger than
    // kMaxBlockBytes.
    perBlock = std::max<DWORD>(1, std::min(perBlock, height));
    g_dotCount = 0;
    if (!SendBandHeader(r, BandHeader(width, height, width, perBlock, sizeof kBlankFirstBlock))) return FALSE;
    // The first block is a fixed blank one and the others only end their stripe. With 1000 lines
    // and 300 per block, the blocks cover 300, 300, 300 and 100 lines.
    for (DWORD done = 0; done < height; done += perBlock) {
        const DWORD lines = std::min(perBlock, height - done);
        const bool first = done == 0;
        if (!SendBlock(r, first ? kBlankFirstBlock : kEndOfStripe,
                       first ? sizeof kBlankFirstBlock : sizeof kEndOfStripe, lines))
            return FALSE;
    }
    return WritePageTrailer(r);
}

BOOL WriteDuplexPause(DeviceRecord* r) {
    Section endOfData;
    endOfData.Slot(std::move(Packet(kCmdEndOfData, 5).U8(3, 0x80)));
    Section pause;
    pause.Slot(Packet(kCmdDuplexPause, 4));
    const auto& a = endOfData.bytes();
    const auto& b = pause.bytes();
    // Each packet, 5 and 4 bytes long, is written apart from the zeros that fill its slot, and the
    // chain stops at the first write that fails.
    const bool ok = Send(r, a.data(), 5) && Send(r, a.data() + 5, a.size() - 5) && Send(r, b.data(), 4) &&
                    Send(r, b.data() + 4, b.size() - 4);
    if (!ok) {
        r->flags |= kFlagAborted;
        return FALSE;
    }
    return TRUE;
}

BOOL EndJob(DeviceRecord* r) {
    // An aborted job has already written all it ever will.
    const BOOL result = !Aborted(*r) && PutJobEnd(r) ? TRUE : FALSE;
    // The buffer is freed before the slot, as giving up the slot may let a waiting job start at
    // once.
    r->output.reset();
    r->job.reset();
    return result;
}

void AbortJob(DeviceRecord* r) {
    if (Aborted(*r)) return;
    // The port still takes data: the open page gets its trailer and the job
    // its end, so the printer reads a page that ends where it ends and is
    // ready for the next job. A failed write on the way aborts at once.
    if (PutPageTrailer(r)) PutJobEnd(r);
    // Set only after the closing writes, because SendToPort refuses to send anything once this
    // flag is up.
    r->flags |= kFlagAborted;
    // Nothing of the job's spooled or stored pages will be printed.
    ClosePageSpool(r);
    CloseNupStore(r);
}

void ReleaseJob(DeviceRecord* r) {
    // With these flags cleared, a later trailer or job end finds nothing open and writes nothing.
    // The abort flag is left as it was.
    r->flags &= ~(kFlagPrologue | kFlagPageHeader | kFlagJobOpen);
    r->output.reset();
    r->job.reset();
}

}  // namespace render

namespace render::test {

void FailOutputBuffer(int count) { g_failOutputBuffer = count; }

}  // namespace render::test
