// Internal: Unix sockets of the device's endpoints and control socket.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mfpsim::net {

// A listening socket at path (SOCK_SEQPACKET or SOCK_STREAM). A socket file
// nobody answers on is replaced; one that answers is another device's, and
// the call fails. Returns the descriptor or -1 with a message.
int Listen(const std::filesystem::path& path, int type, std::string* error);

// One whole packet of a SOCK_SEQPACKET socket; nothing when the peer closed
// or the socket failed.
std::optional<std::vector<std::uint8_t>> RecvPacket(int fd);
bool SendPacket(int fd, std::span<const std::uint8_t> bytes);
// SendPacket without waiting: Sent, or Busy when the peer's queue has no room
// now (nothing was sent), or Failed.
enum class SendNow { Sent, Busy, Failed };
SendNow SendPacketNow(int fd, std::span<const std::uint8_t> bytes);
// Everything, on a stream socket.
bool SendAll(int fd, std::string_view bytes);

// True when the peer has closed its end (checked without waiting).
bool PeerGone(int fd);

std::uint32_t GetU32(std::span<const std::uint8_t> bytes, std::size_t offset);
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value);
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value);

}  // namespace mfpsim::net
