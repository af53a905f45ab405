/*
 * Builds fixed-format sense data, and turns received command bytes into a block from which the
 * qualifier and transfer length are read.
 */
#include "mfpsim/command.h"

#include <algorithm>

namespace mfpsim {

std::vector<std::uint8_t> SenseData(const Sense& sense) {
    std::vector<std::uint8_t> data(kSenseDataLength, 0);
    data[0] = 0x70;  // current error, fixed format
    data[2] = static_cast<std::uint8_t>(sense.key & 0x0F);
    // Counts only the bytes after byte 7, hence the 8 taken off.
    data[7] = static_cast<std::uint8_t>(kSenseDataLength - 8);
    data[12] = sense.asc;
    data[13] = sense.ascq;
    return data;
}

CommandBlock CommandBlock::From(std::span<const std::uint8_t> ten) {
    CommandBlock block;
    std::copy_n(ten.begin(), std::min(ten.size(), block.bytes.size()), block.bytes.begin());
    return block;
}

std::uint16_t CommandBlock::Qualifier() const {
    if (IsRead()) return bytes[3];
    if (IsWrite()) return static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    return 0;
}

std::uint32_t CommandBlock::TransferLength() const {
    if (Opcode() < 0x20) return bytes[4];
    std::uint32_t n = (std::uint32_t{bytes[6]} << 16) | (std::uint32_t{bytes[7]} << 8) | bytes[8];
    // These reads use a fourth length byte: bytes 6 to 9 of 00 01 00 00 give 65536, not the 256 of
    // the three-byte form.
    if (IsRead() && DataType() == 0x00) n = (n << 8) | bytes[9];
    return n;
}

}  // namespace mfpsim
