// Moving the phone book between the working copy and the device's flash
// (through the driver's flash functions) or a .epf file, and filling the
// dialog's three lists on the way in.
#pragma once

#include <string>

#include "char_map.h"
#include "phone_book.h"
#include "rt552c/service_records.h"

namespace phonebook {

// Text ids of the transfer's messages.
struct TransferTexts {
    int uploadDone = 61093;
    int uploadFailed = 61094;
    int downloadFailed = 61095;
};
inline constexpr TransferTexts kTransferTexts{};

// The device side: the driver's flash functions and the connection flag.
class FlashDevice {
public:
    virtual ~FlashDevice() = default;
    virtual bool Connected() = 0;
    // Each throws when the driver is not there to call.
    virtual void ReadInfo(FLASH_INFO& info) = 0;
    // Read and Write return the driver's result: 1 when the whole transfer
    // went through.
    virtual BOOL Read(BYTE* buffer, DWORD length, BYTE kind) = 0;
    virtual BOOL Write(BYTE* buffer, DWORD length, BYTE kind) = 0;
};

enum class ListId { OneTouch, SpeedDial, Group };

// What a load and a save change on the dialog.
class TransferView {
public:
    virtual ~TransferView() = default;
    // Enable the three lists and the group chooser and remove all rows.
    virtual void EnableAndClearLists() = 0;
    // A row with a caption; withColumns false leaves the name and number
    // columns out.
    virtual void AddRow(ListId list, const std::string& caption, const std::string& name, const std::string& number,
                        bool withColumns) = 0;
    // Select group 1 and show its members.
    virtual void ShowFirstGroup() = 0;
    // Enable upload and export and the automatic pop-up of the list menus.
    virtual void EnableTransferCommands() = 0;
    // Disable them again (every load starts so).
    virtual void DisableTransferCommands() = 0;
    // ShowErrorMessage with a text id and a box style (0 error, 1 warning).
    virtual void ShowMessage(int textId, int style) = 0;
};

// The largest flash area taken from FLASH_INFO; a larger size is a damaged
// reply, not a buffer to allocate.
inline constexpr DWORD kMaxFlashArea = 0x100000;

class PhoneBookTransfer {
public:
    PhoneBookTransfer(PhoneBook& book, FlashDevice& device, TransferView& view, CharMap map)
        : book_(book), device_(device), view_(view), map_(std::move(map)) {}

    // From the device (FileMode 0, name ignored) or the named .epf file.
    void LoadPhoneBook(const std::string& fileName);
    // To the device (FileMode 0) or to fileName + ".epf".
    void SavePhoneBook(const std::string& fileName);

    // The panel's commands: download and upload set FileMode 0; import and
    // export (with the path the file dialog gave, empty when cancelled) 1.
    void DownPHBKBtnClick();
    void UploadBtnClick();
    void Import(const std::string& chosenPath);
    void Export(const std::string& chosenPath);

    BYTE FileMode = 0;
    DWORD FlashWriteSize = 0;
    BYTE MessageGuard = 0;

private:
    void LoadEntries(const BYTE* image);
    void ReadEntry(const BYTE* entry, PhoneRecord& record) const;
    std::string Field(const BYTE* field, std::size_t size) const;
    void SaveToDevice(const std::vector<BYTE>& record);

    PhoneBook& book_;
    FlashDevice& device_;
    TransferView& view_;
    CharMap map_;
};

// The export's file name without its extension: the chosen path cut before
// the first dot of its last component.
std::string ExportBaseName(const std::string& chosenPath);

// Up to `most` bytes from the start of a file; false when it cannot be opened.
bool ReadFileStart(const std::string& fileName, std::size_t most, std::vector<BYTE>& bytes);

}  // namespace phonebook
