// Starting contents of the device services' state and the device's own
// application-list checksum.
#include <array>
#include <cstring>

#include "service_state.h"

namespace mfpsim::scanner {
namespace {

// Builds the byte images a fresh device starts with, and derives checksum and sensor data on
// demand. FlashState and NvmState fill their buffers once, at construction. ListCrc and
// PrnuRawData keep no device state, so equal input gives equal output.
inline constexpr std::size_t kEntrySize = 63;

void PutResetEntry(std::uint8_t* entry) {
    std::memset(entry, ' ', 20);
    entry[20] = 0;
    std::memset(entry + 21, ' ', 40);
    entry[61] = 0;
    entry[62] = 255;
}

void PutTag(ByteVector& image, std::size_t offset) { std::memcpy(image.data() + offset, "KBHP", 4); }

struct CrcTables {
    std::array<std::uint16_t, 16> low{};
    std::array<std::uint16_t, 16> high{};
};

std::uint16_t ArcEntry(unsigned value) {
    std::uint16_t crc = static_cast<std::uint16_t>(value);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    return crc;
}

// Shifting and XOR are linear, so a byte's table entry is its low-nibble entry XOR its high-nibble
// entry; 32 entries replace 256.
CrcTables MakeTables() {
    CrcTables t;
    for (unsigned i = 0; i < 16; ++i) {
        t.low[i] = ArcEntry(i);
        t.high[i] = ArcEntry(i << 4);
    }
    // Replaces the computed 0x4400, so results differ from standard CRC-16/ARC: the single byte
    // 0xF0 gives 0x4600.
    t.high[15] = 0x4600;
    return t;
}

}  // namespace

ByteVector EmptyPhoneBook() {
    ByteVector image(kPhoneBookSize, 0);
    PutTag(image, 0x0000);
    for (std::size_t i = 0; i < 12; ++i) PutResetEntry(image.data() + 4 + i * kEntrySize);
    PutTag(image, 0x2000);
    for (std::size_t i = 0; i < 100; ++i) PutResetEntry(image.data() + 0x2004 + i * kEntrySize);
    PutTag(image, 0x4000);
    // The 255 fill follows the tag directly; the rest of the image stays zero.
    std::memset(image.data() + 0x4004, 255, 306);
    return image;
}

FlashState::FlashState() : phoneBook(EmptyPhoneBook()) {}

std::uint16_t ListCrc(const std::uint8_t* data, std::size_t size) {
    static const CrcTables tables = MakeTables();
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        unsigned a = (crc & 0xFF) ^ data[i];
        crc = static_cast<std::uint16_t>((crc >> 8) ^ tables.low[a & 0x0F] ^ tables.high[a >> 4]);
    }
    return crc;
}

NvmState::NvmState() : bytes(kNvmSize, 0) {
    // The factory image: what InitializeNVM writes before its record.
    bytes[71] = 0x0F;
    std::memset(bytes.data() + 0x700, 0xFF, 0xFC);
    const std::uint8_t mark[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    // The mark fills the last four bytes, 0x7FC-0x7FF, right after the 0xFF run.
    std::memcpy(bytes.data() + 0x7FC, mark, 4);
}

ByteVector PrnuRawData(const PrnuState& prnu) {
    if (!prnu.raw.empty()) return prnu.raw;
    std::size_t size = std::size_t{prnu.pixels} * prnu.bytesPerSample * prnu.lines;
    ByteVector data(size);
    // Each sample of a line: a level that varies with the pixel and colour,
    // the same on every line.
    std::size_t perLine = std::size_t{prnu.pixels} * prnu.bytesPerSample;
    // Zero pixels, bytes or lines make size 0, so the modulo by perLine never divides by zero.
    for (std::size_t i = 0; i < size; ++i) {
        std::size_t column = i % perLine;
        // Values stay within 160-239; column 3 gives 160 + 111 % 80 = 191.
        data[i] = static_cast<std::uint8_t>(160 + (column * 37) % 80);
    }
    return data;
}

}  // namespace mfpsim::scanner
