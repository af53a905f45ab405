// Firmware: status, download of the image file named after the product,
// and the device's debug text saved to a file.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <span>
#include <string>

#include "buffers.h"
#include "byte_order.h"
#include "command_block.h"
#include "family_scanner.h"
#include "service_codes.h"
#include "service_firmware_image.h"
#include "win/file_replace.h"
#include "win/files.h"
#include "win/handles.h"
#include "win/paths.h"
#include "win/profile.h"

namespace rt552c {
namespace {

// The largest image the download takes.
inline constexpr DWORD kFirmwareBufferSize = 0x80000;
inline constexpr BYTE kFeatureDebugText = 0x08;
inline constexpr DWORD kMostTempPath = 128;

// After the image in its work buffer, the 4-byte sum.
inline constexpr DWORD kSumSize = 4;

enum class ImageRead { Read, Missing, TooLarge, NoBuffer, Failed };

// The whole file into a new work buffer of its size and room for the sum;
// its size in *size.
ImageRead ReadImageFile(const std::string& name, BufferPtr& buffer, DWORD* size) {
    HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return ImageRead::Missing;
    DWORD high = 0;
    *size = GetFileSize(file, &high);
    ImageRead result = ImageRead::Read;
    if (*size == INVALID_FILE_SIZE || high != 0) result = ImageRead::Failed;
    else if (*size > kFirmwareBufferSize) result = ImageRead::TooLarge;
    if (result == ImageRead::Read) {
        buffer.reset(AllocBuffer(*size + kSumSize));
        if (!buffer) result = ImageRead::NoBuffer;
    }
    if (result == ImageRead::Read) {
        DWORD got = 0;
        if (*size > 0 && (!ReadFile(file, buffer.get(), *size, &got, nullptr) || got != *size))
            result = ImageRead::Failed;
    }
    CloseHandle(file);
    return result;
}

}  // namespace

bool FamilyScanner::DetectFirmwareStatus(BYTE* status) {
    if (!ReadType(kDataFirmware, 0, status, 8)) return false;
    std::swap(status[0], status[2]);
    return true;
}

bool FamilyScanner::DownLoadFirmware(DWORD) {
    BYTE status[8] = {};
    if (!ReadType(kDataFirmware, 0, status, sizeof(status))) return false;
    // The device takes no firmware now: nothing is downloaded, and the
    // caller learns that from the result as well as from the code.
    if (status[0] == 0) return Fail(kErrFirmwareNotAllowed);
    BYTE inquiry[kInquirySize] = {};
    if (!link_) return Fail(kErrNotOpen);
    const int read = BuilderResult(link_->ExecuteRead(kInquiry.data(), kInquiry.size(), inquiry, kInquirySize, nullptr));
    if (KeepLinkResult(read) != 1) return false;
    std::string product = ProductName(inquiry);
    // The name comes from the device and becomes a file name: one that could
    // leave the system directory is refused like a missing file.
    if (!SafeFileStem(product)) {
        Fail(kErrFirmwareMissing);
        RunCommand(kTestUnitReady.data(), kTestUnitReady.size());
        return false;
    }
    char system[260] = {};
    GetSystemDirectoryA(system, sizeof(system));
    std::string name = std::string(system) + "\\" + product + ".bin";
    BufferPtr buffer;
    DWORD size = 0;
    switch (ReadImageFile(name, buffer, &size)) {
        case ImageRead::Read: break;
        case ImageRead::Missing:
            Fail(kErrFirmwareMissing);
            RunCommand(kTestUnitReady.data(), kTestUnitReady.size());
            return false;
        case ImageRead::TooLarge: return Fail(kErrFirmwareMissing, kExtNoMemory);
        case ImageRead::NoBuffer: return Fail(kErrFirmwareNoBuffer, kExtNoMemory);
        case ImageRead::Failed: return Fail(kErrIo);
    }
    const std::span<const BYTE> image(buffer.get(), size);
    if (GetProfileIntA("CALI_INFO", "CheckFirmVersion", 1) != 0) {
        int fileVersion = ImageVersion(image, product);
        int deviceVersion = VersionNumber(reinterpret_cast<const char*>(inquiry + 32), 4);
        if (fileVersion <= deviceVersion) return RunCommand(kTestUnitReady.data(), kTestUnitReady.size());
    }
    DWORD sum = 0;
    for (BYTE b : image) sum += b;
    PutBigDword(buffer.get() + size, sum);
    bool written = WriteType(kDataFirmware, 0, buffer.get(), size + 4);
    bool ready = RunCommand(kTestUnitReady.data(), kTestUnitReady.size());
    return written && ready;
}

bool FamilyScanner::SaveFirmDebug() {
    BYTE block[kInfoBlockSize] = {};
    if (!ReadInformationBlock(block)) return false;
    if (!(block[1] & kFeatureDebugText)) return true;
    DWORD size = GetBigDword(block + 14);
    if (!TransferSizeOk(size)) return Fail(kErrDeviceError, kExtDeviceError);
    char temp[kMostTempPath + 1] = {};
    DWORD length = GetTempPathA(sizeof(temp), temp);
    if (length == 0 || length > kMostTempPath) return Fail(kErrIo);
    std::string folder(temp, length);
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    folder += "\\tembra";
    CreateDirectoryA(folder.c_str(), nullptr);
    BufferPtr text(AllocBuffer(std::max<DWORD>(size, 1)));
    if (!text) return Fail(kErrNoBuffer, kExtNoMemory);
    if (!ReadType(kDataFlashRead, kDebugQualifier, text.get(), size)) return false;
    const std::span<const BYTE> pieces[] = {{text.get(), size}};
    if (!plat::ReplaceFileWhole((folder + "\\firmDebug.txt").c_str(), pieces)) return Fail(kErrIo);
    return true;
}

}  // namespace rt552c
