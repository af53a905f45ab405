// The SET WINDOW payload: an 8-byte header and the 62-byte window
// descriptor built from the scan settings.
#pragma once

#include <array>

#include "scan_settings.h"

namespace rt552c {

inline constexpr DWORD kWindowDataSize = 70;
inline constexpr DWORD kWindowDescriptorSize = 62;
inline constexpr std::array<BYTE, 10> kSetWindowCommand{0x24, 0, 0, 0, 0, 0, 0, 0, kWindowDataSize, 0};

// What the descriptor takes from the device.
struct WindowDeviceValues {
    BYTE halftoneCount = 0;     // ability record byte 106
    DWORD capabilityWord = 0;   // ability record bytes 68-71
};

// Fills the 70 bytes for the settings' record copy and window sizes. False
// for an image type above 4 (nothing is filled then).
bool BuildWindowData(const ScanSettings& settings, const WindowDeviceValues& device,
                     std::array<BYTE, kWindowDataSize>& data);

// The composition byte (descriptor byte 25) of an image type.
BYTE WindowComposition(BYTE imageType);

}  // namespace rt552c
