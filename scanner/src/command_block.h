// The 10-byte command blocks of the scanner's command set. Shorter commands
// (6 or 9 bytes) go out in a zeroed 10-byte block; lengths and qualifiers are
// big-endian.
#pragma once

#include <array>

#include "win/types.h"

namespace rt552c {

inline constexpr DWORD kCommandBlockSize = 10;
using CommandBlock = std::array<BYTE, kCommandBlockSize>;

// Operation codes (byte 0).
inline constexpr BYTE kOpTestUnitReady = 0x00;
inline constexpr BYTE kOpRequestSense = 0x03;
inline constexpr BYTE kOpMediaCheck = 0x08;
inline constexpr BYTE kOpInquiry = 0x12;
inline constexpr BYTE kOpReserveUnit = 0x16;
inline constexpr BYTE kOpReleaseUnit = 0x17;
inline constexpr BYTE kOpScan = 0x1B;
inline constexpr BYTE kOpSetWindow = 0x24;
inline constexpr BYTE kOpRead = 0x28;
inline constexpr BYTE kOpWrite = 0x2A;
inline constexpr BYTE kOpObjectPosition = 0x31;

// Data type codes (byte 2 of READ and WRITE) used by this library's own code.
inline constexpr BYTE kDataImage = 0x00;

inline constexpr DWORD kInquirySize = 96;

// Fixed commands.
inline constexpr std::array<BYTE, 6> kTestUnitReady{kOpTestUnitReady, 0, 0, 0, 0, 0};
inline constexpr std::array<BYTE, 6> kRequestSense{kOpRequestSense, 0, 0, 0, 22, 0};
inline constexpr std::array<BYTE, 6> kInquiry{kOpInquiry, 0, 0, 0, kInquirySize, 0};
inline constexpr std::array<BYTE, 6> kMediaCheck{kOpMediaCheck, 0, 0, 0, 1, 0};

// The command copied into a zeroed block (at most 10 bytes are taken).
CommandBlock ToBlock(const BYTE* command, DWORD length);

// READ: 28 00 type qualifier 0A 0D length(24 bits) 00.
CommandBlock BuildRead(BYTE dataType, BYTE qualifier, DWORD length);
// READ of image data: 28 00 00 qualifier 0A 0D length(32 bits).
CommandBlock BuildImageRead(BYTE qualifier, DWORD length);
// READ with a 16-bit word in bytes 4-5, low byte first: 28 00 type 00 lo hi length(24).
CommandBlock BuildReadAt(BYTE dataType, WORD word, DWORD length);
// WRITE: 2A 00 type 00 qualifier(16 bits) length(24 bits) 00.
CommandBlock BuildWrite(BYTE dataType, WORD qualifier, DWORD length);
// WRITE with a qualifier byte and a 16-bit word: 2A 00 type qualifier word(16) length(24) 00.
CommandBlock BuildWriteAt(BYTE dataType, BYTE qualifier, WORD word, DWORD length);

}  // namespace rt552c
