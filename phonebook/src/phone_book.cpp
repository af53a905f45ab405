/*
 * Lays out the phone book in the form the device takes. The raw entries and the group table are
 * copied into the device image, each block behind its tag, and the image is then wrapped in a
 * transfer record with a header of two items. BuildTransferRecord reads rawEntries and not the
 * edited records, so FillRawEntries must run after the last edit and before it.
 */
#include "phone_book.h"

#include <algorithm>
#include <cstring>

namespace phonebook {
namespace {

void PutLittle(BYTE* p, DWORD v) {
    // Fixes the byte order whatever the host's is: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

// One 48-byte item of the header.
void PutItem(BYTE* item, DWORD type, const char* name, DWORD size, DWORD offset) {
    PutLittle(item, 0xFFFFFFFFu);
    PutLittle(item + 4, type);
    std::memset(item + 8, 0, 32);
    // At most 31 of the 32 zeroed bytes are used, so the name keeps a NUL.
    std::memcpy(item + 8, name, std::min<std::size_t>(std::strlen(name), 31));
    PutLittle(item + 40, size);
    PutLittle(item + 44, offset);
}

}  // namespace

void ResetPhoneEntry(PHONE_ENTRY* entry) {
    if (entry == nullptr) return;
    std::memset(entry->Name, ' ', kNameMax);
    entry->Name[kNameMax] = 0;
    std::memset(entry->Number, ' ', kNumberMax);
    entry->Number[kNumberMax] = 0;
    entry->Flag = kEmpty;
}

int ResetPhoneBlock(PhoneBook& book, DWORD address) {
    switch (address) {
    case kOneTouchAddress:
        for (int i = 0; i < kOneTouchCount; ++i) ResetPhoneEntry(&book.RawOneTouch(i));
        break;
    case kSpeedDialAddress:
        for (int i = 0; i < kSpeedDialCount; ++i) ResetPhoneEntry(&book.RawSpeedDial(i));
        break;
    case kGroupAddress: book.groups.fill(kEmpty); break;
    default: break;
    }
    return 1;
}

void PutField(char* field, std::size_t size, const std::string& bytes) {
    const std::size_t length = std::min(std::strlen(bytes.c_str()), size);
    std::memcpy(field, bytes.data(), length);
    // Bytes behind this NUL keep their former contents.
    if (length < size) field[length] = 0;
}

std::vector<BYTE> MakeTransferRecord(const char* firstName, DWORD loadAddress, const char* secondName,
                                     const BYTE* data, std::size_t length) {
    if (firstName == nullptr || secondName == nullptr || data == nullptr) return {};
    // The header zero-filled, the data behind it taken over as it is.
    std::vector<BYTE> record;
    record.reserve(length + kTransferHeaderSize);
    record.resize(kTransferHeaderSize);
    record.insert(record.end(), data, data + length);
    BYTE* h = record.data();
    std::memcpy(h, "FPEX", 4);
    PutLittle(h + 4, static_cast<DWORD>(record.size()));
    PutLittle(h + 8, 20);
    PutLittle(h + 12, 0);
    PutLittle(h + 16, 2);
    PutItem(h + 20, 0x00020105, firstName, 4, 116);
    // The offsets follow from the layout: 20 bytes plus two items of 48 give 116, where the load
    // address goes, and its 4 bytes put the data at 120.
    PutItem(h + 68, 0x00020113, secondName, static_cast<DWORD>(length), 120);
    PutLittle(h + 116, loadAddress);
    return record;
}

std::vector<BYTE> BuildTransferRecord(PhoneBook& book) {
    BYTE* image = book.deviceImage.data();
    // Clears all three blocks, so no bytes of an earlier build remain in them; the image from
    // 0x6000 on is left as it is.
    std::memset(image, 0, 0x6000);
    for (std::size_t offset : {kOneTouchOffset, kSpeedDialOffset, kGroupOffset})
        std::memcpy(image + offset, kBlockTag, 4);
    std::memcpy(image + kOneTouchOffset + 4, &book.RawOneTouch(0), kOneTouchCount * sizeof(PHONE_ENTRY));
    // Copies 100 * 63 = 6300 bytes in one go, which needs the packed, contiguous entries. With the
    // tag that is 6304, within the 8192 bytes before the group block.
    std::memcpy(image + kSpeedDialOffset + 4, &book.RawSpeedDial(0), kSpeedDialCount * sizeof(PHONE_ENTRY));
    std::memcpy(image + kGroupOffset + 4, book.groups.data(), book.groups.size());
    return MakeTransferRecord("LDAD", kOneTouchAddress, "TQPHBK", image, kImageSize);
}

std::string OneTouchCaption(int index) {
    std::string caption = "*";
    return caption += std::to_string(index + 1);
}

std::string SpeedDialCaption(int index) { return (index < 10 ? "#0" : "#") + std::to_string(index); }

std::string MemberCaption(int code) {
    return code >= kOneTouchBase ? OneTouchCaption(code - kOneTouchBase) : SpeedDialCaption(code);
}

}  // namespace phonebook
