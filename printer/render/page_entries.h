// The driver's document, page and band entries.
#pragma once

#include "win/gdi.h"

namespace render {

BOOL WINAPI DrvStartDoc(SURFOBJ* surface, LPWSTR documentName, DWORD jobId);
BOOL WINAPI DrvEndDoc(SURFOBJ* surface, FLONG flags);
BOOL WINAPI DrvStartPage(SURFOBJ* surface);
BOOL WINAPI DrvSendPage(SURFOBJ* surface);
BOOL WINAPI DrvStartBanding(SURFOBJ* surface, POINTL* origin);
// Gives (-1, -1) as the origin when no band is left; a poster page first goes on to its next tile
// within the same engine page.
BOOL WINAPI DrvNextBand(SURFOBJ* surface, POINTL* origin);
BOOL WINAPI DrvQueryPerBandInfo(SURFOBJ* surface, PERBANDINFO* info);

}  // namespace render
