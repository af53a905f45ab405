#include "page_entries.h"

#include "band_pipeline.h"
#include "pdev.h"
#include "stream_writer.h"

namespace render {

namespace {

bool BandsSetUp(const DeviceRecord& r) { return (r.bandLayout & (kLayoutStraight | kLayoutTurned)) != 0; }

}  // namespace

BOOL WINAPI DrvStartDoc(SURFOBJ* surface, LPWSTR, DWORD) {
    DeviceRecord* r = ValidateDevice(surface);
    if (r == nullptr) return FALSE;
    if (r->flags & kFlagJobOpen) return TRUE;
    // A job whose writer could not start would lose every page: say so now.
    if (!BeginJob(r)) return FALSE;
    r->flags |= kFlagJobOpen;
    return TRUE;
}

BOOL WINAPI DrvStartPage(SURFOBJ* surface) {
    DeviceRecord* r = ValidateDevice(surface);
    if (r == nullptr) return FALSE;
    if (!BandsSetUp(*r)) return TRUE;
    StartPageOutput(r);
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
    POINTL next = NextBandOrigin(r);
    // A poster page runs through all its tiles within one engine page.
    const DWORD tiles = r->posterTiles * r->posterTiles;
    if (next.x == -1 && next.y == -1 && r->posterTiles > 1 && r->pagesStarted % tiles != 0) {
        StartPageOutput(r);
        next = FirstBandOrigin(r);
    }
    if (origin != nullptr) *origin = next;
    return TRUE;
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
    DeviceRecord* r = ValidateDevice(surface);
    // An aborted job writes nothing more and gives its writer up at once, so
    // the process's next job need not wait for the record to go.
    if (r == nullptr || (flags & ED_ABORTDOC)) {
        DeviceRecord* aborted = surface != nullptr ? RecordOf(surface->dhpdev != nullptr
                                                                  ? surface->dhpdev
                                                                  : reinterpret_cast<DHPDEV>(surface->dhsurf))
                                                   : nullptr;
        if (!IsValidRecord(aborted) || (r == nullptr && !(aborted->flags & kFlagAborted))) return FALSE;
        ReleaseJob(aborted);
        return TRUE;
    }
    const SHORT duplex = r->settings.dm.dmDuplex;
    // A duplex job with an odd number of sides ends with a blank back side.
    if ((r->flags & kFlagJobOpen) && (duplex == 2 || duplex == 3) && r->sidesOutput % 2 == 1) {
        ++r->sidesOutput;
        WriteBlankPage(r);
    }
    EndJob(r);
    r->flags &= ~kFlagJobOpen;
    return TRUE;
}

}  // namespace render
