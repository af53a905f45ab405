// Scanner command blocks, status bytes and sense data of the simulated device.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace mfpsim {

// Status bytes read after a command.
inline constexpr std::uint8_t kStatusGood = 0x00;
inline constexpr std::uint8_t kStatusCheckCondition = 0x02;

// Opcodes the frame itself knows about.
namespace op {
inline constexpr std::uint8_t kTestUnitReady = 0x00;
inline constexpr std::uint8_t kRequestSense = 0x03;
inline constexpr std::uint8_t kRead = 0x28;
inline constexpr std::uint8_t kWrite = 0x2A;
}  // namespace op

// Sense keys and additional sense codes used by the frame.
inline constexpr std::uint8_t kSenseNoSense = 0x00;
inline constexpr std::uint8_t kSenseIllegalRequest = 0x05;
inline constexpr std::uint8_t kAscInvalidCommand = 0x20;

// What REQUEST SENSE reports after a check condition.
struct Sense {
    std::uint8_t key = kSenseNoSense;
    std::uint8_t asc = 0;
    std::uint8_t ascq = 0;
    bool operator==(const Sense&) const = default;
};

// Length of the fixed-format sense data the device returns.
inline constexpr std::size_t kSenseDataLength = 22;
// Fixed-format sense data: byte 0 0x70, byte 2 key, byte 7 additional
// length (bytes after byte 7), byte 12 ASC, byte 13 ASCQ.
std::vector<std::uint8_t> SenseData(const Sense& sense);

// One 10-byte command block as the host wrote it. Multi-byte fields are
// big-endian.
struct CommandBlock {
    std::array<std::uint8_t, 10> bytes{};

    static CommandBlock From(std::span<const std::uint8_t> ten);

    std::uint8_t Opcode() const { return bytes[0]; }
    // READ and WRITE: the data type code (byte 2).
    std::uint8_t DataType() const { return bytes[2]; }
    bool IsRead() const { return bytes[0] == op::kRead; }
    bool IsWrite() const { return bytes[0] == op::kWrite; }
    // READ: byte 3. WRITE: bytes 4-5. Others: 0.
    std::uint16_t Qualifier() const;
    // Bytes the command moves in its data phase: byte 4 for 6-byte commands
    // (opcodes below 0x20), bytes 6-9 for an image READ (data type 0),
    // otherwise bytes 6-8.
    std::uint32_t TransferLength() const;
};

}  // namespace mfpsim
