// Packets of the printer stream: 0x0B, total length, command, little-endian
// parameters, and a checksum byte that makes the packet's byte sum 0 mod 256.
// Each packet begins a 32-byte slot of the stream.
#pragma once

#include <cstddef>
#include <vector>

#include "win/types.h"

namespace render {

inline constexpr BYTE kPacketMark = 0x0B;
inline constexpr size_t kSlot = 32;

enum Command : BYTE {
    kCmdBandHeader = 0x0C,
    kCmdJobStart = 0x11,
    kCmdPageHeader = 0x12,
    kCmdCustomSize = 0x13,
    kCmdDensity = 0x15,
    kCmdJobEnd = 0x17,
    kCmdPageEnd = 0x18,
    kCmdTonerSave = 0x19,
    kCmdPageSum = 0x1A,
    kCmdDotCount = 0x1F,
    kCmdDuplexPause = 0x30,
    kCmdEndOfData = 0x31,
    kCmdPageStart = 0x32,
};

// 256 minus the sum of the bytes, kept to 8 bits.
BYTE PacketChecksum(const BYTE* bytes, size_t count);
// Zeros after n bytes up to the next multiple of 32 (none when n is one).
size_t PadToSlot(size_t n);

// Builds one packet: header, parameters, checksum.
class Packet {
public:
    Packet(BYTE command, size_t length);
    Packet& U8(size_t offset, BYTE v);
    Packet& U16(size_t offset, WORD v);
    Packet& U32(size_t offset, DWORD v);
    // The finished bytes (checksum filled in).
    const std::vector<BYTE>& Bytes();

private:
    std::vector<BYTE> bytes_;
};

// Appends bytes and keeps track of the slot grid of a section.
class Section {
public:
    void Append(const void* data, size_t count);
    void Append(const std::vector<BYTE>& bytes) { Append(bytes.data(), bytes.size()); }
    void Zeros(size_t count) { bytes_.insert(bytes_.end(), count, 0); }
    void Pad() { Zeros(PadToSlot(bytes_.size())); }
    // A packet padded to its slot.
    void Slot(Packet packet) {
        Append(packet.Bytes());
        Pad();
    }
    const std::vector<BYTE>& bytes() const { return bytes_; }
    size_t size() const { return bytes_.size(); }

private:
    std::vector<BYTE> bytes_;
};

// Byte 4 of the job-start packet: what the job asks of the device.
inline constexpr BYTE kJobFlagOverlay = 0x01;       // an overlay picture is printed on the pages
inline constexpr BYTE kJobFlagNup = 0x02;           // several pages per sheet, or a booklet
inline constexpr BYTE kJobFlagPoster = 0x04;        // each page is printed as poster tiles
inline constexpr BYTE kJobFlagMarkerCancel = 0x10;  // a cancelled job is ended with the raster end marker (always set)
inline constexpr BYTE kJobFlagManualDuplex = 0x20;  // manual duplex: the user turns the sheets over
inline constexpr BYTE kJobFlagDuplex = 0x40;        // the duplex unit prints both sides
inline constexpr BYTE kJobFlagWatermark = 0x80;     // a watermark text is printed on the pages

// Byte 4 of the band header: the raster's compression.
inline constexpr BYTE kCompressionJbig = 0x20;
// Byte 8 of the page header: the sheet is fed turned.
inline constexpr BYTE kPageRotatedFeed = 0x40;

inline constexpr char kPjlPrologue[] = "\033%-12345X@PJL\r\n@PJL ENTER LANGUAGE=PL\r\n";
inline constexpr size_t kPjlPrologueLength = sizeof kPjlPrologue - 1;  // 39
inline constexpr size_t kPjlPrologueSlots = 64;
inline constexpr char kPjlEpilogue[] = "\033%-12345X@PJL\r\n@PJL EOJ\r\n\033%-12345X";
inline constexpr size_t kPjlEpilogueLength = sizeof kPjlEpilogue - 1;  // 34
inline constexpr BYTE kRasterEndMarker[9] = {0x1B, 0xFF, 0x2D, 0x31, 0x32, 0x33, 0x34, 0x35, 0x58};
inline constexpr BYTE kBlankFirstBlock[10] = {0xFF, 0x06, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0xFF, 0x02};
inline constexpr BYTE kEndOfStripe[2] = {0xFF, 0x02};

}  // namespace render
