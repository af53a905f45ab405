/*
 * Walks the buffer a byte at a time, shifting the running remainder right and folding in one table
 * value for each half of the byte.
 */
#include "app_list_crc.h"

namespace velto {

namespace {

constexpr std::uint16_t kLow[16] = {0x0000, 0xC0C1, 0xC181, 0x0140, 0xC301, 0x03C0, 0x0280, 0xC241,
                                    0xC601, 0x06C0, 0x0780, 0xC741, 0x0500, 0xC5C1, 0xC481, 0x0440};
constexpr std::uint16_t kHigh[16] = {0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00, 0x2800, 0xE401,
                                     0xA001, 0x6C00, 0x7800, 0xB401, 0x5000, 0x9C01, 0x8801, 0x4600};

}  // namespace

std::uint16_t Crc16(const BYTE* buffer, int length) {
    if (!buffer || length < 1) return 0xFFFF;
    std::uint16_t crc = 0;
    for (int i = 0; i < length; ++i) {
        // A single byte 0x01 gives a = 1, so the result is kLow[1] ^ kHigh[0] = 0xC0C1.
        const unsigned a = (crc & 0xFFu) ^ buffer[i];
        crc = static_cast<std::uint16_t>((crc >> 8) ^ kLow[a & 0x0F] ^ kHigh[a >> 4]);
    }
    return crc;
}

}  // namespace velto
