// The last failure the device link saw: a one-byte error code and an
// extended code, each "none" until set. Setting one never touches the other,
// and a success never clears either; the status exports read and reset them.
#pragma once

#include <atomic>

#include "win/types.h"

namespace rt552c {

inline constexpr BYTE kNoErrorCode = 255;
inline constexpr DWORD kNoExtendedError = 0xFFFF;

class ErrorRecord {
public:
    ErrorRecord() = default;
    virtual ~ErrorRecord() = default;

    void SetErrorCode(BYTE code) { errorCode_ = code; }
    void SetExtendedError(DWORD code) { extendedError_ = code; }
    BYTE GetErrorCode() const { return errorCode_; }
    DWORD GetExtendedError() const { return extendedError_; }
    void Reset() {
        errorCode_ = kNoErrorCode;
        extendedError_ = kNoExtendedError;
    }

private:
    // The status exports may read while another thread of the process works.
    std::atomic<DWORD> extendedError_{kNoExtendedError};
    std::atomic<BYTE> errorCode_{kNoErrorCode};
};

}  // namespace rt552c
