// Device fields are big-endian. The operation that reads or writes a field
// turns it with SwapWord or SwapDword; the helpers below read and write such
// fields in a byte buffer.
#pragma once

#include "win/types.h"

namespace rt552c {

constexpr WORD SwapWord(WORD value) {
    return static_cast<WORD>((value >> 8) | (value << 8));
}

constexpr DWORD SwapDword(DWORD value) {
    return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) | (value << 24);
}

constexpr WORD GetBigWord(const BYTE* p) {
    return static_cast<WORD>((p[0] << 8) | p[1]);
}

constexpr DWORD GetBigDword(const BYTE* p) {
    return (DWORD{p[0]} << 24) | (DWORD{p[1]} << 16) | (DWORD{p[2]} << 8) | DWORD{p[3]};
}

constexpr void PutBigWord(BYTE* p, WORD value) {
    p[0] = static_cast<BYTE>(value >> 8);
    p[1] = static_cast<BYTE>(value);
}

// The low 24 bits, most significant byte first.
constexpr void PutBig24(BYTE* p, DWORD value) {
    p[0] = static_cast<BYTE>(value >> 16);
    p[1] = static_cast<BYTE>(value >> 8);
    p[2] = static_cast<BYTE>(value);
}

constexpr void PutBigDword(BYTE* p, DWORD value) {
    p[0] = static_cast<BYTE>(value >> 24);
    PutBig24(p + 1, value);
}

}  // namespace rt552c
