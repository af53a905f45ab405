// The fax phone book as it comes in: the device image a download reads
// (through a flash peer whose answers the input gives), a .epf file an
// import reads, and the table.ini that maps the device's character codes.
// After a load the book is saved back (upload to the peer, export to a
// .epf) and the export imported again.
//
// Input: a flags byte, a length-prefixed table.ini (two bytes of length),
// the flash reply (features, read size, write size, read result), then the
// rest as the image (a download) or the file (an import).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "fuzz_root.h"
#include "parsed_profiles.h"
#include "transfer.h"

namespace {

class Peer : public phonebook::FlashDevice {
public:
    FLASH_INFO info{};
    std::string_view image;  // the input's own bytes
    BOOL readResult = 1;
    BOOL writeResult = 1;

    bool Connected() override { return true; }
    void ReadInfo(FLASH_INFO& out) override { out = info; }
    BOOL Read(BYTE* buffer, DWORD length, BYTE) override {
        if (!image.empty()) std::memcpy(buffer, image.data(), std::min<size_t>(length, image.size()));
        return readResult;
    }
    BOOL Write(BYTE* buffer, DWORD length, BYTE) override {
        // Reads every byte the caller says it hands over: the sanitizer
        // checks each copy's whole range at once, where a loop over the
        // bytes would cost a check and a comparison hook per byte.
        static BYTE sink[64 * 1024];
        for (DWORD done = 0; done < length;) {
            const DWORD n = std::min<DWORD>(length - done, sizeof sink);
            std::memcpy(sink, buffer + done, n);
            done += n;
        }
        return writeResult;
    }
};

class View : public phonebook::TransferView {
public:
    void EnableAndClearLists() override {}
    void AddRow(phonebook::ListId, const std::string&, const std::string&, const std::string&, bool) override {}
    void ShowFirstGroup() override {}
    void EnableTransferCommands() override {}
    void DisableTransferCommands() override {}
    void ShowMessage(int, int) override {}
};

std::string Seed(std::uint8_t flags, const std::string& table, const std::vector<BYTE>& body) {
    std::string s(1, static_cast<char>(flags));
    s += static_cast<char>(table.size() & 0xFF);
    s += static_cast<char>(table.size() >> 8);
    s += table;
    s.append(body.begin(), body.end());
    return s;
}

}  // namespace

// With MFP_FUZZ_WRITE_SEEDS=<folder>: writes the seed corpus, a book built
// and exported by the phone book's own writer (as a .epf and as the device
// image inside it) with the shipped table.ini, and exits.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* folder = std::getenv("MFP_FUZZ_WRITE_SEEDS");
    const char* tableFile = std::getenv("MFP_FUZZ_TABLE_INI");
    if (!folder || !tableFile) return 0;
    const std::string table = fuzz::GetFile(tableFile);
    phonebook::PhoneBook book;
    for (int a : {phonebook::kOneTouchAddress, phonebook::kSpeedDialAddress, phonebook::kGroupAddress})
        phonebook::ResetPhoneBlock(book, static_cast<DWORD>(a));
    book.oneTouch[0] = {"OFFICE", "0223456789", 0};
    book.oneTouch[11] = {"Night line", "12,34#*", 1};
    book.speedDial[0] = {"A", "1", 0};
    book.speedDial[99] = {"Twenty characters..", "1234567890123456789012345678901234567890", 0};
    book.Slot(0, 0) = 0;
    book.Slot(0, 1) = 12;
    phonebook::FillRawEntries(book, [](int, const std::string& text) { return text; });
    const std::vector<BYTE> record = phonebook::BuildTransferRecord(book);
    const std::vector<BYTE> image(record.begin() + phonebook::kTransferHeaderSize, record.end());
    const std::filesystem::path dir(folder);
    fuzz::PutFile(dir / "export_epf", Seed(1 | 128, table, record));
    fuzz::PutFile(dir / "device_image", Seed(64 | 128, table, image));
    fuzz::PutFile(dir / "device_image_short_read", Seed(16 | 4, table, image));
    fuzz::PutFile(dir / "epf_no_table", Seed(1, "", record));
    std::exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& root = fuzz::TheRoot();
    const fuzz::ForgetParsedProfilesAtEnd forget;
    fuzz::Input in(data, size);
    const std::uint8_t flags = in.U8();
    const std::string_view table = in.View(in.U16());
    Peer peer;
    peer.info.Features = (flags & 2) ? in.U8() : 31;
    peer.info.ReadSize = (flags & 4) ? in.U32() : static_cast<DWORD>(phonebook::kImageSize);
    peer.info.WriteSize = (flags & 8) ? in.U32() : static_cast<DWORD>(phonebook::kRecordSize);
    peer.readResult = (flags & 16) ? static_cast<BOOL>(in.U8()) : 1;
    peer.writeResult = (flags & 32) ? 0 : 1;
    peer.image = in.RestView();

    // Each file is written only for the inputs that read it: table.ini for
    // a download or upload (the import and export of a .epf keep the
    // device's codes as they are), book.epf for an import. A file written
    // and then not read would also leave its replaced copy's change news
    // for the next input to handle, which libFuzzer counts as memory held
    // from one input to the next and answers with a leak check.
    // Both are rewritten in place (see PutFileInPlace).
    static const std::filesystem::path tableFile = root / "c" / "table.ini";
    static const std::filesystem::path bookFile = root / "c" / "book.epf";
    if (flags & 1)
        fuzz::PutFileInPlace(bookFile, peer.image);
    else
        fuzz::PutFileInPlace(tableFile, table);

    phonebook::PhoneBook book;
    View view;
    phonebook::PhoneBookTransfer transfer(book, peer, view, phonebook::CharMap("C:\\table.ini"));
    if (flags & 1) {
        transfer.Import("C:\\book.epf");
    } else {
        transfer.DownPHBKBtnClick();
        if (flags & 64) transfer.UploadBtnClick();
    }
    if (flags & 128) {
        transfer.Export("C:\\out.epf");
        transfer.Import("C:\\out.epf");
    }
    return 0;
}
