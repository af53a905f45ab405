// The device services' part of the simulated device's state: the
// information block, flash areas, display and application list, NVM, colour
// matrix and convolution, ASIC registers, shading controls, power-save time,
// firmware and PRNU raw data. Each struct is one DeviceState part; tests
// read and change them through Device::WithState, "mfpsim ctl service"
// from outside.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace mfpsim::scanner {

using ByteVector = std::vector<std::uint8_t>;

// Data types of the service commands.
inline constexpr std::uint8_t kDataInfoBlock = 0x6A;
inline constexpr std::uint8_t kDataFlashRead = 0x6B;
inline constexpr std::uint8_t kDataFlashWrite = 0x86;
inline constexpr std::uint8_t kDataNvmRead = 0x69;
inline constexpr std::uint8_t kDataNvmWrite = 0x85;
inline constexpr std::uint8_t kDataNvmAddress = 0xD0;
inline constexpr std::uint8_t kDataFormat = 0x70;
inline constexpr std::uint8_t kDataPrnuRaw = 0x71;
inline constexpr std::uint8_t kDataColorMatrix = 0x83;
inline constexpr std::uint8_t kDataShadingMove = 0x88;
inline constexpr std::uint8_t kDataConvolution = 0x89;
inline constexpr std::uint8_t kDataFirmware = 0x90;
inline constexpr std::uint8_t kDataShadingControl = 0x93;
inline constexpr std::uint8_t kDataPowerSave = 0xA2;
inline constexpr std::uint8_t kDataRegister = 0xB0;
inline constexpr std::uint8_t kDataDisplay = 0xC1;

inline constexpr std::uint32_t kPhoneBookSize = 0x8000;
inline constexpr std::uint32_t kTransferHeaderSize = 120;
inline constexpr std::uint32_t kNvmSize = 2048;

// The 40 bytes READ 0x6A returns: byte 0, the feature byte, eight 32-bit
// big-endian values at bytes 2-33, six further bytes. The flash operations
// read values 0-3 as read size, write size, raw PRNU size and debug text
// size; the display operations read values 0-1 as an offset and a length
// into the display area. Any value may be set, hostile ones included.
struct InfoBlock {
    std::uint8_t byte0 = 0x01;
    // Bit 0x08: firmware debug text available. With the driver's bit 0x04
    // added, 0x1B reads as 31: a phone book is present.
    std::uint8_t features = 0x1B;
    std::array<std::uint32_t, 8> values{kPhoneBookSize, kPhoneBookSize + kTransferHeaderSize, 0, 0, 0, 0, 0, 0};
    std::array<std::uint8_t, 6> tail{};
    // While set, value 3 follows the firmware debug text's size and value 2
    // the format block's pixels x 3 x bytes per sample.
    bool followContent = true;
};

// Flash areas by kind: kind 1 the phone-book image, kind 2 the upload of
// a transfer record, kind 8 the firmware debug text; other kinds each keep
// what was written.
struct FlashState {
    ByteVector phoneBook;  // kPhoneBookSize bytes, a valid empty phone book at start
    // Bytes of a kind-2 upload received so far, and the uploads accepted.
    ByteVector upload;
    std::uint32_t uploadsAccepted = 0;
    std::uint32_t uploadsRefused = 0;
    std::map<std::uint8_t, ByteVector> other;
    FlashState();
};

// The phone-book image of an empty phone book: the three "KBHP" blocks with
// reset entries and groups.
ByteVector EmptyPhoneBook();

// Front-panel display: its 32-byte information (READ 0xC1 qualifier 1), the
// panel parameters and text (WRITE 0x86 qualifier 0, READ 0x6B qualifier 2),
// and the application list (0xC1 qualifiers 0-2).
struct DisplayState {
    std::uint8_t info0 = 0x01;
    std::uint8_t info1 = 0x02;
    std::uint16_t lines = 2;
    std::uint8_t maxEntries = 10;
    std::uint8_t entrySize = 9;
    // Bytes 0-2 of the display area.
    std::array<std::uint8_t, 3> panel{0x05, 0x03, 0x01};
    std::string text;
    // The list the device holds and its checksum word.
    ByteVector appList;
    std::uint16_t listCrc = 0;
    // The token the device accepts, and whether a peer sent it.
    std::array<std::uint8_t, 4> token{'V', 'S', 'R', '5'};
    bool tokenAccepted = false;
    std::uint32_t listsRefused = 0;
};

// The device's application-list checksum: a reflected CRC-16 with initial
// value 0, computed a nibble at a time (the high table's last entry 0x4600).
std::uint16_t ListCrc(const std::uint8_t* data, std::size_t size);

// 2048 bytes addressed through WRITE 0xD0. Writes to a stuck address leave
// it as it was (TestNVM's failure).
struct NvmState {
    ByteVector bytes;
    std::uint16_t address = 0;
    std::set<std::uint16_t> stuck;
    NvmState();
};

// Colour matrix (18 bytes), convolution (6), shading move (10), shading
// control (16), ASIC registers, power-save time.
struct ControlState {
    ByteVector colorMatrix = ByteVector(18, 0);
    ByteVector convolution;
    ByteVector shadingMove;
    ByteVector shadingControl;
    std::map<std::uint16_t, std::uint8_t> registers;
    std::uint16_t powerSaveTime = 0;
};

// Firmware: the 8-byte status (byte 0 non-zero: a download is allowed;
// bytes 1-2 the first pixel of the PRNU analysis), the last image received
// and whether its sum matched, and the debug text.
struct FirmwareState {
    std::array<std::uint8_t, 8> status{0x01, 0x00, 0x10, 0, 0, 0, 0, 0};
    ByteVector lastImage;
    std::uint32_t downloads = 0;
    std::uint32_t badSums = 0;
    std::string debugText = "firmware debug text\r\nmotor ok\r\n";
};

// The format block (READ 0x70) and the raw PRNU data (READ 0x71): pixels per
// line, bytes per sample, lines (three colours), and the data itself
// (pixels x bytes per sample x lines, made from the sizes when empty).
struct PrnuState {
    std::uint16_t pixels = 64;
    std::uint8_t bytesPerSample = 1;
    std::uint8_t lines = 6;
    ByteVector raw;
};

// The raw data as READ 0x71 sends it: the given data, or a deterministic
// pattern of the sizes.
ByteVector PrnuRawData(const PrnuState& prnu);

}  // namespace mfpsim::scanner
