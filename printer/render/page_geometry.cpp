/*
 * Turns paper, resolution and layout settings into dot sizes and the shape of the bands a page is
 * drawn in. PageGeometry measures the sheet upright, ScaleForPagesPerSheet shrinks that to one
 * page's share, and SizeBands cuts it into bands and only then exchanges the sides for landscape.
 * SizeBands multiplies the printable size back up to the sheet, so the shrinking has to come
 * first. WholePageFits works from the settings alone and touches no record.
 */
#include "page_geometry.h"

#include <algorithm>
#include <cmath>

#include "device_tables.h"

namespace render {

Geometry PageGeometry(const DEVMODEW& dm, int resolutionCode, int scale) {
    const long long s = scale <= 0 ? 100 : scale;
    const ResolutionRow& res = ResolutionRowOfCode(resolutionCode);
    Geometry g;
    const int code = dm.dmPaperSize;
    long long printW, printL;
    if (code != 0 && code != DMPAPER_USER && code < 266) {
        const PaperRow& p = PaperRowOrA4(code);
        g.paperCode = p.code;
        g.nameId = p.nameId;
        g.secondNameId = p.secondId;
        g.paperWidth = p.width;
        g.paperLength = p.length;
        g.devicePaperCode = p.deviceCode;
        g.rotatedFeed = p.rotatedFeed;
        g.enabled = p.enabled;
    } else {
        g.paperCode = static_cast<SHORT>(code);
        g.paperWidth = dm.dmPaperWidth * 10;
        g.paperLength = dm.dmPaperLength * 10;
        g.devicePaperCode = kCustomDeviceCode;
        g.enabled = 1;
    }
    // Sizes are in hundredths of a millimetre; 550 comes off each edge.
    printW = g.paperWidth - 1100;
    printL = g.paperLength - 1100;
    // 81280 is 2540 * 32, so the division drops to whole groups of 32 dots: a 21000 wide paper at
    // 600 dpi gives 19900 * 600 / 81280 = 146, times 32 = 4672 dots.
    g.printableWidth = static_cast<LONG>(printW * res.xDpi / 81280 * 32);
    g.printableHeight = static_cast<LONG>(printL * res.yDpi / 81280 * 32);
    g.unscaledWidth = g.printableWidth;
    g.unscaledHeight = g.printableHeight;
    g.physicalWidth = static_cast<LONG>(static_cast<long long>(g.paperWidth / 10) * res.xDpi * s / 25400);
    g.physicalHeight = static_cast<LONG>(s * (static_cast<long long>(g.paperLength / 10) * res.yDpi) / 25400);
    // Scaling follows the rounding, so a scaled width need not be a multiple of 32: 4672 at 75% is
    // 3504. The unscaled sizes keep the full value.
    if (s != 100) {
        g.printableWidth = static_cast<LONG>(g.printableWidth * s / 100);
        g.printableHeight = static_cast<LONG>(g.printableHeight * s / 100);
    }
    if (resolutionCode == 4) {
        g.printableWidth &= ~1;
        g.printableHeight &= ~1;
    }
    g.offsetX = (g.physicalWidth - g.printableWidth) / 2;
    g.offsetY = (g.physicalHeight - g.printableHeight) / 2;
    return g;
}

// Fits a w by h page, proportions kept, into half of the sheet turned sideways, which is h/2 by w.
// The comparison tells which side limits it: for 4672 by 6752, H * H exceeds 2 * W * W, so the
// height fills 4672 and the width becomes 3232, within the half's 3376.
void TwoUpSize(LONG w, LONG h, LONG* w2, LONG* h2) {
    const long long W = w, H = h;
    if (W <= 0 || H <= 0) {
        *w2 = *h2 = 0;
        return;
    }
    if (H * H < 2 * W * W) {
        *w2 = static_cast<LONG>(H / 2);
        *h2 = static_cast<LONG>(H * H / (2 * W));
    } else {
        *w2 = static_cast<LONG>(W * W / H);
        *h2 = static_cast<LONG>(W);
    }
}

void ScaleForPagesPerSheet(Geometry& g, int n) {
    double f = 1.0;
    if (n == 4) f = 0.5;
    if (n == 9) f = 1.0 / 3.0;
    if (n == 2) {
        LONG w2, h2;
        TwoUpSize(g.printableWidth, g.printableHeight, &w2, &h2);
        // Both sizes were rounded down, so the larger ratio is the closer one. An empty page keeps
        // f at 1 and is left unchanged.
        if (g.printableWidth > 0 && g.printableHeight > 0)
            f = std::max(static_cast<double>(w2) / g.printableWidth, static_cast<double>(h2) / g.printableHeight);
    }
    if (f == 1.0) return;
    auto scale = [f](LONG& v) { v = static_cast<LONG>(std::floor(v * f)); };
    // Whole-number division is used here; f only gets 4 and 9 past the return above.
    if (n == 4 || n == 9) {
        const int k = n == 4 ? 2 : 3;
        for (LONG* v : {&g.printableWidth, &g.printableHeight, &g.offsetX, &g.offsetY, &g.physicalWidth,
                        &g.physicalHeight})
            *v /= k;
        return;
    }
    for (LONG* v : {&g.printableWidth, &g.printableHeight, &g.offsetX, &g.offsetY, &g.physicalWidth,
                    &g.physicalHeight})
        scale(*v);
}

// Estimates the raster of the whole page at one bit per dot and compares it with 0xFF0000 bytes. A
// 21000 by 29700 paper at 600 dpi needs 4672 * 6752 / 8 = 3943168 bytes and fits; as a poster it
// needs 9920 * 14016 / 8 = 17379840 and does not. An unknown paper code counts as not fitting.
bool WholePageFits(const SettingsRecord& s) {
    constexpr long long m = 550;
    const DEVMODEW& dm = s.dm;
    long long w, l;
    if (dm.dmPaperSize >= 266) {
        w = dm.dmPaperWidth * 10LL - 2 * m;
        l = dm.dmPaperLength * 10LL - 2 * m;
    } else if (int row = PaperRowOf(dm.dmPaperSize); row >= 0) {
        w = kPaperTable[row].width - 2 * m;
        l = kPaperTable[row].length - 2 * m;
    } else {
        return false;
    }
    long long x = dm.dmPrintQuality, y = dm.dmYResolution;
    const int n = s.priv.PagesPerSheet;
    if (s.priv.Poster == 1) {
        x *= 2;
        y *= 2;
        w += 2 * m;
        l += 2 * m;
    } else if (n == 2 || s.priv.Booklet) {
        x = static_cast<long long>(x / 1.4142);
        y = static_cast<long long>(y / 1.4142);
        w += 825;
        l += 825;
    } else if (n == 4) {
        x /= 2;
        y /= 2;
        w += m;
        l += m;
    } else if (n == 9) {
        x /= 3;
        y /= 3;
        w += 2 * m;
        l += 2 * m;
    }
    if (dm.dmScale != 0 && dm.dmScale != 100) {
        x *= dm.dmScale / 100;
        y *= dm.dmScale / 100;
    }
    const long long pixels = (w * x / 2540) & ~31LL;
    long long lines = (l * y / 2540) & ~31LL;
    if (dm.dmYResolution >= 1200) lines += 4;
    return pixels * lines / 8 <= 0xFF0000;
}

// Expects upright geometry and exchanges its sides for landscape, so a second call needs freshly
// computed geometry.
void SizeBands(DeviceRecord& r, DWORD limit) {
    const bool big = (r.flags & kFlagScaleUp) != 0 || r.posterTiles > 1;
    LONG w = big ? r.geometry.unscaledWidth : r.geometry.printableWidth;
    LONG h = big ? r.geometry.unscaledHeight : r.geometry.printableHeight;
    const bool landscape = r.settings.dm.dmOrientation == DMORIENT_LANDSCAPE;
    const DWORD n = r.pagesPerSheet;
    const bool rotated = r.geometry.rotatedFeed != 0;
    // Straight means that the page's rows run along the sheet's raster lines. Two pages per sheet
    // turn the page a quarter, and so does rotated feed; both together cancel out.
    bool straight = (!landscape && (n == 1 || n == 4 || n == 9)) || (landscape && n == 2);
    bool exchange = n == 2;
    if (rotated) {
        straight = (landscape && (n == 1 || n == 4 || n == 9)) || (!landscape && n == 2);
        exchange = n != 2;
    }
    // From here W is the length of a raster line on the sheet and H the number of lines.
    if (exchange) std::swap(w, h);
    // At least 1, since W and the line size derived from it are divisors below.
    w = std::max<LONG>(w, 1);
    h = std::max<LONG>(h, 1);
    const DWORD W = static_cast<DWORD>(w), H = static_cast<DWORD>(h);
    if (straight) {
        const DWORD b = (W + 31) / 32 * 4;
        const DWORD lines = limit / b;
        r.linesPerBlock = std::max<DWORD>(1, kMaxBlockBytes / b);
        if (lines >= H) {
            r.bandHeight = H;
            r.oneBand = 1;
        } else {
            // Whole blocks only, and at least one even when that exceeds the limit.
            r.bandHeight = std::max<DWORD>(r.linesPerBlock, lines / r.linesPerBlock * r.linesPerBlock);
            r.oneBand = 0;
        }
        r.bandWidth = W;
        r.bandLayout = (r.bandLayout & ~0xF0u) | kLayoutStraight;
    } else {
        // A turned band is a vertical strip of the page: its columns become raster lines, so its
        // height is W and its width counts lines.
        r.bandHeight = W;
        DWORD B = (limit / W) * 8 / 32 * 32;
        const DWORD quotient = kMaxBlockBytes / ((W + 31) / 32 * 4);
        if (B >= H) {
            // B is already a multiple of 32 and not below H, so rounding H up stays within the
            // limit.
            B = (H + 31) / 32 * 32;
            r.linesPerBlock = std::max<DWORD>(8, quotient / 8 * 8);
            r.oneBand = 1;
        } else {
            // Multiples of 32 keep each strip's width on whole 32-bit words. With 896 lines per
            // block, a possible width of 3424 is cut to 2688.
            r.linesPerBlock = std::max<DWORD>(32, quotient / 32 * 32);
            B = std::max<DWORD>(r.linesPerBlock, B / r.linesPerBlock * r.linesPerBlock);
            r.oneBand = 0;
        }
        r.bandWidth = B;
        r.bandLayout = (r.bandLayout & ~0xF0u) | kLayoutTurned;
    }
    r.bandLayout &= ~0xFu;
    if (landscape) {
        std::swap(r.geometry.printableWidth, r.geometry.printableHeight);
        std::swap(r.geometry.offsetX, r.geometry.offsetY);
        std::swap(r.geometry.physicalWidth, r.geometry.physicalHeight);
        std::swap(r.geometry.unscaledWidth, r.geometry.unscaledHeight);
        r.bandLayout |= kLayoutLandscape;
    } else {
        r.bandLayout |= kLayoutPortrait;
    }
    r.bandBytesPerLine = (r.bandWidth + 31) / 32 * 4;
    r.bufferSize = r.bandBytesPerLine * r.bandHeight + (r.resolutionCode == 4 ? 8000 : 0);
    r.bandOriginX = r.bandOriginY = 0;
    r.flags |= kFlagBandsSized;
    // The unscaled size now becomes that of all the pages together: upright pages stand side by
    // side, landscape ones are stacked. It relies on the exchange above.
    if (n == 2) {
        if (!landscape)
            r.geometry.unscaledWidth = r.geometry.printableWidth * 2, r.geometry.unscaledHeight = r.geometry.printableHeight;
        else
            r.geometry.unscaledWidth = r.geometry.printableWidth, r.geometry.unscaledHeight = r.geometry.printableHeight * 2;
    } else if (n == 4 || n == 9) {
        const LONG k = n == 4 ? 2 : 3;
        r.geometry.unscaledWidth = r.geometry.printableWidth * k;
        r.geometry.unscaledHeight = r.geometry.printableHeight * k;
    }
}

}  // namespace render
