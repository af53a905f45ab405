// The working copy of the fax phone book (12 one-touch keys, 100 speed dials,
// 6 groups), the device form of its entries, the 0x8000-byte device image
// and the transfer record that carries the image to the device and into
// .epf files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "win/types.h"

namespace phonebook {

// Entry codes: one byte names one entry in flags and group slots.
inline constexpr int kOneTouchCount = 12;
inline constexpr int kSpeedDialCount = 100;
inline constexpr int kGroupCount = 6;
inline constexpr int kGroupSlots = 50;
inline constexpr int kGroupStride = 51;  // the 51st byte belongs to no slot
inline constexpr int kOneTouchBase = 100;  // code of one-touch key index 0
inline constexpr int kGroupBase = 112;     // flag of key g while it holds group g
inline constexpr int kEmpty = 255;

inline constexpr int kNameField = 21;
inline constexpr int kNumberField = 41;
inline constexpr int kNameMax = 20;    // entered through the editor
inline constexpr int kNumberMax = 40;

#pragma pack(push, 1)
struct PHONE_ENTRY {
    char Name[kNameField];
    char Number[kNumberField];
    BYTE Flag;
};
#pragma pack(pop)
static_assert(sizeof(PHONE_ENTRY) == 63);

// Flash addresses of the three blocks of the image.
inline constexpr DWORD kOneTouchAddress = 0xFE3F0000;
inline constexpr DWORD kSpeedDialAddress = 0xFE3F2000;
inline constexpr DWORD kGroupAddress = 0xFE3F4000;

inline constexpr std::size_t kImageSize = 0x8000;
inline constexpr std::size_t kOneTouchOffset = 0x0000;
inline constexpr std::size_t kSpeedDialOffset = 0x2000;
inline constexpr std::size_t kGroupOffset = 0x4000;
inline constexpr std::size_t kUsedImageSize = kGroupOffset + 4 + kGroupCount * kGroupStride;  // 0x4136
inline constexpr char kBlockTag[4] = {'K', 'B', 'H', 'P'};

inline constexpr std::size_t kTransferHeaderSize = 120;
inline constexpr std::size_t kRecordSize = kTransferHeaderSize + kImageSize;  // 0x8078

struct PhoneRecord {
    std::string name;
    std::string number;
    std::uint32_t flag = 0;
};

// The tables the dialogs edit. Zero-filled at creation, as the form is.
struct PhoneBook {
    std::array<PhoneRecord, kOneTouchCount> oneTouch{};
    std::array<PhoneRecord, kSpeedDialCount> speedDial{};
    std::array<BYTE, kGroupCount * kGroupStride> groups{};
    // One-touch keys 1-12, then speed dials 0-99, contiguous.
    std::array<PHONE_ENTRY, kOneTouchCount + kSpeedDialCount> rawEntries{};
    std::vector<BYTE> deviceImage = std::vector<BYTE>(kImageSize, 0);

    PHONE_ENTRY& RawOneTouch(int i) { return rawEntries[static_cast<std::size_t>(i)]; }
    PHONE_ENTRY& RawSpeedDial(int i) { return rawEntries[static_cast<std::size_t>(kOneTouchCount + i)]; }
    BYTE& Slot(int group, int slot) { return groups[static_cast<std::size_t>(group * kGroupStride + slot)]; }
    BYTE Slot(int group, int slot) const { return groups[static_cast<std::size_t>(group * kGroupStride + slot)]; }
};

// 20 spaces and a NUL, 40 spaces and a NUL, flag 255. Null is ignored.
void ResetPhoneEntry(PHONE_ENTRY* entry);
// Resets the raw one-touch or speed-dial block, or fills the group table
// with 255, by flash address; any other address does nothing. Returns 1.
int ResetPhoneBlock(PhoneBook& book, DWORD address);

// Copies a text with its NUL over the start of a field of `size` bytes; a
// text as long as the field keeps no NUL, a longer one is cut to the field.
void PutField(char* field, std::size_t size, const std::string& bytes);

// The transfer record: the 120-byte header, then the data. Empty when a
// name or the data is missing.
std::vector<BYTE> MakeTransferRecord(const char* firstName, DWORD loadAddress, const char* secondName,
                                     const BYTE* data, std::size_t length);

// Fills rawEntries from already converted texts (converter: the text of a
// name (kind 0) or number (kind 1) in the form it takes in the image).
template <typename Convert>
void FillRawEntries(PhoneBook& book, Convert convert) {
    auto fill = [&](PHONE_ENTRY& raw, const PhoneRecord& record) {
        PutField(raw.Name, kNameField, convert(0, record.name));
        PutField(raw.Number, kNumberField, convert(1, record.number));
        raw.Flag = static_cast<BYTE>(record.flag & 0xFF);
    };
    for (int i = 0; i < kSpeedDialCount; ++i) fill(book.RawSpeedDial(i), book.speedDial[static_cast<std::size_t>(i)]);
    for (int i = 0; i < kOneTouchCount; ++i) fill(book.RawOneTouch(i), book.oneTouch[static_cast<std::size_t>(i)]);
}

// Builds deviceImage from rawEntries and the group table, and returns the
// transfer record that wraps it.
std::vector<BYTE> BuildTransferRecord(PhoneBook& book);

// Captions of the lists: "*1".."*12", "#00".."#99".
std::string OneTouchCaption(int index);
std::string SpeedDialCaption(int index);
// Caption of a group member code (0-111).
std::string MemberCaption(int code);

}  // namespace phonebook
