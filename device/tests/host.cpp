/*
 * Plays the host's side of the scanner protocol for tests. Write, Read and Control each make one
 * endpoint call and record its result in a Transfer; the command methods chain them into block,
 * data if any, and status byte. A failed or short block ends the chain at once, while short data
 * reads are followed by further reads. The free functions build the ten-byte blocks that these
 * methods send.
 */
#include "host.h"

#include <algorithm>

namespace mfpsimtest {

Host::Host(const std::string& name) {
    endpoint_ = plat::OpenDeviceEndpoint(name);
    if (!endpoint_) openError_ = GetLastError();
}

Transfer Host::Write(const Bytes& bytes) {
    Transfer t;
    // Without an endpoint the transfer stays not ok with error 0; the reason is in OpenError.
    if (!endpoint_) return t;
    t.ok = endpoint_->Write(bytes.data(), static_cast<DWORD>(bytes.size()), &t.count);
    if (!t.ok) t.error = GetLastError();
    return t;
}

Transfer Host::Read(DWORD count) {
    Transfer t;
    if (!endpoint_) return t;
    t.data.resize(count);
    t.ok = endpoint_->Read(t.data.data(), count, &t.count);
    if (!t.ok) t.error = GetLastError();
    // The buffer was sized for the request, so it is cut to what arrived, and to nothing after a
    // failure.
    t.data.resize(t.ok ? t.count : 0);
    return t;
}

Transfer Host::Control(DWORD code, const Bytes& input, DWORD mostOut) {
    Transfer t;
    if (!endpoint_) return t;
    t.data.resize(mostOut);
    t.ok = endpoint_->IoControl(code, input.data(), static_cast<DWORD>(input.size()), t.data.data(), mostOut,
                                &t.count);
    if (!t.ok) t.error = GetLastError();
    t.data.resize(t.ok ? t.count : 0);
    return t;
}

std::optional<std::uint8_t> Host::Command(const Bytes& block) {
    Transfer w = Write(block);
    if (!w.ok || w.count != block.size()) return std::nullopt;
    Transfer s = Read(1);
    if (!s.ok || s.count != 1) return std::nullopt;
    return s.data[0];
}

Host::ReadResult Host::CommandIn(const Bytes& block, DWORD count) {
    ReadResult r;
    Transfer w = Write(block);
    if (!w.ok || w.count != block.size()) return r;
    while (r.data.size() < count) {
        // Asks only for the rest: if 5 of 16 bytes came, the next read asks for 11. A failed read
        // returns early with the data so far and no status, while an empty one still goes on to
        // the status byte.
        Transfer t = Read(count - static_cast<DWORD>(r.data.size()));
        if (!t.ok) return r;
        r.data.insert(r.data.end(), t.data.begin(), t.data.end());
        if (t.count == 0) break;
    }
    Transfer s = Read(1);
    if (s.ok && s.count == 1) r.status = s.data[0];
    return r;
}

std::optional<std::uint8_t> Host::CommandOut(const Bytes& block, const Bytes& data) {
    Transfer w = Write(block);
    if (!w.ok || w.count != block.size()) return std::nullopt;
    Transfer d = Write(data);
    if (!d.ok || d.count != data.size()) return std::nullopt;
    Transfer s = Read(1);
    if (!s.ok || s.count != 1) return std::nullopt;
    return s.data[0];
}

Bytes Host::RequestSense() {
    // 0x16 is the allocation length, the same 22 bytes that the read asks for.
    ReadResult r = CommandIn({0x03, 0, 0, 0, 0x16, 0, 0, 0, 0, 0}, 22);
    if (r.status != std::optional<std::uint8_t>(0)) return {};
    return r.data;
}

Bytes ReadBlock(std::uint8_t dataType, std::uint32_t length, std::uint8_t qualifier) {
    // Only the low 24 bits of the length are sent, high byte first: 16 becomes 00 00 10.
    return {0x28, 0, dataType, qualifier, 0x0A, 0x0D, static_cast<std::uint8_t>(length >> 16),
            static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), 0};
}

Bytes WriteBlock(std::uint8_t dataType, std::uint32_t length, std::uint16_t qualifier) {
    // The qualifier goes high byte first into bytes 4 and 5, where a READ block has 0x0A and 0x0D.
    return {0x2A, 0, dataType, 0, static_cast<std::uint8_t>(qualifier >> 8), static_cast<std::uint8_t>(qualifier),
            static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length), 0};
}

Bytes ImageReadBlock(std::uint32_t length) {
    // The length starts at byte 6 as in ReadBlock, but its fourth byte takes the last place, which
    // ReadBlock leaves zero.
    return {0x28, 0, 0, 0, 0x0A, 0x0D, static_cast<std::uint8_t>(length >> 24),
            static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length)};
}

}  // namespace mfpsimtest
