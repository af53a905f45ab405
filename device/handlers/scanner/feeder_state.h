// The feeder and accessories' part of the simulated device's state: which
// accessories are attached (READ 0x64 reports them) and how many sheets the
// feeder holds (MEDIA CHECK answers 1 while it holds one; OBJECT POSITION
// takes one in). Tests change it through the device state, "mfpsim ctl
// feeder" from outside.
#pragma once

#include <cstdint>

namespace mfpsim::scanner {

inline constexpr std::uint8_t kOpMediaCheck = 0x08;
inline constexpr std::uint8_t kOpObjectPosition = 0x31;
inline constexpr std::uint8_t kDataAccessories = 0x64;

struct FeederState {
    bool feederAttached = true;
    bool transparencyUnit = false;
    std::uint32_t sheets = 0;
    // Sheets taken in by OBJECT POSITION.
    std::uint32_t fed = 0;
    // Sheets taken in by feeder scans; the next one scanned is number scanned + 1.
    std::uint32_t scanned = 0;
};

}  // namespace mfpsim::scanner
