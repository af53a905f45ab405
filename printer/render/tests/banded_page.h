// One page written through the stream writer in bands of the record's band
// size, as the band loop of the driver writes it.
#pragma once

#include <algorithm>
#include <functional>
#include <vector>

#include "pdev.h"
#include "stream_writer.h"

namespace rendertest {

// Each byte of the raster (band layout: turned pages are written across) is
// given by fill (none: white). False when a writer call fails.
inline bool WriteBandedPage(render::DeviceRecord& r, const std::function<BYTE(DWORD line, DWORD byte)>& fill = {}) {
    ++r.sidesOutput;
    if (!render::WritePageHeader(&r)) return false;
    const bool turned = (r.bandLayout & render::kLayoutTurned) != 0;
    DWORD width = static_cast<DWORD>(r.geometry.printableWidth), height = static_cast<DWORD>(r.geometry.printableHeight);
    if (turned) std::swap(width, height);
    const DWORD stride = (width + 31) / 32 * 4;
    const DWORD bandLines = turned ? r.bandWidth : r.bandHeight;
    std::vector<BYTE> rows;
    for (DWORD done = 0; done < height;) {
        const DWORD lines = std::min(bandLines, height - done);
        rows.assign(static_cast<size_t>(lines) * stride, 0);
        if (fill)
            for (DWORD y = 0; y < lines; ++y)
                for (DWORD x = 0; x < stride; ++x) rows[static_cast<size_t>(y) * stride + x] = fill(done + y, x);
        render::Band band{width, lines, stride, rows.data(), static_cast<DWORD>(rows.size())};
        if (render::WriteBandData(&r, band) != TRUE) return false;
        done += lines;
    }
    return render::WritePageTrailer(&r) != FALSE;
}

}  // namespace rendertest
