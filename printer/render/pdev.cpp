/*
 * Builds the driver's device record from a settings record, gives the engine the surfaces to draw
 * on, and takes both down again. EnablePDEV makes the record, CompletePDEV adds the engine's
 * device handle, and EnableSurface needs that handle to associate its surfaces. CheckedRecord and
 * ValidateDevice lead from a surface back to the record. ResetPDEV moves an open job from an old
 * record to a new one, so every file or buffer has one owner when the old record is destroyed. The
 * printable sizes of the last record built are shared by the whole process under a mutex.
 */
#include "pdev.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "device_tables.h"
#include "hooks_brush.h"
#include "marks.h"
#include "nup_composer.h"
#include "page_geometry.h"
#include "page_spool.h"
#include "stream_writer.h"
#include "win/error.h"
#include "win/system.h"

namespace render {

namespace {

// Printable sizes of the last record built, for the spreadsheet host.
struct LastSizes {
    std::mutex mutex;
    LONG printableWidth = 0, printableHeight = 0, unscaledWidth = 0, unscaledHeight = 0;
};
LastSizes& TheLastSizes() {
    static LastSizes s;
    return s;
}

// Limits in bytes for the band buffer: 64 MB when the page goes out as one band, otherwise 4 MB to
// just under 16 MB. The floor ends the retries in EnableSurface.
constexpr DWORD kOneBandLimit = 0x4000000;
constexpr DWORD kBandLimitMax = 0xFF0000;
constexpr DWORD kBandLimitMin = 4 * 1024 * 1024;
constexpr DWORD kBandLimitFloor = 512 * 1024;

// Defaults come first, then the caller's values, then the paper check. dm and p refer to the
// record's own settings, so everything derived below sees the merged and checked values.
void FillFromSettings(DeviceRecord& r, const DEVMODEW* devmode, const WCHAR* deviceName) {
    SettingsRecord& s = r.settings;
    SetDefaultDevmode(&s, deviceName);
    MergeDevmode(&s, devmode);
    ValidatePaperSize(r.printer, &s);
    const DEVMODEW& dm = s.dm;
    const PRIVATE_DEVMODE& p = s.priv;

    r.resolutionCode = static_cast<DWORD>(ResolutionCodeOf(dm.dmPrintQuality));
    // A poster is laid out at 200 percent whatever dmScale says. The scale flags at the end still
    // follow dmScale alone.
    const int scale = p.Poster >= 1 ? 200 : dm.dmScale;
    Geometry g = PageGeometry(dm, static_cast<int>(r.resolutionCode), scale);
    r.pagesPerSheet = p.PagesPerSheet == 0 ? 1 : static_cast<DWORD>(p.PagesPerSheet);
    // A booklet is two pages per sheet even if another number was chosen, and this has to be
    // settled before the geometry is scaled.
    if (p.Booklet) {
        r.booklet = 1;
        r.pagesPerSheet = 2;
    }
    ScaleForPagesPerSheet(g, static_cast<int>(r.pagesPerSheet));
    r.geometry = g;

    r.deviceTray = DeviceTrayCode(dm.dmDefaultSource);
    r.deviceMedia = MediaRowOf(static_cast<int>(dm.dmMediaType)).deviceCode;
    // The cast makes a negative count large, so it is capped as well: -1 becomes 65535 and then
    // 99. A count of 0 stays 0.
    r.copies = std::min<DWORD>(static_cast<WORD>(dm.dmCopies), 99);
    r.collate = dm.dmCollate == 1 ? 1 : 0;
    r.reverseOrder = static_cast<DWORD>(p.ReverseOrder);
    r.duplexMode = dm.dmDuplex;
    r.compressionMode = 2;
    r.bandLayout = kLayoutInitial;
    r.border = static_cast<DWORD>(p.Border);
    r.nupOrder = p.NupOrder <= 0 ? 1 : static_cast<DWORD>(p.NupOrder);
    r.posterTiles = p.Poster >= 1 ? 2 : 1;

    // Watermark and overlay exclude each other: each branch empties the other's name or path.
    // EnableSurface looks at the watermark flag and the overlay path to decide whether a work
    // bitmap is needed.
    if (p.MarkKind == 0) {
        if (p.Watermark.Name[0] != 0) {
            r.flags |= kFlagWatermark;
            r.watermark = p.Watermark;
        }
        r.overlayPath[0] = 0;
    } else if (p.MarkKind == 1) {
        CopyWideString(r.overlayPath, p.OverlayPath, 260);
        r.watermark.Name[0] = 0;
        r.overlayScale = 100;
    }
    r.watermarkPages = r.overlayPages = p.MarkPages;
    r.negative = static_cast<DWORD>(p.Negative);
    r.tonerSave = static_cast<DWORD>(p.TonerSave);
    r.density = static_cast<DWORD>(p.Density);
    // A scale of 0 counts as not set, so like 100 it raises neither flag.
    if (dm.dmScale > 100) r.flags |= kFlagScaleUp;
    if (dm.dmScale != 0 && dm.dmScale < 100) r.flags |= kFlagScaleDown;
}

}  // namespace

DeviceRecord::DeviceRecord() = default;
// A record that goes away with its job's spool or N-up store takes the files along.
DeviceRecord::~DeviceRecord() {
    // After ResetPDEV has handed the spool on, the old record's file handle and index are null and
    // its path is empty, so this call leaves the new owner's file alone.
    ClosePageSpool(this);
    CloseNupStore(this);
    FreeClipCache(*this);
    FreeWatermarkFont(this);
}

bool IsValidRecord(const DeviceRecord* r) {
    return r != nullptr && r->startSignature == kStartSignature && r->size == sizeof(DeviceRecord) &&
           r->endSignature == kEndSignature;
}

DHPDEV EnablePDEV(DEVMODEW* devmode, ULONG patternCount, HSURF* patterns, ULONG gdiInfoSize, GDIINFO* gdiInfo,
                  ULONG devInfoSize, DEVINFO* devInfo, LPWSTR deviceName, HANDLE printer) {
    // The pointer owns the record until the release at the end, so a return on a failed palette
    // also runs the destructor.
    auto record = std::unique_ptr<DeviceRecord>(new (std::nothrow) DeviceRecord);
    if (!record) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    DeviceRecord& r = *record;
    r.printer = printer;
    FillFromSettings(r, devmode, deviceName);
    FillGdiInfo(r, gdiInfo, gdiInfoSize);
    if (!FillDevInfo(r, devInfo, devInfoSize)) return nullptr;
    if (patterns != nullptr) std::fill_n(patterns, patternCount, nullptr);
    {
        // Kept for EnableSurface, which puts these sizes into its own record when the host flags
        // are 4.
        LastSizes& last = TheLastSizes();
        std::lock_guard lock(last.mutex);
        last.printableWidth = r.geometry.printableWidth;
        last.printableHeight = r.geometry.printableHeight;
        last.unscaledWidth = r.geometry.unscaledWidth;
        last.unscaledHeight = r.geometry.unscaledHeight;
    }
    return reinterpret_cast<DHPDEV>(record.release());
}

BOOL ResetPDEV(DHPDEV oldHandle, DHPDEV newHandle) {
    DeviceRecord* o = RecordOf(oldHandle);
    DeviceRecord* n = RecordOf(newHandle);
    if (!IsValidRecord(o) || !IsValidRecord(n)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!(o->flags & kFlagJobOpen)) return TRUE;
    // A sheet composed under the old layout cannot take pages of another: it
    // goes out, partly filled, through the old record's own output, and the
    // page counter moves on to the next whole sheet. The booklet flag and
    // the N-up order count as layout too, as they decide where the sheet's
    // pages already kept belong.
    const bool changed = o->geometry.paperCode != n->geometry.paperCode || o->resolutionCode != n->resolutionCode ||
                         o->deviceTray != n->deviceTray ||
                         o->settings.dm.dmOrientation != n->settings.dm.dmOrientation ||
                         o->pagesPerSheet != n->pagesPerSheet ||
                         (o->pagesPerSheet > 1 && ((o->booklet != 0) != (n->booklet != 0) || o->nupOrder != n->nupOrder));
    // This must come before the output and job move to the new record, because the flush writes
    // through the old one. The counter is rounded up to a whole group: with 4 pages per group, 5
    // pages started become 8, while 4 stay 4.
    if (changed && ComposesSheets(*o)) {
        FlushNupSheet(o);
        const DWORD group = NupGroupSize(*o);
        o->pagesStarted = (o->pagesStarted + group - 1) / group * group;
    }
    n->flags |= kFlagJobOpen | (o->flags & (0x4300 | kFlagAborted));
    n->output = std::move(o->output);
    n->job = std::move(o->job);
    n->overlayBitmap = std::exchange(o->overlayBitmap, nullptr);
    n->spoolFile = std::exchange(o->spoolFile, nullptr);
    std::memcpy(n->spoolPath, o->spoolPath, sizeof n->spoolPath);
    o->spoolPath[0] = 0;  // the new record owns the file now
    n->spoolIndex = std::exchange(o->spoolIndex, nullptr);

    if (changed) {
        const bool duplex = o->duplexMode == 2 || o->duplexMode == 3;
        // An odd number of sides means the last sheet has only its front. With other paper or
        // another tray ahead, a blank back completes that sheet first. Spooled jobs skip this.
        if (!o->spooling && duplex && o->sidesOutput % 2 == 1 &&
            (o->geometry.paperCode != n->geometry.paperCode || o->deviceTray != n->deviceTray)) {
            // The old record writes on through the new record's buffer and job.
            std::swap(o->output, n->output);
            std::swap(o->job, n->job);
            o->flags |= n->flags & (kFlagPrologue | kFlagPageHeader);
            WriteBlankPage(o);
            // The prologue and page header flags describe the output stream, so they go back to
            // the new record together with the buffer and job.
            n->flags = (n->flags & ~(kFlagPrologue | kFlagPageHeader)) | (o->flags & (kFlagPrologue | kFlagPageHeader));
            std::swap(o->output, n->output);
            std::swap(o->job, n->job);
            o->pagesStarted += o->pagesPerSheet;
        }
    } else if (o->pagesPerSheet > 1 && o->pagesStarted > 0) {
        n->nupFile = std::exchange(o->nupFile, nullptr);
        std::memcpy(n->nupPath, o->nupPath, sizeof n->nupPath);
        o->nupPath[0] = 0;  // the new record owns the store now
        n->flags |= o->flags & (kFlagNupGeometry | kFlagNupSheetState);
        n->sheetBytesPerLine = o->sheetBytesPerLine;
        n->sheetLinesPerBlock = o->sheetLinesPerBlock;
        std::copy(std::begin(o->nupSlots), std::end(o->nupSlots), std::begin(n->nupSlots));
        // A two-up sheet in memory holds its first page's partial block:
        // the buffer and its place go along, or those lines are lost.
        n->sheetBuffer = std::move(o->sheetBuffer);
        n->sheetLinesFree = o->sheetLinesFree;
        n->sheetLinesDone = o->sheetLinesDone;
        if (n->flags & kFlagNupGeometry) n->linesPerBlock = o->linesPerBlock;
    }
    // Copied last, so that the rounding and the blank side above are included in the new record's
    // count.
    n->pagesStarted = o->pagesStarted;
    n->sidesOutput = o->sidesOutput;
    n->overlayContext = std::exchange(o->overlayContext, nullptr);
    return TRUE;
}

void CompletePDEV(DHPDEV handle, HDEV device) {
    if (DeviceRecord* r = RecordOf(handle); IsValidRecord(r)) r->engineDevice = device;
}

void DisablePDEV(DHPDEV handle) {
    DeviceRecord* r = RecordOf(handle);
    if (!IsValidRecord(r)) return;
    // The destructor does not delete the palette or the surfaces. The palette goes here, while the
    // record still holds its handle; the surfaces need DisableSurface before this call.
    if (r->palette != nullptr) EngDeletePalette(r->palette);
    FreeOverlayBitmap(r);
    delete r;
}

// Half of the free physical memory, kept within the limits: 20 MB free gives 10 MB, 6 MB free
// gives the minimum of 4 MB, and 1 GB free gives 0xFF0000.
DWORD BandBufferLimit(const DeviceRecord& r) {
    if (r.flags & kFlagOneBand) return kOneBandLimit;
    MEMORYSTATUS m{};
    m.dwLength = sizeof m;
    GlobalMemoryStatus(&m);
    const unsigned long long half = m.dwAvailPhys / 2;
    return static_cast<DWORD>(std::clamp<unsigned long long>(half, kBandLimitMin, kBandLimitMax));
}

HSURF EnableSurface(DHPDEV handle) {
    DeviceRecord* r = RecordOf(handle);
    if (!IsValidRecord(r)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Done before the geometry is saved below, so each retry of the band sizing starts from these
    // sizes too.
    if (LastHostFlags() == 4) {
        LastSizes& last = TheLastSizes();
        std::lock_guard lock(last.mutex);
        r->geometry.printableWidth = last.printableWidth;
        r->geometry.printableHeight = last.printableHeight;
        r->geometry.unscaledWidth = last.unscaledWidth;
        r->geometry.unscaledHeight = last.unscaledHeight;
    }
    // Band sizing works on the record's geometry; keep it to size again.
    const Geometry geometry = r->geometry;
    const DWORD layout = r->bandLayout;
    // Each failed allocation or bitmap halves the limit. From 0xFF0000 the last try is 1044480
    // bytes, since the next half, 522240, is below the floor of 524288.
    for (DWORD limit = BandBufferLimit(*r);; limit /= 2) {
        if (limit < kBandLimitFloor) return nullptr;
        r->geometry = geometry;
        r->bandLayout = layout;
        SizeBands(*r, limit);
        try {
            r->bandBuffer.assign(r->bufferSize, 0);
        } catch (const std::bad_alloc&) {
            continue;
        }
        // The bitmap draws straight into bandBuffer, so the buffer must not be resized or freed
        // while the bitmap exists.
        r->bandBitmap = EngCreateBitmap({static_cast<LONG>(r->bandWidth), static_cast<LONG>(r->bandHeight)},
                                        static_cast<LONG>(r->bandBytesPerLine), BMF_1BPP, BMF_TOPDOWN,
                                        r->bandBuffer.data());
        if (r->bandBitmap != nullptr) break;
    }
    if (r->bandLayout & kLayoutTurned) r->rotationBuffer.assign(kRotationBufferSize, 0);
    const HSURF band = reinterpret_cast<HSURF>(r->bandBitmap);
    // From here on a failure returns with the handles made so far still in the record, where
    // DisableSurface finds them.
    r->bandSurface = EngLockSurface(band);
    if (r->bandSurface == nullptr || !EngAssociateSurface(band, r->engineDevice, 0)) return nullptr;
    const SIZEL size{static_cast<LONG>(r->bandWidth), static_cast<LONG>(r->bandHeight)};
    if ((r->flags & kFlagWatermark) || r->overlayPath[0] != 0) {
        // Given no bits, the engine allocates this bitmap itself and leaves its contents
        // undefined, hence marksOnWork starts as not valid.
        r->workBitmap = EngCreateBitmap(size, 0, BMF_1BPP, BMF_TOPDOWN | BMF_NOZEROINIT, nullptr);
        if (r->workBitmap == nullptr) return nullptr;
        const HSURF work = reinterpret_cast<HSURF>(r->workBitmap);
        if (!EngAssociateSurface(work, r->engineDevice, 0)) return nullptr;
        r->workSurface = EngLockSurface(work);
        if (r->workSurface == nullptr) return nullptr;
        r->marksOnWork.valid = false;
    }
    // The record itself serves as the surface's handle; CheckedRecord falls back on it when the
    // surface has no device set.
    r->deviceSurface = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(r), size, BMF_1BPP);
    if (r->deviceSurface == nullptr) return nullptr;
    // Enlarged and poster pages lose the one-band flag before the test below, so their surface is
    // marked for banding.
    if ((r->flags & kFlagScaleUp) || r->posterTiles > 1) r->flags &= ~kFlagOneBand;
    if (!(r->flags & kFlagOneBand) && !EngMarkBandingSurface(r->deviceSurface)) return nullptr;
    constexpr FLONG kHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_PLGBLT | HOOK_TEXTOUT | HOOK_PAINT |
                             HOOK_STROKEPATH | HOOK_FILLPATH | HOOK_STROKEANDFILLPATH | HOOK_LINETO |
                             HOOK_COPYBITS | HOOK_TRANSPARENTBLT | HOOK_ALPHABLEND | HOOK_GRADIENTFILL;
    static_assert(kHooks == 0x385FF);
    if (!EngAssociateSurface(r->deviceSurface, r->engineDevice, kHooks)) return nullptr;
    return r->deviceSurface;
}

// Surfaces are unlocked before they are deleted, and the band buffer is emptied only after the
// bitmap that uses it is gone. The handles are set to null, so a second call finds nothing to
// release.
void DisableSurface(DHPDEV handle) {
    DeviceRecord* r = RecordOf(handle);
    if (!IsValidRecord(r)) return;
    if (r->bandSurface != nullptr) EngUnlockSurface(std::exchange(r->bandSurface, nullptr));
    if (r->workSurface != nullptr) EngUnlockSurface(std::exchange(r->workSurface, nullptr));
    r->marksOnWork.valid = false;
    for (HSURF s : {reinterpret_cast<HSURF>(r->bandBitmap), reinterpret_cast<HSURF>(r->workBitmap), r->deviceSurface})
        if (s != nullptr) EngDeleteSurface(s);
    r->bandBitmap = nullptr;
    r->workBitmap = nullptr;
    r->deviceSurface = nullptr;
    r->bandBuffer = {};
    r->rotationBuffer = {};
}

// A null surface fails the same check as a foreign one. Aborts are not looked at here, so an
// aborted job still gets its record.
DeviceRecord* CheckedRecord(SURFOBJ* surface) {
    // The engine gives the record as the surface's device, or as the device surface's own handle.
    DeviceRecord* r = nullptr;
    if (surface != nullptr)
        r = reinterpret_cast<DeviceRecord*>(surface->dhpdev != nullptr ? static_cast<void*>(surface->dhpdev)
                                                                          : static_cast<void*>(surface->dhsurf));
    if (!IsValidRecord(r)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return r;
}

// The abort flag stays set once the engine reports an abort, so later calls also return null, and
// ResetPDEV carries it into the new record of an open job.
DeviceRecord* ValidateDevice(SURFOBJ* surface) {
    DeviceRecord* r = CheckedRecord(surface);
    if (r == nullptr) return nullptr;
    r->lastSurface = surface;
    if (EngCheckAbort(surface)) r->flags |= kFlagAborted;
    return (r->flags & kFlagAborted) ? nullptr : r;
}

}  // namespace render
