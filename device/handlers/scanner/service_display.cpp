// Front-panel display and application list: READ 0xC1 (qualifier 0 the
// checksum the device holds, 1 the display information) and WRITE 0xC1
// (0 the checksum, 1 the whole list, 2 the peer's token).
#include <algorithm>
#include <cstring>

#include "mfpsim/handlers.h"
#include "service_state.h"

namespace mfpsim::scanner {
namespace {

inline constexpr Sense kInvalidField{kSenseIllegalRequest, 0x26, 0};

std::uint32_t BigDword(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void ReadDisplay(Exchange& x) {
    DisplayState& d = x.State().Part<DisplayState>();
    if (x.Block().Qualifier() == 0) {
        x.Send({static_cast<std::uint8_t>(d.listCrc >> 8), static_cast<std::uint8_t>(d.listCrc), 0, 0});
        return;
    }
    if (x.Block().Qualifier() == 1) {
        ByteVector info(32, 0);
        info[0] = d.info0;
        info[1] = d.info1;
        info[4] = static_cast<std::uint8_t>(d.lines >> 8);
        info[5] = static_cast<std::uint8_t>(d.lines);
        info[6] = d.maxEntries;
        info[7] = d.entrySize;
        x.Send(info);
        return;
    }
    x.CheckCondition(kInvalidField);
}

// A list is taken only whole: header, count, count entries of the entry
// size, and a checksum word that matches the rest.
void TakeList(Exchange& x) {
    DisplayState& d = x.State().Part<DisplayState>();
    auto data = x.DataOut();
    bool whole = data.size() >= 8;
    if (whole) {
        std::uint32_t count = BigDword(data.data() + 4);
        whole = count <= 255 && data.size() == 8 + std::size_t{count} * d.entrySize;
    }
    std::uint16_t crc = whole ? ListCrc(data.data() + 4, data.size() - 4) : 0;
    if (!whole || BigDword(data.data()) != crc) {
        ++d.listsRefused;
        x.Note("application list refused");
        x.CheckCondition(kInvalidField);
        return;
    }
    d.appList.assign(data.begin(), data.end());
    d.listCrc = crc;
}

void WriteDisplay(Exchange& x) {
    DisplayState& d = x.State().Part<DisplayState>();
    auto data = x.DataOut();
    switch (x.Block().Qualifier()) {
    case 0:
        if (data.size() != 4) return x.CheckCondition(kInvalidField);
        d.listCrc = static_cast<std::uint16_t>((data[0] << 8) | data[1]);
        return;
    case 1: return TakeList(x);
    case 2:
        d.tokenAccepted = data.size() == 4 && std::equal(data.begin(), data.end(), d.token.begin());
        if (!d.tokenAccepted) x.CheckCondition(kInvalidField);
        return;
    default: x.CheckCondition(kInvalidField);
    }
}

}  // namespace
}  // namespace mfpsim::scanner

MFPSIM_HANDLERS(ServiceDisplayHandlers) {
    handlers.OnRead(mfpsim::scanner::kDataDisplay, &mfpsim::scanner::ReadDisplay);
    handlers.OnWrite(mfpsim::scanner::kDataDisplay, &mfpsim::scanner::WriteDisplay);
}
