// Firmware status (READ 0x90, 8 bytes) and download (WRITE 0x90: the image
// followed by its 32-bit big-endian byte sum), the format block (READ 0x70)
// and the raw PRNU data (READ 0x71).
#include <numeric>

#include "mfpsim/handlers.h"
#include "service_state.h"

namespace mfpsim::scanner {
namespace {

// Download does not touch these bytes; "service firmware-status" sets them.
void ReadStatus(Exchange& x) { x.Send(x.State().Part<FirmwareState>().status); }

void Download(Exchange& x) {
    FirmwareState& fw = x.State().Part<FirmwareState>();
    auto data = x.DataOut();
    // Keeps the subtraction below from wrapping. Exactly 4 bytes pass as an empty image, whose sum
    // must be 0.
    if (data.size() < 4) return x.CheckCondition({kSenseIllegalRequest, 0x26, 0});
    std::size_t imageSize = data.size() - 4;
    // The 32-bit start value makes the sum wrap modulo 2^32. An image of 01 02 FF sums to 0x102
    // and needs the trailer 00 00 01 02.
    std::uint32_t sum = std::accumulate(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(imageSize),
                                        std::uint32_t{0});
    const std::uint8_t* s = data.data() + imageSize;
    std::uint32_t sent = (std::uint32_t{s[0]} << 24) | (s[1] << 16) | (s[2] << 8) | s[3];
    // A refused image leaves lastImage and the download count as they were.
    if (sum != sent) {
        ++fw.badSums;
        x.Note("firmware image refused: byte sum differs");
        return x.CheckCondition({kSenseIllegalRequest, 0x26, 0});
    }
    // Kept without its four sum bytes.
    fw.lastImage.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(imageSize));
    ++fw.downloads;
}

void ReadFormat(Exchange& x) {
    const PrnuState& p = x.State().Part<PrnuState>();
    // Bytes 4-31 stay zero; the pixel count goes high byte first.
    ByteVector block(32, 0);
    block[0] = static_cast<std::uint8_t>(p.pixels >> 8);
    block[1] = static_cast<std::uint8_t>(p.pixels);
    block[2] = p.bytesPerSample;
    block[3] = p.lines;
    x.Send(block);
}

// Built from the same state part that ReadFormat describes to the host.
void ReadRaw(Exchange& x) { x.Send(PrnuRawData(x.State().Part<PrnuState>())); }

}  // namespace
}  // namespace mfpsim::scanner

MFPSIM_HANDLERS(ServiceFirmwareHandlers) {
    using namespace mfpsim::scanner;
    handlers.OnRead(kDataFirmware, &ReadStatus);
    handlers.OnWrite(kDataFirmware, &Download);
    handlers.OnRead(kDataFormat, &ReadFormat);
    handlers.OnRead(kDataPrnuRaw, &ReadRaw);
}
