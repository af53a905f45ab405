// Colour matrix, convolution and the ASIC registers.
#include <cstring>

#include "byte_order.h"
#include "family_scanner.h"
#include "service_codes.h"

namespace rt552c {
namespace {

inline constexpr WORD kMatrixCount = 3;
inline constexpr int kElements = 9;
inline constexpr WORD kSignBit = 1u << 12;
// Bit 6 of word D of the extended ability record: direct register writes.
inline constexpr DWORD kRegisterAccessBit = 1u << 6;

// An element in 1/10000: integer part in bits 10-11, fraction in 1/1024 in
// bits 0-9, sign in bit 12.
LONG DecodeElement(WORD element) {
    LONG integer = (element >> 10) & 3;
    LONG fraction = element & 0x3FF;
    LONG value = integer * 10000 + fraction * 10000 / 1024;
    return (element & kSignBit) ? -value : value;
}

WORD EncodeElement(LONG value) {
    WORD element = 0;
    if (value < 0) {
        element |= kSignBit;
        value = -value;
    }
    LONG integer = value / 10000;
    element |= static_cast<WORD>((integer & 3) << 10);
    element |= static_cast<WORD>(((value - integer * 10000) * 1024 / 10000) & 0x3FF);
    return element;
}

// Two's complement to sign and magnitude.
BYTE SignMagnitude(BYTE value) { return value < 0x80 ? value : static_cast<BYTE>((0x100 - value) | 0x80); }

}  // namespace

bool FamilyScanner::GetColorMatrix(BYTE* matrix) {
    BYTE data[2 * kElements] = {};
    if (!ReadType(kDataColorMatrix, 0, data, sizeof(data))) return false;
    std::memset(matrix, 0, 48);
    std::memcpy(matrix, &kMatrixCount, 2);
    for (int i = 0; i < kElements; ++i) {
        LONG value = DecodeElement(GetBigWord(data + 2 * i));
        std::memcpy(matrix + 2 + 4 * i, &value, 4);
    }
    return true;
}

bool FamilyScanner::SetColorMatrix(BYTE* matrix) {
    WORD count = 0;
    std::memcpy(&count, matrix, 2);
    if (count != kMatrixCount) return Fail(kErrBadArgument);
    BYTE data[2 * kElements];
    for (int i = 0; i < kElements; ++i) {
        LONG value = 0;
        std::memcpy(&value, matrix + 2 + 4 * i, 4);
        PutBigWord(data + 2 * i, EncodeElement(value));
    }
    if (!WriteType(kDataColorMatrix, 0, data, sizeof(data))) return false;
    service_.colorMatrixSet = true;
    return true;
}

bool FamilyScanner::SetConvolution(BYTE value1, DWORD value2, BYTE value3, BYTE value4, DWORD value5,
                                   BYTE value6) {
    const BYTE data[6] = {SignMagnitude(static_cast<BYTE>(value5)), SignMagnitude(value4), SignMagnitude(value3),
                          SignMagnitude(static_cast<BYTE>(value2)), SignMagnitude(value1), value6};
    // The write's result is the answer: a refused kernel is not in use.
    return WriteType(kDataConvolution, 0, data, sizeof(data));
}

bool FamilyScanner::SendAsicRegister(WORD reg, BYTE value) {
    if (!(abilityExCopy_.CapabilityD & kRegisterAccessBit)) return Fail(kErrShortWrite);
    return WriteAsicRegister(reg, value);
}

bool FamilyScanner::WriteAsicRegister(WORD reg, BYTE value) {
    BYTE data[3];
    PutBigWord(data, reg);
    data[2] = value;
    return WriteType(kDataRegister, 0, data, sizeof(data));
}

bool FamilyScanner::ReadAsicRegister(WORD reg, BYTE* value) {
    if (!link_) return Fail(kErrNotOpen);
    DWORD length = 1;
    // The command carries the register most significant byte first.
    return KeepLinkResult(link_->ReadDataAt(kDataRegister, &length, value, SwapWord(reg))) == 1;
}

}  // namespace rt552c
