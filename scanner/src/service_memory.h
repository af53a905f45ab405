// What the scanner object keeps for the device service operations between
// calls. None of it outlives the library in the process.
#pragma once

#include <array>

#include "win/types.h"

namespace rt552c {

inline constexpr DWORD kRawDataControlSize = 33;

struct ServiceMemory {
    // The block SendRawDataControl stored (zero until then).
    std::array<BYTE, kRawDataControlSize> rawDataControl{};
    // The control position ShadingCalibration sent last.
    DWORD lastShadingPosition = 0;
    // The raw PRNU size the device itself reported at the last ReadFlashRAMInfo.
    DWORD deviceRawPrnuSize = 0;
    // SetSpeedMode was given mode 1 (the scan command's 0x80 flag).
    bool speedMode = false;
    // SetColorMatrix succeeded since the scan parameters last cleared it.
    bool colorMatrixSet = false;
    // SetMemberOfStructure switched the service mode on.
    bool serviceMode = false;
};

}  // namespace rt552c
