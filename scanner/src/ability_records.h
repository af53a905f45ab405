// Builds the ability records and the scanner's capability word from the
// device's INQUIRY data.
#pragma once

#include <cstddef>

#include "rt552c/ability.h"
#include "win/types.h"

namespace rt552c {

inline constexpr BYTE kErrAreaTooSmall = 154;
// The device's maximum area must exceed these (1/300 inch).
inline constexpr WORD kMinimumMaxWidth = 1900;
inline constexpr WORD kMinimumMaxLength = 2550;
inline constexpr DWORD kCapabilityBStart = 0x2412BD7;
// Capability word bit 11: set or cleared anew by every extended ability read.
inline constexpr DWORD kCapabilityBit11 = 1u << 11;
// Bit 5: the device reports its accessories.
inline constexpr DWORD kCapabilityAccessories = 1u << 5;

// From the last byte backwards, blanks and NULs become NUL up to the first
// other character.
void TrimTrailingBlanks(char* text, size_t length);

// Capability bits both ability operations add to the scanner's word.
DWORD CommonCapabilityBits(const BYTE* inquiry);
// Bits only the extended operation adds (bit 11 excluded).
DWORD ExtendedCapabilityBits(const BYTE* inquiry);
// Whether the extended operation sets bit 11 (it clears it otherwise).
bool CapabilityBit11(const BYTE* inquiry);

// Fill the whole record from the INQUIRY data.
void FillScannerAbility(const BYTE* inquiry, SCANNER_ABILITY& ability);
void FillScannerAbilityEx(const BYTE* inquiry, int interfaceType, SCANNER_ABILITY_EX& ability);
// What this model changes in the caller's extended record once its area check passed.
void ApplyModelAbilityEx(SCANNER_ABILITY_EX& ability);

// The area checks of the two operations.
bool BasicAreaLargeEnough(const SCANNER_ABILITY& ability);
bool ExtendedAreaLargeEnough(const SCANNER_ABILITY_EX& ability);

}  // namespace rt552c
