// Front-panel display and application list: display information and text,
// panel parameters, the list's checksum, the list itself and the token.
#include <algorithm>
#include <cstring>

#include "buffers.h"
#include "byte_order.h"
#include "family_scanner.h"
#include "rt552c/service_records.h"
#include "service_codes.h"
#include "service_settings.h"

namespace rt552c {
namespace {

inline constexpr BYTE kMostDisplayText = 80;

// The display area's byte that holds a panel parameter: 0 → 2, 1 → 1, 2 → 0.
constexpr int PanelByte(BYTE parameter) { return parameter <= 2 ? 2 - parameter : -1; }

}  // namespace

bool FamilyScanner::ReadLcdInformation(LCD_INFO* info) {
    BYTE data[32] = {};
    if (!ReadType(kDataDisplay, 1, data, sizeof(data))) return false;
    info->Byte0 = data[0];
    info->Byte1 = data[1];
    info->Value = GetBigWord(data + 4);
    info->ValueAgain = info->Value;
    info->MaxEntries = data[6];
    info->EntrySize = data[7];
    return true;
}

bool FamilyScanner::ReadAppList(DWORD* crc) {
    BYTE data[4] = {};
    if (!ReadType(kDataDisplay, 0, data, sizeof(data))) return false;
    *crc = GetBigWord(data);
    return true;
}

bool FamilyScanner::SendAppList(DWORD crc) {
    BYTE data[4] = {};
    PutBigWord(data, static_cast<WORD>(crc));
    return WriteType(kDataDisplay, 0, data, sizeof(data));
}

bool FamilyScanner::SendApplistAndCheckSum(WORD length, BYTE* buffer) {
    // The whole list goes out: a length cut to its low 8 bits would send a
    // fragment and report it as sent.
    return WriteType(kDataDisplay, 1, buffer, length);
}

bool FamilyScanner::SendApplistKey() {
    std::array<BYTE, 4> token = AppListToken();
    return WriteType(kDataDisplay, 2, token.data(), static_cast<DWORD>(token.size()));
}

bool FamilyScanner::SetLCD_String(BYTE* text, BYTE length) {
    if (length > kMostDisplayText) return Fail(kErrBadArgument);
    BYTE data[4 + kMostDisplayText] = {0x00, 0xFF, 0xFF, length};
    if (length > 0) std::memcpy(data + 4, text, length);
    return WriteType(kDataFlashWrite, 0, data, 4u + length);
}

bool FamilyScanner::GetLCD_String(BYTE* buffer, BYTE* size) {
    std::fill_n(buffer, std::min<BYTE>(*size, 4), BYTE{0});
    BYTE block[kInfoBlockSize] = {};
    if (!ReadInformationBlock(block)) return false;
    DWORD offset = GetBigDword(block + 2);
    DWORD length = GetBigDword(block + 6);
    // Both come from the device: the text must fit the caller's buffer and
    // the area one transfer.
    if (length > *size) return Fail(kErrBadArgument);
    if (!OffsetLengthOk(offset, length)) return Fail(kErrDeviceError, kExtDeviceError);
    BufferPtr area(AllocBuffer(offset + length));
    if (!area) return Fail(kErrNoBuffer, kExtNoMemory);
    if (!ReadType(kDataFlashRead, kDisplayQualifier, area.get(), offset + length)) return false;
    if (length > 0) std::memcpy(buffer, area.get() + offset, length);
    *size = static_cast<BYTE>(length);
    return true;
}

bool FamilyScanner::SetControlPanelParm(BYTE parameter, BYTE value) {
    BYTE data[3] = {0xFF, 0xFF, 0xFF};
    if (int at = PanelByte(parameter); at >= 0) data[at] = value;
    return WriteType(kDataFlashWrite, 0, data, sizeof(data));
}

bool FamilyScanner::GetControlPanelParm(BYTE parameter, BYTE* value) {
    BYTE block[kInfoBlockSize] = {};
    // A failed block read still sends the area read, with the length the
    // zeroed block gives, and fails.
    bool blockRead = ReadInformationBlock(block);
    DWORD offset = GetBigDword(block + 2);
    DWORD length = GetBigDword(block + 6);
    if (!OffsetLengthOk(offset, length)) return Fail(kErrDeviceError, kExtDeviceError);
    DWORD areaSize = offset + length;
    BufferPtr area(AllocBuffer(std::max<DWORD>(areaSize, 3)));
    if (!area) return Fail(kErrNoBuffer, kExtNoMemory);
    if (!ReadType(kDataFlashRead, kDisplayQualifier, area.get(), areaSize) || !blockRead) return false;
    // The parameters are the area's first three bytes.
    if (areaSize < 3) return Fail(kErrDeviceError, kExtDeviceError);
    if (int at = PanelByte(parameter); at >= 0) *value = area[static_cast<size_t>(at)];
    return true;
}

}  // namespace rt552c
