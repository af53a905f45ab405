// Lamp and light switching (WRITE 0xA0), attached accessories (READ 0x64),
// the feeder's paper (MEDIA CHECK) and a sheet fed in (OBJECT POSITION).
#include "feeder_state.h"
#include "lamp_state.h"
#include "mfpsim/handlers.h"

namespace mfpsim::scanner {
namespace {

void SwitchLamp(Exchange& x) {
    auto data = x.DataOut();
    if (data.size() != 1) return x.CheckCondition({kSenseIllegalRequest, 0x26, 0});
    x.State().Part<LampState>().Apply(data[0]);
}

void ReadAccessories(Exchange& x) {
    const FeederState& f = x.State().Part<FeederState>();
    x.Send({static_cast<std::uint8_t>(f.feederAttached ? 1 : 0), static_cast<std::uint8_t>(f.transparencyUnit ? 1 : 0),
            0, 0, 0, 0, 0, 0});
}

void MediaCheck(Exchange& x) {
    const FeederState& f = x.State().Part<FeederState>();
    x.Send({static_cast<std::uint8_t>(f.feederAttached && f.sheets > 0 ? 1 : 0)});
}

void FeedSheet(Exchange& x) {
    FeederState& f = x.State().Part<FeederState>();
    // No paper in the feeder: medium not present.
    if (!f.feederAttached || f.sheets == 0) return x.CheckCondition({0x02, 0x3A, 0});
    --f.sheets;
    ++f.fed;
}

}  // namespace
}  // namespace mfpsim::scanner

MFPSIM_HANDLERS(ServiceLampHandlers) {
    using namespace mfpsim::scanner;
    handlers.OnWrite(kDataLamp, &SwitchLamp);
    handlers.OnRead(kDataAccessories, &ReadAccessories);
    handlers.OnCommand(kOpMediaCheck, mfpsim::DataPhase::In, &MediaCheck);
    handlers.OnCommand(kOpObjectPosition, mfpsim::DataPhase::None, &FeedSheet);
}
