/*
 * Turns a requested x resolution into the window resolution the device scans at and the
 * replication resolution its lines are brought up to, and recovers the linear factor from its
 * stored square. The listed resolutions are tried first, then the gaps between them, whose rows
 * carry the lower-half flag.
 */
#include "scan_settings.h"

namespace rt552c {

DWORD ScanSettings::Replication() const {
    switch (replicationFactor) {
    case 4: return 2;
    case 16: return 4;
    case 36: return 6;
    case 64: return 8;
    default: return 1;
    }
}

std::optional<ResolutionChoice> ChooseResolution(WORD r, bool feeder, bool colour, bool lowResolution,
                                                 BYTE highResolution) {
    const bool k = highResolution == 1 || highResolution == 2;
    auto row = [](WORD d, WORD c, BYTE n, BYTE extra = 0, bool lower = false) {
        return std::optional<ResolutionChoice>(ResolutionChoice{d, c, n, extra, lower});
    };
    if (r == 0 || r > 1200) return std::nullopt;
    if (r == 100 || r == 150) return row(r, r, 1);
    // The flatbed takes 200 as it is. The feeder scans at 150 and multiplies by 2 for colour,
    // giving 300, or by 4 otherwise, giving 600.
    if (r == 200) return !feeder ? row(200, 200, 1) : colour ? row(150, 300, 2) : row(150, 600, 4);
    if (r == 300) return feeder ? row(200, 400, 2) : row(300, 300, 1);
    if (r == 600) return !feeder ? row(600, 600, 1) : colour ? row(200, 800, 4, 4) : row(200, 800, 4);
    if (r == 1200) {
        if (feeder) return colour ? row(150, 1200, 8, 4) : row(200, 1200, 6);
        return k ? row(600, 1200, 2) : std::nullopt;
    }
    if (r < 100) {
        // At 40 dpi the window is 75 with lowResolution and 100 without it; 60 dpi takes 100
        // either way.
        WORD d = r < 50 && lowResolution ? 75 : 100;
        return row(d, d, 1, 0, true);
    }
    if (r < 200) return feeder ? row(150, 600, 4, 0, true) : row(200, 200, 1, 0, true);
    if (r < 300) {
        if (!feeder) return row(300, 300, 1, 0, true);
        return colour ? row(150, 300, 2, 0, true) : row(200, 800, 4, 0, true);
    }
    if (r < 600) {
        if (!feeder) return row(600, 600, 1, 0, true);
        return colour ? row(150, 600, 4, 3, true) : row(200, 800, 4, 0, true);
    }
    if (feeder) return colour ? row(150, 1200, 8, 0, true) : row(200, 1200, 6, 0, true);
    return k ? row(600, 1200, 2, 0, true) : std::nullopt;
}

}  // namespace rt552c
