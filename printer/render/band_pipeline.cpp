#include "band_pipeline.h"

#include <algorithm>
#include <cstring>

#include "common/band_rotation.h"
#include "marks.h"
#include "nup_composer.h"
#include "page_spool.h"
#include "stream_writer.h"

namespace render {

namespace {

constexpr DWORD kChunkBytes = 0x80000;

bool TurnedLayout(const DeviceRecord& r) { return (r.bandLayout & kLayoutTurned) != 0; }
bool Turned180(const DeviceRecord& r) { return (r.flags & kFlagTurned180) != 0; }

BYTE ReverseBits(BYTE b) {
    b = static_cast<BYTE>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<BYTE>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return static_cast<BYTE>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

void Invert(BYTE* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<BYTE>(~bytes[i]);
}

void ClearBand(DeviceRecord* r) { std::fill(r->bandBuffer.begin(), r->bandBuffer.end(), BYTE{0xFF}); }

// Page widths and band widths are whole multiples of 32 pixels, so turning a
// whole stored row, or a band from its last byte column, keeps the picture in
// place.
// A straight band: flipped in place for a page turned by 180 degrees (bytes in
// reverse order, each byte's bits reversed), then inverted to device polarity.
// False when the band cannot go out.
bool OutputStraightBand(DeviceRecord* r) {
    const DWORD lines = r->currentBandHeight;
    const size_t bytes = static_cast<size_t>(r->bandBytesPerLine) * lines;
    if (bytes > r->bandBuffer.size()) return false;
    BYTE* rows = r->bandBuffer.data();
    if (Turned180(*r)) {
        std::reverse(rows, rows + bytes);
        for (size_t i = 0; i < bytes; ++i) rows[i] = ReverseBits(rows[i]);
    }
    if (!r->negative) Invert(rows, bytes);
    return HandOnBand(r, r->bandWidth, lines, r->bandBytesPerLine, rows, static_cast<DWORD>(r->bandBuffer.size()));
}

// A turned band of B lines and A columns goes out as A output lines of B
// pixels, in chunks of c output lines through the rotation buffer. False when
// the band cannot go out (a chunk size that breaks the rotation's rule, or a
// chunk the writer refuses).
bool OutputTurnedBand(DeviceRecord* r) {
    const DWORD B = r->bandHeight;
    const DWORD A = r->currentBandWidth;
    // Pages placed side by side on a sheet (4 or 9) keep their lines to
    // whole bytes, as the composer places them at any bit position.
    const bool sideBySide = r->pagesPerSheet == 4 || r->pagesPerSheet == 9;
    const DWORD outBytes = sideBySide ? (B + 7) / 8 : (B + 31) / 32 * 4;
    if (outBytes == 0 || A == 0 || r->rotationBuffer.size() < kRotationBufferSize ||
        static_cast<size_t>(B) * r->bandBytesPerLine > r->bandBuffer.size())
        return false;
    DWORD c = 0;
    if (sideBySide || r->posterTiles > 1 || r->pagesPerSheet == 2) {
        c = kChunkBytes / outBytes / 8 * 8;
        // A poster tile's chunks end on whole blocks of its band header, or
        // the stripes inside the page come out short and the page cannot be
        // decoded: chunks of a multiple of both 8 and the lines per block.
        const DWORD perBlock = r->linesPerBlock;
        if (r->posterTiles > 1 && perBlock != 0 && c < A) {
            DWORD unit = perBlock;
            while (unit % 8 != 0) unit += perBlock;
            if (unit <= kChunkBytes / outBytes) c = kChunkBytes / outBytes / unit * unit;
        }
    } else {
        c = r->linesPerBlock;
        if (kChunkBytes / outBytes < c) return false;
    }
    if (c == 0 || (c < A && c % 8 != 0)) return false;
    const DWORD chunks = (A + c - 1) / c;
    r->lastBandIndex += chunks - 1;
    r->currentBandIndex += chunks - 1;

    const bool reversed = Turned180(*r);
    const DWORD stride = r->bandBytesPerLine;
    const BYTE* band = r->bandBuffer.data();
    BYTE* out = r->rotationBuffer.data();
    for (DWORD done = 0; done < A; done += c) {
        const DWORD n = std::min(c, A - done);
        const DWORD byteColumns = (n + 7) / 8;
        const size_t written = static_cast<size_t>(byteColumns) * 8 * outBytes;
        if (written > r->rotationBuffer.size()) return false;
        for (DWORD k = 0; k < byteColumns * 8; ++k)
            std::memset(out + static_cast<size_t>(k) * outBytes + B / 8, 0xFF, outBytes - B / 8);
        const BYTE* source = reversed ? band + (A - 1 - done) / 8 : band + static_cast<size_t>(B - 1) * stride + done / 8;
        printer::RotateBand(source, out, static_cast<std::int32_t>(stride), static_cast<std::int32_t>(outBytes),
                            static_cast<std::int32_t>(B), static_cast<std::int32_t>(byteColumns), reversed ? -1 : 1);
        if (!r->negative) Invert(out, static_cast<size_t>(n) * outBytes);
        if (!HandOnBand(r, B, n, outBytes, out, static_cast<DWORD>(kRotationBufferSize))) return false;
    }
    return true;
}

bool EndPage(DeviceRecord* r) {
    if (ComposesSheets(*r)) {
        // The sheet ends when the composer has placed its last page.
        bool complete = false;
        if (!NupPageEnd(r, &complete)) {
            AbortJob(r);
            return false;
        }
        return !complete || CloseOutputPage(r);
    }
    return CloseOutputPage(r);
}

POINTL TileOrigin(const DeviceRecord& r) {
    if (r.posterTiles <= 1) return {0, 0};
    const PageExtent e = BandExtent(r);
    const DWORD tiles = r.posterTiles;
    const DWORD t = (r.pagesStarted == 0 ? 0 : r.pagesStarted - 1) % (tiles * tiles);
    return {static_cast<LONG>(t % tiles) * e.w, static_cast<LONG>(t / tiles) * e.h};
}

}  // namespace

PageExtent BandExtent(const DeviceRecord& r) {
    const bool big = (r.flags & kFlagScaleUp) != 0 || r.posterTiles > 1;
    return {big ? r.geometry.unscaledWidth : r.geometry.printableWidth,
            big ? r.geometry.unscaledHeight : r.geometry.printableHeight};
}

bool NeedsSpooling(const DeviceRecord& r) {
    const SHORT duplex = r.settings.dm.dmDuplex;
    const bool copies = r.copies > 1;
    return (r.collate && copies) || r.reverseOrder || duplex == kDuplexManual ||
           ((duplex == kDuplexLongEdge || duplex == kDuplexShortEdge) && copies);
}

bool TurnedBackSide(const DeviceRecord& r) {
    const SHORT duplex = r.settings.dm.dmDuplex;
    if ((duplex != kDuplexLongEdge && duplex != kDuplexShortEdge) || r.pagesStarted % 2 != 0) return false;
    const bool landscape = r.settings.dm.dmOrientation == DMORIENT_LANDSCAPE;
    return (duplex == kDuplexLongEdge && landscape) || (duplex == kDuplexShortEdge && !landscape);
}

bool OpenOutputPage(DeviceRecord* r) {
    ++r->sidesOutput;
    // A spooled page that cannot be stored would be missing from the replay:
    // the job fails rather than print without it.
    const BOOL opened = r->spooling ? OpenPageSpool(r) && BeginSpooledPage(r) : WritePageHeader(r);
    if (opened) return true;
    AbortJob(r);
    return false;
}

bool CloseOutputPage(DeviceRecord* r) {
    // A spooled page ends in the spool file; the printer gets it at the
    // job's end.
    if (r->spooling) {
        if (EndSpooledPage(r)) return true;
        AbortJob(r);
        return false;
    }
    return WritePageTrailer(r) == TRUE;
}

BOOL StartPageOutput(DeviceRecord* r) {
    ++r->pagesStarted;
    r->spooling = NeedsSpooling(*r) ? 1 : 0;
    r->flags &= ~(kFlagTurned180 | kFlagTwoUpInMemory);
    if (r->pagesPerSheet <= 1 && TurnedBackSide(*r)) r->flags |= kFlagTurned180;
    bool opens = true;
    if (ComposesSheets(*r) && !NupPageStart(r, &opens)) {
        // Pages whose rows cannot be kept would print white.
        AbortJob(r);
        return FALSE;
    }
    return !opens || OpenOutputPage(r) ? TRUE : FALSE;
}

bool HandOnBand(DeviceRecord* r, DWORD width, DWORD lines, DWORD bytesPerLine, BYTE* rows, DWORD bufferSize) {
    // A band that does not go out would leave the rest of the page's raster
    // out of step with its band header: the page, and with it the job, fails.
    const Band band{width, lines, bytesPerLine, rows, bufferSize};
    if (ComposesSheets(*r)) {
        if (NupBand(r, band)) return true;
    } else if ((r->spooling ? SpoolBandData(r, band) : WriteBandData(r, band)) == TRUE) {
        return true;
    }
    AbortJob(r);
    return false;
}

POINTL FirstBandOrigin(DeviceRecord* r) {
    const PageExtent e = BandExtent(*r);
    const bool turned = TurnedLayout(*r);
    const LONG extent = std::max<LONG>(turned ? e.w : e.h, 1);
    const DWORD band = std::max<DWORD>(turned ? r->bandWidth : r->bandHeight, 1);
    r->lastBandIndex = (static_cast<DWORD>(extent) + band - 1) / band;
    const DWORD rest = static_cast<DWORD>(extent) % band;
    r->lastBandHeight = rest == 0 ? band : rest;
    r->currentBandIndex = 1;
    r->currentBandWidth = r->bandWidth;
    r->currentBandHeight = r->bandHeight;

    const POINTL tile = TileOrigin(*r);
    r->posterOriginX = tile.x;
    r->posterOriginY = tile.y;
    r->bandOriginX = tile.x;
    r->bandOriginY = tile.y;
    if (Turned180(*r)) {
        if (!turned && static_cast<LONG>(r->bandHeight) < e.h) r->bandOriginY = e.h + tile.y - static_cast<LONG>(r->bandHeight);
        if (turned && static_cast<LONG>(r->bandWidth) < e.w) r->bandOriginX = e.w + tile.x - static_cast<LONG>(r->bandWidth);
    }
    // A single band larger than the page carries only the page's lines.
    if (r->lastBandIndex == 1) {
        if (turned) r->currentBandWidth = r->lastBandHeight;
        else r->currentBandHeight = r->lastBandHeight;
    }
    ClearBand(r);
    return {r->bandOriginX, r->bandOriginY};
}

BOOL NextBandOrigin(DeviceRecord* r, POINTL* next) {
    const bool turned = TurnedLayout(*r);
    DrawMarksIntoBand(r);
    const bool sent = turned ? OutputTurnedBand(r) : OutputStraightBand(r);
    if (!sent) AbortJob(r);

    if (!sent || r->currentBandIndex >= r->lastBandIndex) {
        const bool ended = sent && EndPage(r);
        r->currentBandIndex = 0;
        r->bandOriginX = r->bandOriginY = -1;
        *next = {-1, -1};
        return ended ? TRUE : FALSE;
    }
    ++r->currentBandIndex;
    const PageExtent e = BandExtent(*r);
    LONG& origin = turned ? r->bandOriginX : r->bandOriginY;
    DWORD& size = turned ? r->currentBandWidth : r->currentBandHeight;
    const LONG band = static_cast<LONG>(turned ? r->bandWidth : r->bandHeight);
    const LONG start = turned ? r->posterOriginX : r->posterOriginY;
    const LONG end = start + (turned ? e.w : e.h);
    size = static_cast<DWORD>(band);
    if (Turned180(*r)) {
        origin -= band;
        if (origin < start) {
            size = static_cast<DWORD>(std::max<LONG>(origin + band - start, 0));
            origin = start;
        }
    } else {
        origin += band;
        size = static_cast<DWORD>(std::clamp<LONG>(end - origin, 0, band));
    }
    ClearBand(r);
    *next = {r->bandOriginX, r->bandOriginY};
    return TRUE;
}

}  // namespace render
