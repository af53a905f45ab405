// The extension point of the simulated device: what a handler is, what it
// sees, and how a handler file registers itself.
//
// A handler file in device/handlers/ (any depth) is compiled into the device
// and registers with MFPSIM_HANDLERS; nothing else needs to change:
//
//   MFPSIM_HANDLERS(InquiryHandlers) {
//       handlers.OnCommand(0x12, mfpsim::DataPhase::In, [](mfpsim::Exchange& x) {
//           x.Send(InquiryData(x.State()));
//       });
//   }
//
// Every handler runs with the device lock held, so it may read and change
// DeviceState freely and must not block (no sleeping, no waiting on I/O).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mfpsim/command.h"
#include "mfpsim/log.h"
#include "mfpsim/state.h"

namespace mfpsim {

class Device;

enum class EndpointKind { UsbScan, Hid, UsbPrint, Lpt };

// "usbscan", "hid", "usbprint", "lpt".
std::string_view EndpointKindName(EndpointKind kind);

struct Endpoint {
    EndpointKind kind = EndpointKind::UsbScan;
    int number = 0;
    // "usbscan0", the socket's name under the root's dev folder.
    std::string Name() const;
    bool operator==(const Endpoint&) const = default;
};

// ---------------------------------------------------------------------------
// Scanner commands

// Which way a command's data phase goes. The frame moves the data: for In
// it delivers what the handler sent, for Out it collects the bytes before
// the handler runs.
enum class DataPhase { None, In, Out };

// One scanner command while its handler runs.
class Exchange {
public:
    Exchange(const CommandBlock& block, std::span<const std::uint8_t> dataOut, DeviceState& state,
             CommandLog& log, const Endpoint& endpoint, std::uint64_t connection);

    const CommandBlock& Block() const { return block_; }
    // Out commands: the data the host sent, exactly the expected length.
    std::span<const std::uint8_t> DataOut() const { return dataOut_; }
    DeviceState& State() { return state_; }
    const Endpoint& Where() const { return endpoint_; }

    // In commands: appends bytes for the host. The frame delivers at most
    // the command's expected length; when it has fewer, the host's next read
    // after them gets zero bytes, which ends the data phase.
    void Send(std::span<const std::uint8_t> bytes);
    void Send(std::initializer_list<std::uint8_t> bytes);
    // The same for a buffer the handler made; the first one sent is taken
    // over whole instead of copied (image and reference reads are large).
    void Send(std::vector<std::uint8_t>&& bytes);
    // Ends the command with check condition (status 2): REQUEST SENSE then
    // reports this sense. Drops any data sent so far.
    void CheckCondition(Sense sense);
    // Ends the command with another status byte (0 is the default).
    void SetStatus(std::uint8_t status);
    // A line in the device log.
    void Note(std::string_view text);

    // Taken by the frame once the handler returns.
    std::vector<std::uint8_t> TakeDataIn() { return std::move(dataIn_); }
    std::uint8_t Status() const { return status_; }

private:
    const CommandBlock& block_;
    std::span<const std::uint8_t> dataOut_;
    DeviceState& state_;
    CommandLog& log_;
    const Endpoint& endpoint_;
    std::uint64_t connection_;
    std::vector<std::uint8_t> dataIn_;
    std::uint8_t status_ = kStatusGood;
};

using CommandFn = std::function<void(Exchange&)>;

struct CommandHandler {
    DataPhase phase = DataPhase::None;
    CommandFn run;
    // Bytes of the data phase; unset: CommandBlock::TransferLength().
    std::function<std::uint32_t(const CommandBlock&)> length;
};

// ---------------------------------------------------------------------------
// Endpoint requests (HID and printer endpoints, and control codes anywhere)

// The answer to one request packet.
struct Reply {
    std::uint8_t status = 0;         // 0 success; anything else fails the host's call
    std::vector<std::uint8_t> data;  // read and control: bytes for the host
    std::uint32_t accepted = 0;      // write: bytes taken

    static Reply Failed(std::uint8_t status = 1) { return Reply{status, {}, 0}; }
    static Reply Data(std::vector<std::uint8_t> bytes) { return Reply{0, std::move(bytes), 0}; }
    static Reply Accepted(std::uint32_t count) { return Reply{0, {}, count}; }
};

// One endpoint request while its handler runs.
class EndpointRequest {
public:
    EndpointRequest(const Endpoint& endpoint, DeviceState& state, CommandLog& log, std::uint64_t connection);
    const Endpoint& Where() const { return endpoint_; }
    DeviceState& State() { return state_; }
    void Note(std::string_view text);

private:
    const Endpoint& endpoint_;
    DeviceState& state_;
    CommandLog& log_;
    std::uint64_t connection_;
};

// A read returns nothing while the device has nothing to send: the frame
// waits until the device state may have changed (any request, control
// command or Device::WithState) and asks again.
using ReadFn = std::function<std::optional<Reply>(EndpointRequest&, std::uint32_t most)>;
using WriteFn = std::function<Reply(EndpointRequest&, std::span<const std::uint8_t> data)>;
using ControlFn =
    std::function<Reply(EndpointRequest&, std::span<const std::uint8_t> input, std::uint32_t mostOut)>;

// ---------------------------------------------------------------------------
// Control commands ("mfpsim ctl <name> <args...>", Device::Control)

// Runs without the device lock; use the Device's own thread-safe calls
// (WithState, QueueHidReport...). Returns false for an error; out is the
// reply text either way.
using CtlFn = std::function<bool(Device& device, const std::vector<std::string>& args, std::string& out)>;

struct CtlCommand {
    std::string help;
    CtlFn run;
};

// ---------------------------------------------------------------------------

// The device's handler table. While the registered handler files install
// themselves a second handler for the same key is an error (two files
// claiming one command); afterwards (Device::Configure, tests) a new handler
// replaces the old one.
class Handlers {
public:
    void OnCommand(std::uint8_t opcode, DataPhase phase, CommandFn run);
    void OnCommand(std::uint8_t opcode, CommandHandler handler);
    // READ (0x28) and WRITE (0x2A) by data type code.
    void OnRead(std::uint8_t dataType, CommandFn run);
    void OnWrite(std::uint8_t dataType, CommandFn run);
    void OnControl(EndpointKind kind, std::uint32_t code, ControlFn run);
    // HID and printer endpoints. Without a handler a write is taken whole
    // and a read answers nothing (HID: the next queued input report).
    void OnEndpointRead(EndpointKind kind, ReadFn run);
    void OnEndpointWrite(EndpointKind kind, WriteFn run);
    void OnCtl(std::string name, std::string help, CtlFn run);

    const CommandHandler* FindCommand(const CommandBlock& block) const;
    const ControlFn* FindControl(EndpointKind kind, std::uint32_t code) const;
    const ReadFn* FindEndpointRead(EndpointKind kind) const;
    const WriteFn* FindEndpointWrite(EndpointKind kind) const;
    const CtlCommand* FindCtl(std::string_view name) const;
    const std::map<std::string, CtlCommand, std::less<>>& CtlCommands() const { return ctl_; }

    // Used by the frame while installing the handler files.
    void SetStrict(bool strict) { strict_ = strict; }

private:
    template <class Map, class Key, class Value>
    void Put(Map& map, const Key& key, Value value, std::string_view what);

    bool strict_ = false;
    std::map<std::uint8_t, CommandHandler> commands_;
    std::map<std::uint8_t, CommandHandler> reads_;
    std::map<std::uint8_t, CommandHandler> writes_;
    std::map<std::pair<EndpointKind, std::uint32_t>, ControlFn> controls_;
    std::map<EndpointKind, ReadFn> endpointReads_;
    std::map<EndpointKind, WriteFn> endpointWrites_;
    std::map<std::string, CtlCommand, std::less<>> ctl_;
};

// ---------------------------------------------------------------------------
// Registration of handler files

using Installer = void (*)(Handlers&);

class InstallerRegistration {
public:
    InstallerRegistration(const char* name, Installer install);
};

// Runs every registered installer, in the order of their names.
void InstallRegisteredHandlers(Handlers& handlers);

}  // namespace mfpsim

// Defines an installer function with a body, registered at program start.
// The name must be unique in the device.
#define MFPSIM_HANDLERS(name)                                                          \
    static void name(::mfpsim::Handlers& handlers);                                    \
    static const ::mfpsim::InstallerRegistration name##Registration_(#name, &name); \
    static void name([[maybe_unused]] ::mfpsim::Handlers& handlers)
