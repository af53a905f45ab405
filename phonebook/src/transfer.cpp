#include "transfer.h"

#include <cstring>
#include <numeric>
#include <span>
#include <stdexcept>

#include "win/codepage.h"
#include "win/file_replace.h"
#include "win/files.h"
#include "win/handles.h"

namespace phonebook {
namespace {

constexpr int kPhoneBookFeatures = 31;

// A decoded or read text, cut to the field's characters.
std::string CutText(const std::string& text, std::size_t most) {
    return text.substr(0, plat::FitAnsiBytes(text, most));
}

class FileHandle {
public:
    explicit FileHandle(HANDLE h) : h_(h) {}
    ~FileHandle() {
        if (Valid()) CloseHandle(h_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool Valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE Get() const { return h_; }

private:
    HANDLE h_;
};

}  // namespace

bool ReadFileStart(const std::string& fileName, std::size_t most, std::vector<BYTE>& bytes) {
    FileHandle file(CreateFileA(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.Valid()) return false;
    bytes.assign(most, 0);
    std::size_t got = 0;
    while (got < most) {
        DWORD n = 0;
        if (!ReadFile(file.Get(), bytes.data() + got, static_cast<DWORD>(most - got), &n, nullptr)) return false;
        if (n == 0) break;
        got += n;
    }
    bytes.resize(got);
    return true;
}

std::string ExportBaseName(const std::string& chosenPath) {
    const std::size_t slash = chosenPath.find_last_of("\\/");
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = chosenPath.find('.', start);
    return dot == std::string::npos ? chosenPath : chosenPath.substr(0, dot);
}

std::string PhoneBookTransfer::Field(const BYTE* field, std::size_t size) const {
    if (FileMode == 0) return CutText(map_.Decode(field, size), size);
    const void* nul = std::memchr(field, 0, size);
    const std::size_t length = nul ? static_cast<std::size_t>(static_cast<const BYTE*>(nul) - field) : size;
    return CutText(std::string(reinterpret_cast<const char*>(field), length), size);
}

// One entry of the image; an empty entry keeps no texts.
void PhoneBookTransfer::ReadEntry(const BYTE* entry, PhoneRecord& record) const {
    record.flag = entry[kNameField + kNumberField];
    record.name = record.flag == kEmpty ? std::string() : Field(entry, kNameField);
    record.number = record.flag == kEmpty ? std::string() : Field(entry + kNameField, kNumberField);
}

void PhoneBookTransfer::LoadEntries(const BYTE* image) {
    const CharMap::Pass pass(map_);
    const BYTE* p = image + kOneTouchOffset + 4;
    for (int i = 0; i < kOneTouchCount; ++i, p += sizeof(PHONE_ENTRY)) {
        PhoneRecord& key = book_.oneTouch[static_cast<std::size_t>(i)];
        ReadEntry(p, key);
        if (key.flag == kEmpty) {
            view_.AddRow(ListId::OneTouch, OneTouchCaption(i), "", "", false);
        } else if (key.flag >= kGroupBase && key.flag < kGroupBase + kGroupCount) {
            // The label follows the key's position; its own texts stay as read.
            view_.AddRow(ListId::OneTouch, OneTouchCaption(i), "Group" + std::to_string(i + 1), "", true);
        } else {
            view_.AddRow(ListId::OneTouch, OneTouchCaption(i), key.name, key.number, true);
        }
    }
    p = image + kSpeedDialOffset + 4;
    for (int i = 0; i < kSpeedDialCount; ++i, p += sizeof(PHONE_ENTRY)) {
        PhoneRecord& dial = book_.speedDial[static_cast<std::size_t>(i)];
        ReadEntry(p, dial);
        if (dial.flag == kEmpty) {
            view_.AddRow(ListId::SpeedDial, SpeedDialCaption(i), "", "", false);
        } else {
            view_.AddRow(ListId::SpeedDial, SpeedDialCaption(i), dial.name, dial.number, true);
        }
    }
    p = image + kGroupOffset + 4;
    for (int g = 0; g < kGroupCount; ++g, p += kGroupStride) std::memcpy(&book_.Slot(g, 0), p, kGroupSlots);
}

void PhoneBookTransfer::LoadPhoneBook(const std::string& fileName) {
    if (!device_.Connected()) return;
    try {
        // The tables are emptied below: until this load has found a book,
        // nothing may be sent to the device or written to a file from them.
        view_.DisableTransferCommands();
        view_.EnableAndClearLists();
        for (DWORD address : {kOneTouchAddress, kSpeedDialAddress, kGroupAddress}) ResetPhoneBlock(book_, address);
        for (auto* table : {book_.oneTouch.data(), book_.speedDial.data()}) {
            const int count = table == book_.oneTouch.data() ? kOneTouchCount : kSpeedDialCount;
            for (int i = 0; i < count; ++i) table[i] = PhoneRecord{"", "", kEmpty};
        }
        FLASH_INFO info{};
        device_.ReadInfo(info);
        if (info.Features != kPhoneBookFeatures) return;

        std::vector<BYTE> buffer;
        const BYTE* image = nullptr;
        if (FileMode == 0) {
            // A read size that cannot hold the image's used part, or that no
            // flash of this device has, is a damaged reply.
            if (info.ReadSize < kUsedImageSize || info.ReadSize > kMaxFlashArea)
                throw std::runtime_error("flash read size out of range");
            buffer.assign(info.ReadSize, 0);
            // A read that failed or came short leaves a partly filled image
            // that would load as a book; it is a failed download.
            if (device_.Read(buffer.data(), info.ReadSize, 1) != 1) throw std::runtime_error("flash read failed");
            image = buffer.data();
        } else {
            if (!ReadFileStart(fileName, kImageSize, buffer)) throw std::runtime_error("phone-book file not readable");
            if (buffer.size() < kTransferHeaderSize + kUsedImageSize)
                throw std::runtime_error("phone-book file too short");
            image = buffer.data() + kTransferHeaderSize;
        }
        FlashWriteSize = info.WriteSize;

        const bool tagged = std::memcmp(image + kOneTouchOffset, kBlockTag, 4) == 0;
        if (tagged) LoadEntries(image);
        view_.ShowFirstGroup();
        if (tagged) view_.EnableTransferCommands();
    } catch (...) {
        view_.ShowMessage(kTransferTexts.downloadFailed, 0);
    }
}

void PhoneBookTransfer::SaveToDevice(const std::vector<BYTE>& record) {
    bool accepted = false;
    // A write area that cannot hold the record, or that no flash of this
    // device has, cannot carry the upload: it fails without a write.
    if (FlashWriteSize >= record.size() && FlashWriteSize <= kMaxFlashArea) {
        // The record, then zeros to the end of the write area; the zeros add
        // nothing to the sum.
        std::vector<BYTE> buffer;
        buffer.reserve(FlashWriteSize);
        buffer.assign(record.begin(), record.end());
        buffer.resize(FlashWriteSize);
        const DWORD sum = std::accumulate(record.begin(), record.end(), DWORD{0});
        // The sum commits the upload on the device, so it goes only after
        // the whole data went: a refused data write leaves the device's book
        // as it was.
        if (device_.Write(buffer.data(), FlashWriteSize, 2) == 1) {
            BYTE sumBytes[4] = {static_cast<BYTE>(sum >> 24), static_cast<BYTE>(sum >> 16),
                                static_cast<BYTE>(sum >> 8), static_cast<BYTE>(sum)};
            accepted = device_.Write(sumBytes, 4, 2) == 1;
        }
    }
    if (MessageGuard != 0) return;
    MessageGuard = 1;
    struct Clear {
        BYTE& guard;
        ~Clear() { guard = 0; }
    } clear{MessageGuard};
    if (accepted)
        view_.ShowMessage(kTransferTexts.uploadDone, 1);
    else
        view_.ShowMessage(kTransferTexts.uploadFailed, 0);
}

void PhoneBookTransfer::SavePhoneBook(const std::string& fileName) {
    try {
        if (FileMode == 0) {
            const CharMap::Pass pass(map_);
            FillRawEntries(book_, [&](int kind, const std::string& text) {
                const std::vector<BYTE> codes = map_.ToDeviceChars(kind, text);
                return std::string(codes.begin(), codes.end());
            });
        } else {
            FillRawEntries(book_, [](int, const std::string& text) { return text; });
        }
        const std::vector<BYTE> record = BuildTransferRecord(book_);
        if (FileMode == 1) {
            const std::span<const BYTE> pieces[] = {record};
            plat::ReplaceFileWhole((fileName + ".epf").c_str(), pieces);
        } else
            SaveToDevice(record);
    } catch (...) {
    }
}

void PhoneBookTransfer::DownPHBKBtnClick() {
    FileMode = 0;
    LoadPhoneBook("");
}

void PhoneBookTransfer::UploadBtnClick() {
    if (!device_.Connected()) return;
    FileMode = 0;
    SavePhoneBook("");
}

void PhoneBookTransfer::Import(const std::string& chosenPath) {
    FileMode = 1;
    if (!chosenPath.empty()) LoadPhoneBook(chosenPath);
}

void PhoneBookTransfer::Export(const std::string& chosenPath) {
    FileMode = 1;
    try {
        if (!chosenPath.empty()) SavePhoneBook(ExportBaseName(chosenPath));
    } catch (...) {
    }
}

}  // namespace phonebook
