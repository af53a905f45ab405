// NVM: the calibration record, edge data, initialisation, the cell test and
// the structure tables of the service mode.
#include <array>
#include <cstring>

#include "byte_order.h"
#include "family_scanner.h"
#include "service_codes.h"
#include "win/system.h"

namespace rt552c {
namespace {

inline constexpr DWORD kNvmSize = 2048;
inline constexpr DWORD kNvmPiece = 128;
inline constexpr WORD kDateAddress = 0x1C;
inline constexpr WORD kIdentityAddress = 0x2E;
inline constexpr WORD kRecordByteAddress = 0x104;
inline constexpr DWORD kIdentitySize = 24;

// The NVM contents before any record is applied: zeros except byte 71, a run of 0xFF from 0x700 to
// 0x7FB, and the mark in the last four bytes, since 0x7FC + 4 = 2048.
std::array<BYTE, kNvmSize> InitialImage() {
    std::array<BYTE, kNvmSize> image{};
    image[71] = 0x0F;
    std::memset(image.data() + 0x700, 0xFF, 0x7FC - 0x700);
    const BYTE mark[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    std::memcpy(image.data() + 0x7FC, mark, 4);
    return image;
}

}  // namespace

// Converts the device's big-endian data to host order field by field: four DWORDs at 0 to 15,
// fourteen WORDs at 16 to 43, then 24 bytes copied unchanged to 46. Bytes 44 and 45 of the record
// are not written, and the caller must provide at least 70 bytes.
bool FamilyScanner::ReadNVMData(BYTE* record) {
    BYTE data[128] = {};
    if (!ReadType(kDataNvmRead, 0, data, sizeof(data))) return false;
    for (int i = 0; i < 4; ++i) {
        DWORD value = GetBigDword(data + 4 * i);
        std::memcpy(record + 4 * i, &value, 4);
    }
    for (int i = 0; i < 14; ++i) {
        WORD value = GetBigWord(data + 16 + 2 * i);
        std::memcpy(record + 16 + 2 * i, &value, 2);
    }
    std::memcpy(record + 46, data + 46, 24);
    return true;
}

bool FamilyScanner::WriteNVMData(BYTE*) { return true; }

bool FamilyScanner::SendEdgeData(WORD* values, BYTE kind) {
    WORD address = 0;
    WORD first = 0, second = 0;
    // Each kind owns four bytes of NVM, and the source words interleave: kind 1 takes values 2 and
    // 4, kind 5 takes 3 and 5. An unknown kind returns false with nothing sent and no error
    // recorded.
    switch (kind) {
    case 0: address = 0x10, first = values[0], second = values[1]; break;
    case 1: address = 0x14, first = values[2], second = values[4]; break;
    case 5: address = 0x18, first = values[3], second = values[5]; break;
    default: return false;
    }
    BYTE data[4];
    PutBigWord(data, first);
    PutBigWord(data + 2, second);
    return WriteNvm(address, data, sizeof(data));
}

bool FamilyScanner::InitializeNVM(BYTE* record) {
    // The record is checked before anything is erased, so a bad record
    // leaves the NVM as it was.
    DWORD version = 0;
    std::memcpy(&version, record, 4);
    if (version != 40 && version != 41) {
        RecordExtendedError(kExtBadNvmRecord);
        return false;
    }
    // A version 40 record has its byte 44 ignored and 0 stored instead. The caller's copy is set
    // to 0 too, but only once the whole image has been written.
    BYTE recordByte = version == 40 ? 0 : record[44];
    std::array<BYTE, kNvmSize> image = InitialImage();
    for (DWORD at = 0; at < kNvmSize; at += kNvmPiece)
        if (!WriteNvm(static_cast<WORD>(at), image.data() + at, kNvmPiece)) return false;
    if (version == 40) record[44] = 0;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    BYTE date[6];
    PutBigWord(date, now.wMonth);
    PutBigWord(date + 2, now.wDay);
    PutBigWord(date + 4, now.wYear);
    // These fields lie inside the area the image has just filled, so they must be written after
    // it.
    return WriteNvm(kDateAddress, date, sizeof(date)) && WriteNvm(kIdentityAddress, record + 4, kIdentitySize) &&
           WriteNvm(kRecordByteAddress, &recordByte, 1);
}

bool FamilyScanner::TestNVM() {
    struct Cell {
        WORD address;
        WORD value;
    };
    // These addresses hold live data, such as the first edge pair at 0x10 and the date at 0x1C,
    // which is why each cell is saved before the test.
    constexpr Cell kCells[] = {{0x10, 10}, {0x1C, 20}, {0x24, 30}};
    bool passed = true;
    for (const Cell& cell : kCells) {
        BYTE saved[2] = {};
        if (!ReadNvm(cell.address, saved, 2)) return false;
        // The host's 16-bit value, low byte first.
        BYTE test[2] = {LOBYTE(cell.value), HIBYTE(cell.value)};
        BYTE back[2] = {};
        bool same = WriteNvm(cell.address, test, 2) && ReadNvm(cell.address, back, 2) &&
                    std::memcmp(back, test, 2) == 0;
        // The cell gets its bytes back whatever the test gave.
        bool restored = WriteNvm(cell.address, saved, 2);
        // A mismatch still lets the remaining cells be tested, but a failed restore ends the loop
        // so that no further cell is overwritten.
        if (!same || !restored) passed = false;
        if (!restored) break;
    }
    return passed;
}

bool FamilyScanner::SetMemberOfStructure(DWORD, DWORD, void* structure, DWORD, DWORD) {
    const BYTE* bytes = static_cast<const BYTE*>(structure);
    DWORD header = 0;
    std::memcpy(&header, bytes, 4);
    // Bits 8 to 11 hold the entry count, bit 5 asks for a chosen first table and bits 3 and 4
    // choose it. Header 0x0328 means three entries with the first table at 0x50. The mask limits
    // the count to 15, which the local tables rely on.
    DWORD count = (header >> 8) & 0x0F;
    if (count == 0) {
        service_.serviceMode = true;
        const BYTE on[8] = {0x00, 0x00, 0x00, 0xFF, 0x00, 0x01, 0x00, 0x01};
        return WriteNvm(0x48, on, sizeof(on));
    }
    service_.serviceMode = false;
    WORD first = 0x80;
    if (header & 0x20) {
        constexpr WORD kTables[4] = {0, 0x50, 0x60, 0x70};
        first = kTables[(header >> 3) & 3];
        if (first == 0) return false;
    }
    // The tables go out big-endian from a copy: the caller's structure
    // stays as it was.
    BYTE tables[2][2 * 15];
    for (DWORD t = 0; t < 2; ++t)
        for (DWORD i = 0; i < count; ++i) {
            // The second table follows the first directly in the structure: with three entries
            // they start at bytes 4 and 10.
            WORD value = 0;
            std::memcpy(&value, bytes + 4 + 2 * (t * count + i), 2);
            PutBigWord(tables[t] + 2 * i, value);
        }
    BYTE countWord[2];
    // Three entries give 0x0301. The service mode block above ends at the same address, 0x4E, with
    // 0x0001, the same form for a count of 0.
    PutBigWord(countWord, static_cast<WORD>(count * 256 + 1));
    return WriteNvm(first, tables[0], 2 * count) && WriteNvm(0x90, tables[1], 2 * count) &&
           WriteNvm(0x4E, countWord, 2);
}

}  // namespace rt552c
