// Data types, sizes and codes of the device service operations, and the
// check every size a device reports goes through before it is used.
#pragma once

#include "win/types.h"

namespace rt552c {

inline constexpr BYTE kDataAccessories = 0x64;
inline constexpr BYTE kDataNvmRead = 0x69;
inline constexpr BYTE kDataInfoBlock = 0x6A;
inline constexpr BYTE kDataFlashRead = 0x6B;
inline constexpr BYTE kDataFormat = 0x70;
inline constexpr BYTE kDataPrnuRaw = 0x71;
inline constexpr BYTE kDataColorMatrix = 0x83;
inline constexpr BYTE kDataNvmWrite = 0x85;
inline constexpr BYTE kDataFlashWrite = 0x86;
inline constexpr BYTE kDataShadingMove = 0x88;
inline constexpr BYTE kDataConvolution = 0x89;
inline constexpr BYTE kDataFirmware = 0x90;
inline constexpr BYTE kDataShadingControl = 0x93;
inline constexpr BYTE kDataLamp = 0xA0;
inline constexpr BYTE kDataPowerSave = 0xA2;
inline constexpr BYTE kDataRegister = 0xB0;
inline constexpr BYTE kDataDisplay = 0xC1;
inline constexpr BYTE kDataNvmAddress = 0xD0;

inline constexpr WORD kNvmQualifier = 2;
inline constexpr BYTE kDisplayQualifier = 2;  // READ 0x6B: display text and panel parameters
inline constexpr BYTE kDebugQualifier = 8;    // READ 0x6B: firmware debug text

inline constexpr DWORD kInfoBlockSize = 40;
inline constexpr DWORD kFormatBlockSize = 32;
inline constexpr DWORD kFlashPiece = 0x8000;
// The most a READ or WRITE moves: its length field has 24 bits.
inline constexpr DWORD kMostTransfer = 0xFFFFFF;

inline constexpr BYTE kErrBadArgument = 151;
inline constexpr BYTE kErrFirmwareNoBuffer = 152;
inline constexpr BYTE kErrFirmwareMissing = 166;
inline constexpr BYTE kErrFirmwareNotAllowed = 167;
inline constexpr DWORD kExtBadNvmRecord = 2005;

// A size the device reported is usable when it fits one transfer; a
// device-reported offset plus length also must not wrap. Otherwise the
// operation fails with the device-error codes (123, 2999).
constexpr bool TransferSizeOk(DWORD size) { return size <= kMostTransfer; }
constexpr bool OffsetLengthOk(DWORD offset, DWORD length) {
    return offset <= kMostTransfer && length <= kMostTransfer - offset;
}

}  // namespace rt552c
