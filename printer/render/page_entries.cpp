#include "page_entries.h"

#include "band_pipeline.h"
#include "hooks_brush.h"
#include "marks.h"
#include "nup_composer.h"
#include "page_spool.h"
#include "pdev.h"
#include "stream_writer.h"

namespace render {

namespace {

bool BandsSetUp(const DeviceRecord& r) { return (r.bandLayout & (kLayoutStraight | kLayoutTurned)) != 0; }

}  // namespace

BOOL WINAPI DrvStartDoc(SURFOBJ* surface, LPWSTR, DWORD) {
    DeviceRecord* r = CheckedRecord(surface);
    if (r == nullptr) return FALSE;
    // A new job owes nothing to an aborted earlier one of the record.
    if (!(r->flags & kFlagJobOpen)) r->flags &= ~kFlagAborted;
    if (ValidateDevice(surface) == nullptr) return FALSE;
    if (r->flags & kFlagJobOpen) return TRUE;
    // A missing or malformed overlay file leaves the job without overlay.
    if (r->overlayPath[0] != 0 && r->overlayBitmap == nullptr) r->overlayBitmap = LoadOverlayBitmap(r->overlayPath);
    // A job whose writer could not start would lose every page: say so now.
    if (!BeginJob(r)) return FALSE;
    r->flags |= kFlagJobOpen;
    return TRUE;
}

BOOL WINAPI DrvStartPage(SURFOBJ* surface) {
    DeviceRecord* r = ValidateDevice(surface);
    if (r == nullptr) return FALSE;
    if (!BandsSetUp(*r)) return TRUE;
    if (!StartPageOutput(r)) return FALSE;
    if (r->flags & kFlagOneBand) {
        POINTL origin{};
        DrvStartBanding(surface, &origin);
    }
    return TRUE;
}

BOOL WINAPI DrvStartBanding(SURFOBJ* surface, POINTL* origin) {
    DeviceRecord* r = ValidateDevice(surface);
    if (r == nullptr || surface->iType != STYPE_DEVICE || !BandsSetUp(*r)) return FALSE;
    const POINTL first = FirstBandOrigin(r);
    if (origin != nullptr) *origin = first;
    return TRUE;
}

BOOL WINAPI DrvNextBand(SURFOBJ* surface, POINTL* origin) {
    DeviceRecord* r = ValidateDevice(surface);
    if (r == nullptr || !BandsSetUp(*r)) return FALSE;
    POINTL next{};
    BOOL ok = NextBandOrigin(r, &next);
    // A poster page runs through all its tiles within one engine page.
    const DWORD tiles = r->posterTiles * r->posterTiles;
    if (ok && next.x == -1 && next.y == -1 && r->posterTiles > 1 && r->pagesStarted % tiles != 0) {
        ok = StartPageOutput(r);
        if (ok) next = FirstBandOrigin(r);
    }
    if (origin != nullptr) *origin = next;
    return ok;
}

BOOL WINAPI DrvQueryPerBandInfo(SURFOBJ* surface, PERBANDINFO* info) {
    DeviceRecord* r = ValidateDevice(surface);
    if (r == nullptr || info == nullptr) return FALSE;
    info->bRepeatThisBand = FALSE;
    info->szlBand = {static_cast<LONG>(r->currentBandWidth), static_cast<LONG>(r->currentBandHeight)};
    // The page's resolution as GDIINFO reported it: the band is not scaled.
    info->ulHorzRes = r->reportedWidth;
    info->ulVertRes = r->reportedHeight;
    return TRUE;
}

BOOL WINAPI DrvSendPage(SURFOBJ* surface) {
    DeviceRecord* r = ValidateDevice(surface);
    if (r == nullptr || !(r->flags & kFlagOneBand)) return FALSE;
    POINTL origin{};
    return DrvNextBand(surface, &origin);
}

BOOL WINAPI DrvEndDoc(SURFOBJ* surface, FLONG flags) {
    if (DeviceRecord* any = CheckedRecord(surface)) FreeClipCache(*any);
    DeviceRecord* r = ValidateDevice(surface);
    if (r == nullptr || (flags & ED_ABORTDOC)) {
        // An aborted job, or one the application abandons, writes nothing
        // more and gives its writer up at once, so the process's next job need
        // not wait for the record to go. Only an abandoned job ends well.
        DeviceRecord* job = r != nullptr ? r : CheckedRecord(surface);
        if (job == nullptr) return FALSE;
        CloseNupStore(job);
        FreeOverlayBitmap(job);
        FreeWatermarkFont(job);
        ClosePageSpool(job);
        ReleaseJob(job);
        return r != nullptr ? TRUE : FALSE;
    }
    const SHORT duplex = r->settings.dm.dmDuplex;
    FreeOverlayBitmap(r);
    FreeWatermarkFont(r);
    BOOL ok = TRUE;
    // A partly filled sheet goes out (to the spool, when spooling) first.
    if (ComposesSheets(*r) && (r->flags & kFlagJobOpen) && !FlushNupSheet(r)) ok = FALSE;
    if (r->spoolIndex != nullptr) {
        // The spooled pages go out now, in the job's order; the replay adds
        // the blank backs of duplex pairs itself.
        if ((r->flags & kFlagJobOpen) && !ReplaySpooledPages(r)) {
            AbortJob(r);
            ok = FALSE;
        }
        ClosePageSpool(r);
    } else if ((r->flags & kFlagJobOpen) && (duplex == kDuplexLongEdge || duplex == kDuplexShortEdge) &&
               r->sidesOutput % 2 == 1) {
        // A duplex job with an odd number of sides ends with a blank back side.
        ++r->sidesOutput;
        if (!WriteBlankPage(r)) {
            AbortJob(r);
            ok = FALSE;
        }
    }
    if (!EndJob(r)) ok = FALSE;
    r->flags &= ~kFlagJobOpen;
    return ok;
}

}  // namespace render
