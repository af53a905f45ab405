/*
 * Builds packets in place: a Packet starts as zeros with its mark, length and command set, and the
 * little-endian setters chain on it. The checksum waits until Bytes is called, so parameters may
 * be set in any order before that.
 */
#include "packets.h"

#include <cstring>

namespace render {

BYTE PacketChecksum(const BYTE* bytes, size_t count) {
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i) sum += bytes[i];
    return static_cast<BYTE>(256 - (sum & 0xFF));
}

size_t PadToSlot(size_t n) { return n % kSlot == 0 ? 0 : kSlot - n % kSlot; }

// The length counts the checksum and must fit one byte, so at most 255.
Packet::Packet(BYTE command, size_t length) : bytes_(length, 0) {
    bytes_[0] = kPacketMark;
    bytes_[1] = static_cast<BYTE>(length);
    bytes_[2] = command;
}

Packet& Packet::U8(size_t offset, BYTE v) {
    bytes_.at(offset) = v;
    return *this;
}

Packet& Packet::U16(size_t offset, WORD v) {
    U8(offset, static_cast<BYTE>(v));
    return U8(offset + 1, static_cast<BYTE>(v >> 8));
}

Packet& Packet::U32(size_t offset, DWORD v) {
    U16(offset, static_cast<WORD>(v));
    return U16(offset + 2, static_cast<WORD>(v >> 16));
}

const std::vector<BYTE>& Packet::Bytes() {
    // Leaves the last byte out of the sum, so a repeated call gives the same result.
    bytes_.back() = PacketChecksum(bytes_.data(), bytes_.size() - 1);
    return bytes_;
}

void Section::Append(const void* data, size_t count) {
    const BYTE* p = static_cast<const BYTE*>(data);
    bytes_.insert(bytes_.end(), p, p + count);
}

}  // namespace render
