// The simulated device: serves every endpoint of one device in a root.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mfpsim/faults.h"
#include "mfpsim/handlers.h"
#include "mfpsim/log.h"
#include "mfpsim/state.h"

namespace mfpsim {

// Another device on the bus: its usbscan endpoint answers the device
// descriptor with its own ids and fails everything else.
struct ForeignDevice {
    int usbscan = 0;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};

struct Options {
    Identity identity;
    std::vector<int> usbscan{0};
    std::vector<int> hid{0};
    std::vector<int> usbprint{0};
    std::vector<int> lpt;
    std::vector<ForeignDevice> foreign;
    // The most bytes a printer port holds of a job whose end has not
    // arrived; a write beyond it is refused with the job.
    std::size_t printJobLimit = kDefaultPrintJobLimit;
    // The most entries the log keeps (the newest); see log.h.
    std::size_t logEntries = kDefaultLogEntries;
    // Serve the control socket <root>/run/mfpsim.ctl.
    bool controlSocket = true;
};

class Device {
public:
    explicit Device(Options options = {});
    ~Device();  // stops the device
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Starts listening on <root>/dev/<endpoint> for every endpoint (and the
    // control socket). False with a message when an endpoint cannot be made
    // or another device already serves it.
    bool Start(const std::filesystem::path& root, std::string* error = nullptr);
    // Closes every connection and removes the endpoints. Idempotent.
    void Stop();

    // Everything below is thread-safe and may be called while it runs.

    // Changes the handler table (a new handler replaces the old one).
    void Configure(const std::function<void(Handlers&)>& change);
    // Runs fn with the device lock held; readers waiting for data look again
    // afterwards.
    void WithState(const std::function<void(DeviceState&)>& fn);

    std::vector<LogEntry> Log() const;
    std::vector<LogEntry> LogAfter(std::uint64_t seq) const;
    // The entries the log dropped, oldest first, since it was last cleared.
    std::uint64_t LogDropped() const;
    void ClearLog();
    // A Note entry in the log.
    void Note(std::string_view text);

    void Inject(const Fault& fault);
    void ClearFaults();

    // The device disappears (endpoint files removed, connections dropped)
    // between two requests, and comes back.
    void Vanish();
    bool Appear(std::string* error = nullptr);
    bool Present() const;

    // Queues a HID input report for the next read on a HID endpoint.
    void QueueHidReport(std::vector<std::uint8_t> report);

    // Runs one control command line, as the control socket does.
    // Returns false for an error; out holds the reply text.
    bool Control(std::string_view line, std::string& out);

    // Set by the "quit" control command.
    void RequestQuit();
    bool QuitRequested() const;
    // Waits until quit is requested or the time-out passes; true when requested.
    bool WaitForQuit(std::chrono::milliseconds timeout);

    const Options& options() const;
    const std::filesystem::path& root() const;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace mfpsim
