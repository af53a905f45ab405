// Turns the 22 bytes of fixed-format sense data into the driver's error code
// and extended code: first by sense key, then, for most keys, refined by the
// additional sense code and qualifier.
#pragma once

#include "win/types.h"

namespace rt552c {

class ErrorRecord;

inline constexpr DWORD kSenseDataSize = 22;

struct SenseCodes {
    BYTE errorCode;
    DWORD extendedCode;
};

// Sense key from byte 2 (bits 0-3), ASC from byte 12, ASCQ from byte 13.
SenseCodes TranslateSense(BYTE senseKey, BYTE asc, BYTE ascq);

// Records both codes and returns the error code.
BYTE DecodeSense(const BYTE sense[kSenseDataSize], ErrorRecord& record);

}  // namespace rt552c
