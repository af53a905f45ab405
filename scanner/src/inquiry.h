// The 96 bytes of INQUIRY data as the driver reads them. Multi-byte values
// are big-endian; Word(i) reads the 16-bit value at bytes i and i+1.
#pragma once

#include "byte_order.h"
#include "command_block.h"
#include "win/types.h"

namespace rt552c {

class InquiryView {
public:
    explicit InquiryView(const BYTE* data) : data_(data) {}

    BYTE operator[](int index) const { return data_[index]; }
    WORD Word(int index) const { return GetBigWord(data_ + index); }
    bool Has(int index, BYTE bits) const { return (data_[index] & bits) != 0; }
    const BYTE* At(int index) const { return data_ + index; }

private:
    const BYTE* data_;
};

// Byte offsets the driver uses.
namespace inq {
inline constexpr int kVendor = 8;      // 8 characters
inline constexpr int kProduct = 16;    // 16 characters
inline constexpr int kRevision = 32;   // 4 characters
inline constexpr int kImageKinds = 36;
inline constexpr int kResolution37 = 37;  // hundreds of dpi
inline constexpr int kResolution38 = 38;  // hundreds of dpi
inline constexpr int kFlags39 = 39;
inline constexpr int kResolutions = 40;  // four 16-bit values
inline constexpr int kCaps50 = 50;
inline constexpr int kCaps51 = 51;
inline constexpr int kCaps52 = 52;
inline constexpr int kSources = 62;
inline constexpr int kHalftone1 = 63;
inline constexpr int kHalftone2 = 64;
inline constexpr int kPassThrough = 65;  // 8 bytes
inline constexpr int kMaxWidth = 81;
inline constexpr int kMaxLength = 83;
inline constexpr int kHighResolution = 92;
inline constexpr int kCaps93 = 93;
inline constexpr int kCaps94 = 94;
inline constexpr int kCaps95 = 95;
}  // namespace inq

}  // namespace rt552c
