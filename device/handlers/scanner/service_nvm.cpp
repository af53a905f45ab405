// NVM: WRITE 0xD0 sets the address (2 bytes, big-endian), WRITE 0x85
// qualifier 2 writes at it, READ 0x69 reads from it. The address stays
// where it was set. A transfer that would leave the 2048 bytes fails.
#include "mfpsim/handlers.h"
#include "service_state.h"

namespace mfpsim::scanner {
namespace {

inline constexpr Sense kOutOfRange{kSenseIllegalRequest, 0x21, 0};

void SetAddress(Exchange& x) {
    auto data = x.DataOut();
    if (data.size() != 2) return x.CheckCondition({kSenseIllegalRequest, 0x26, 0});
    x.State().Part<NvmState>().address = static_cast<std::uint16_t>((data[0] << 8) | data[1]);
}

void WriteNvm(Exchange& x) {
    NvmState& nvm = x.State().Part<NvmState>();
    auto data = x.DataOut();
    if (x.Block().Qualifier() != 2 || nvm.address + data.size() > nvm.bytes.size()) return x.CheckCondition(kOutOfRange);
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::uint16_t at = static_cast<std::uint16_t>(nvm.address + i);
        if (!nvm.stuck.contains(at)) nvm.bytes[at] = data[i];
    }
}

void ReadNvm(Exchange& x) {
    NvmState& nvm = x.State().Part<NvmState>();
    std::uint32_t length = x.Block().TransferLength();
    if (nvm.address + std::size_t{length} > nvm.bytes.size()) return x.CheckCondition(kOutOfRange);
    x.Send(std::span<const std::uint8_t>(nvm.bytes.data() + nvm.address, length));
}

}  // namespace
}  // namespace mfpsim::scanner

MFPSIM_HANDLERS(ServiceNvmHandlers) {
    handlers.OnWrite(mfpsim::scanner::kDataNvmAddress, &mfpsim::scanner::SetAddress);
    handlers.OnWrite(mfpsim::scanner::kDataNvmWrite, &mfpsim::scanner::WriteNvm);
    handlers.OnRead(mfpsim::scanner::kDataNvmRead, &mfpsim::scanner::ReadNvm);
}
