// The page and band pipeline behind the document, page and band entries:
// the page start, the band origins over the page (and poster tiles), and the
// output of every finished band (180-degree flip, inversion to device
// polarity, quarter turn of turned bands) to the stream writer.
#pragma once

#include "device_record.h"

namespace render {

// Whether the job's pages must go through the page spool.
bool NeedsSpooling(const DeviceRecord& r);
// Whether this page is printed turned by 180 degrees (a back side whose
// duplex binding edge disagrees with the orientation).
bool TurnedBackSide(const DeviceRecord& r);

// Counts the page, decides spooling and the 180-degree turn, and opens the
// output page (sides output + 1, the page header). FALSE when the page cannot
// be opened; the job is then aborted.
BOOL StartPageOutput(DeviceRecord* r);

// Sizes the page's bands and places the first one; returns its origin.
POINTL FirstBandOrigin(DeviceRecord* r);
// Outputs the band just rendered, ends the page after its last band, and
// gives the next band's origin, or (-1, -1) after the page's last band.
// FALSE (origin (-1, -1)) when the band or the page end could not go out;
// the job is then aborted.
BOOL NextBandOrigin(DeviceRecord* r, POINTL* next);

// Opens an output page: sides output + 1, then the page header, or a
// spooled page. Closes it: the page trailer, or the spooled page's end.
// False when that failed; the job is then aborted.
bool OpenOutputPage(DeviceRecord* r);
bool CloseOutputPage(DeviceRecord* r);

// Hands rows in device polarity (1 = black dot) to the N-up composer when
// several pages share a sheet, else to the page spool when the page is
// spooled, else to the writer. False when they did not go out; the
// job is then aborted.
bool HandOnBand(DeviceRecord* r, DWORD width, DWORD lines, DWORD bytesPerLine, BYTE* rows, DWORD bufferSize);

// The page extent the bands step over: {along the band, across the bands}.
struct PageExtent {
    LONG w;
    LONG h;
};
PageExtent BandExtent(const DeviceRecord& r);

}  // namespace render
