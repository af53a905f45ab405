// Controls the host only sets or reads back: colour matrix (0x83, 18
// bytes), shading move (0x88, 10), convolution (0x89, 6), shading and PRNU
// control (0x93, 16), power-save time (0xA2, 2) and the ASIC registers
// (WRITE 0xB0: register big-endian, value; READ 0xB0: the register in
// command bytes 4-5).
#include "mfpsim/handlers.h"
#include "service_state.h"

namespace mfpsim::scanner {
namespace {

inline constexpr Sense kInvalidField{kSenseIllegalRequest, 0x26, 0};

// Takes exactly size bytes into target.
bool Take(Exchange& x, ByteVector& target, std::size_t size) {
    auto data = x.DataOut();
    if (data.size() != size) {
        x.CheckCondition(kInvalidField);
        return false;
    }
    target.assign(data.begin(), data.end());
    return true;
}

ControlState& Controls(Exchange& x) { return x.State().Part<ControlState>(); }

void WriteMatrix(Exchange& x) { Take(x, Controls(x).colorMatrix, 18); }
void ReadMatrix(Exchange& x) { x.Send(Controls(x).colorMatrix); }
void WriteMove(Exchange& x) { Take(x, Controls(x).shadingMove, 10); }
void WriteConvolution(Exchange& x) { Take(x, Controls(x).convolution, 6); }
void WriteShadingControl(Exchange& x) { Take(x, Controls(x).shadingControl, 16); }

void WritePowerSave(Exchange& x) {
    ByteVector time;
    if (Take(x, time, 2)) Controls(x).powerSaveTime = static_cast<std::uint16_t>((time[0] << 8) | time[1]);
}

void WriteRegister(Exchange& x) {
    ByteVector data;
    if (Take(x, data, 3)) Controls(x).registers[static_cast<std::uint16_t>((data[0] << 8) | data[1])] = data[2];
}

void ReadRegister(Exchange& x) {
    const auto& b = x.Block().bytes;
    auto& registers = Controls(x).registers;
    auto found = registers.find(static_cast<std::uint16_t>((b[4] << 8) | b[5]));
    x.Send({found == registers.end() ? std::uint8_t{0} : found->second});
}

}  // namespace
}  // namespace mfpsim::scanner

MFPSIM_HANDLERS(ServiceControlHandlers) {
    using namespace mfpsim::scanner;
    handlers.OnWrite(kDataColorMatrix, &WriteMatrix);
    handlers.OnRead(kDataColorMatrix, &ReadMatrix);
    handlers.OnWrite(kDataShadingMove, &WriteMove);
    handlers.OnWrite(kDataConvolution, &WriteConvolution);
    handlers.OnWrite(kDataShadingControl, &WriteShadingControl);
    handlers.OnWrite(kDataPowerSave, &WritePowerSave);
    handlers.OnWrite(kDataRegister, &WriteRegister);
    handlers.OnRead(kDataRegister, &ReadRegister);
}
