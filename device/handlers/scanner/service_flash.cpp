// The information block (READ 0x6A), flash and display-area reads (READ
// 0x6B by kind) and writes (WRITE 0x86 by kind).
//
// READ 0x6B: kind 1 the phone-book image, kind 2 the display area (panel
// parameters in bytes 0-2, the display text at the offset the information
// block gives), kind 8 the firmware debug text, any other kind what was
// written to it. WRITE 0x86: kind 0 the panel parameters (3 bytes, 0xFF
// keeps a parameter) or the display text (00 FF FF length text); kind 2 a
// transfer record in pieces, then its 4-byte big-endian byte sum, which
// makes the device take the record's image as its phone book. A piece of 4
// bytes is a sum: one before the whole record is refused.
#include <algorithm>
#include <cstring>
#include <numeric>

#include "mfpsim/handlers.h"
#include "service_state.h"

namespace mfpsim::scanner {
namespace {

inline constexpr Sense kInvalidField{kSenseIllegalRequest, 0x26, 0};

void PutBig(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

void ReadInfoBlock(Exchange& x) {
    DeviceState& s = x.State();
    InfoBlock& info = s.Part<InfoBlock>();
    if (info.followContent) {
        const PrnuState& prnu = s.Part<PrnuState>();
        info.values[2] = std::uint32_t{prnu.pixels} * 3 * prnu.bytesPerSample;
        info.values[3] = static_cast<std::uint32_t>(s.Part<FirmwareState>().debugText.size());
    }
    ByteVector block(40, 0);
    block[0] = info.byte0;
    block[1] = info.features;
    for (std::size_t i = 0; i < info.values.size(); ++i) PutBig(block.data() + 2 + 4 * i, info.values[i]);
    std::copy(info.tail.begin(), info.tail.end(), block.begin() + 34);
    x.Send(block);
}

// The display area as long as the host asks for it.
ByteVector DisplayArea(DeviceState& s, std::uint32_t wanted) {
    const DisplayState& d = s.Part<DisplayState>();
    std::uint32_t offset = s.Part<InfoBlock>().values[0];
    ByteVector area(std::min<std::uint32_t>(wanted, 0x100000), 0);
    for (std::size_t i = 0; i < d.panel.size() && i < area.size(); ++i) area[i] = d.panel[i];
    for (std::size_t i = 0; i < d.text.size() && offset + i < area.size(); ++i) area[offset + i] = d.text[i];
    return area;
}

void ReadFlash(Exchange& x) {
    DeviceState& s = x.State();
    FlashState& flash = s.Part<FlashState>();
    switch (x.Block().Qualifier()) {
    case 1: return x.Send(flash.phoneBook);
    case 2: return x.Send(DisplayArea(s, x.Block().TransferLength()));
    case 8: {
        const std::string& text = s.Part<FirmwareState>().debugText;
        return x.Send(ByteVector(text.begin(), text.end()));
    }
    default: return x.Send(flash.other[static_cast<std::uint8_t>(x.Block().Qualifier())]);
    }
}

void WritePanel(Exchange& x) {
    DisplayState& d = x.State().Part<DisplayState>();
    auto data = x.DataOut();
    if (data.size() == 3) {
        for (std::size_t i = 0; i < 3; ++i)
            if (data[i] != 0xFF) d.panel[i] = data[i];
        return;
    }
    if (data.size() >= 4 && data[0] == 0x00 && data[1] == 0xFF && data[2] == 0xFF && data[3] == data.size() - 4) {
        d.text.assign(data.begin() + 4, data.end());
        return;
    }
    x.CheckCondition(kInvalidField);
}

std::uint32_t ByteSum(const ByteVector& bytes) {
    return std::accumulate(bytes.begin(), bytes.end(), std::uint32_t{0});
}

void WriteUpload(Exchange& x) {
    DeviceState& s = x.State();
    FlashState& flash = s.Part<FlashState>();
    auto data = x.DataOut();
    std::uint32_t writeSize = s.Part<InfoBlock>().values[1];
    // A whole record is held and what comes is no sum: its host went away
    // before the sum, and this is the next upload's record.
    if (flash.upload.size() >= writeSize && data.size() != 4) {
        x.Note("phone-book upload without its sum dropped");
        flash.upload.clear();
    }
    // A sum while the record is not whole: a host went away in the middle of
    // the record and the next one's pieces joined it, or its record never
    // arrived at all (the host sends the sum whatever its record writes
    // gave). Refused, not taken as record bytes, so the host learns its
    // upload did not take and the next record starts clean.
    if (data.size() == 4 && flash.upload.size() < writeSize) {
        const bool none = flash.upload.empty();
        flash.upload.clear();
        ++flash.uploadsRefused;
        x.Note(none ? "phone-book upload refused: a sum without its record"
                    : "phone-book upload refused: its sum came before the whole record");
        return x.CheckCondition(kInvalidField);
    }
    if (flash.upload.size() < writeSize) {
        flash.upload.insert(flash.upload.end(), data.begin(), data.end());
        return;
    }
    // The record is complete: this write is its sum.
    ByteVector record;
    record.swap(flash.upload);
    bool good = data.size() == 4 && record.size() >= kTransferHeaderSize + kPhoneBookSize &&
                std::memcmp(record.data(), "FPEX", 4) == 0 &&
                ((std::uint32_t{data[0]} << 24) | (data[1] << 16) | (data[2] << 8) | data[3]) == ByteSum(record);
    if (!good) {
        ++flash.uploadsRefused;
        x.Note("phone-book upload refused");
        return x.CheckCondition(kInvalidField);
    }
    flash.phoneBook.assign(record.begin() + kTransferHeaderSize,
                           record.begin() + kTransferHeaderSize + kPhoneBookSize);
    ++flash.uploadsAccepted;
}

void WriteFlash(Exchange& x) {
    switch (x.Block().Qualifier()) {
    case 0: return WritePanel(x);
    case 2: return WriteUpload(x);
    default: {
        auto data = x.DataOut();
        x.State().Part<FlashState>().other[static_cast<std::uint8_t>(x.Block().Qualifier())].assign(data.begin(),
                                                                                                     data.end());
    }
    }
}

}  // namespace
}  // namespace mfpsim::scanner

MFPSIM_HANDLERS(ServiceFlashHandlers) {
    handlers.OnRead(mfpsim::scanner::kDataInfoBlock, &mfpsim::scanner::ReadInfoBlock);
    handlers.OnRead(mfpsim::scanner::kDataFlashRead, &mfpsim::scanner::ReadFlash);
    handlers.OnWrite(mfpsim::scanner::kDataFlashWrite, &mfpsim::scanner::WriteFlash);
}
