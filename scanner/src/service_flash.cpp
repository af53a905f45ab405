// Flash memory: the information record, and reads and writes by kind.
#include <algorithm>
#include <cstring>

#include "buffers.h"
#include "byte_order.h"
#include "family_scanner.h"
#include "rt552c/service_records.h"
#include "service_codes.h"

namespace rt552c {
namespace {

inline constexpr BYTE kFeatureDriverBit = 0x04;
inline constexpr BYTE kKindPhoneBook = 1;
inline constexpr BYTE kKindRawPrnu = 3;
inline constexpr BYTE kRawModeThreeColour = 4;

}  // namespace

bool FamilyScanner::ReadFlashRAMInfo(FLASH_INFO* info) {
    BYTE block[kInfoBlockSize] = {};
    if (!ReadInformationBlock(block)) return false;
    BYTE format[kFormatBlockSize] = {};
    DWORD values[8];
    for (int i = 0; i < 8; ++i) values[i] = GetBigDword(block + 2 + 4 * i);
    service_.deviceRawPrnuSize = values[2];
    if (!ReadType(kDataFormat, 0, format, sizeof(format))) {
        // The record still gets what the information block said.
        std::memcpy(info, block, sizeof(*info));
        std::memcpy(reinterpret_cast<BYTE*>(info) + 2, values, sizeof(values));
        return false;
    }
    DWORD rawSize = DWORD{GetBigWord(format)} * 3 * format[2];
    if (rawSize != values[2]) values[2] = rawSize;
    std::memcpy(info, block, sizeof(*info));
    std::memcpy(reinterpret_cast<BYTE*>(info) + 2, values, sizeof(values));
    info->Features |= kFeatureDriverBit;
    return true;
}

bool FamilyScanner::ReadFlashRAMData(BYTE* buffer, DWORD length, BYTE kind) {
    if (kind == kKindPhoneBook) {
        // One READ of at most one piece. A longer request reads that piece
        // and fails as a short read: the rest was not read.
        if (!ReadType(kDataFlashRead, kind, buffer, std::min(length, kFlashPiece))) return false;
        if (length > kFlashPiece) return Fail(kErrShortRead);
        return true;
    }
    if (kind == kKindRawPrnu) {
        DWORD size = service_.deviceRawPrnuSize;
        // The device's size must fit the caller's buffer and one transfer.
        if (size > length) return Fail(kErrBadArgument);
        if (!TransferSizeOk(size)) return Fail(kErrDeviceError, kExtDeviceError);
        std::fill_n(buffer, size, BYTE{0});
        if (size == 0) return true;
        BufferPtr raw(AllocBuffer(size));
        if (!raw) return Fail(kErrNoBuffer, kExtNoMemory);
        if (!ReadType(kDataPrnuRaw, 0, raw.get(), size)) return false;
        if (service_.rawDataControl[16] == kRawModeThreeColour) {
            std::memcpy(buffer, raw.get(), size);
        } else {
            for (DWORD i = 0; i < size / 3; ++i) std::fill_n(buffer + 3 * i, 3, raw[i]);
        }
        return true;
    }
    for (DWORD done = 0; done < length;) {
        DWORD piece = std::min(length - done, kFlashPiece);
        if (!ReadType(kDataFlashRead, kind, buffer + done, piece)) return false;
        done += piece;
    }
    return true;
}

bool FamilyScanner::WriteFlashRAMData(BYTE* buffer, DWORD length, BYTE kind) {
    for (DWORD done = 0; done < length;) {
        DWORD piece = std::min(length - done, kFlashPiece);
        if (!WriteType(kDataFlashWrite, kind, buffer + done, piece)) return false;
        done += piece;
    }
    return true;
}

}  // namespace rt552c
