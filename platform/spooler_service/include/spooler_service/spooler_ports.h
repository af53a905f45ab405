// Internal: the service's port monitor. A port is opened once per port name
// and serves the jobs of every printer on it, one at a time:
//   "USB00<N+1>"  the device endpoint usbprint<N>
//   "LPT<N>"      the device endpoint lpt<N>
//   a file path   ("c:\out.prn") a file each job starts afresh, open for the job
//   "FILE:"       a new file per job in the temporary folder
//   "NUL:"        takes every byte and keeps none
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "win/error.h"
#include "win/monitor.h"
#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::spool {

class Port {
public:
    virtual ~Port() = default;
    // Each sets the last error and returns FALSE on failure.
    virtual BOOL StartDoc(const std::string& printer, DWORD jobId, const std::string& document) = 0;
    // May take fewer bytes than offered, or fail with none taken.
    virtual BOOL Write(const BYTE* data, DWORD count, DWORD* taken) = 0;
    // Waits a bounded time; may give 0 bytes.
    virtual BOOL Read(BYTE* buffer, DWORD count, DWORD* got) = 0;
    virtual BOOL EndDoc() = 0;
    // Writes `count` bytes of the open file `fd` from `offset` straight to
    // the port, without passing them through the caller (as Write answers);
    // nothing when this port cannot, and the caller reads and writes them.
    virtual std::optional<BOOL> WriteFromFile(int fd, std::uint64_t offset, DWORD count, DWORD* taken) {
        (void)fd, (void)offset, (void)count;
        *taken = 0;
        return std::nullopt;
    }
    // The device endpoint's control request (GetPrinterDataFromPort).
    virtual BOOL Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) {
        (void)code, (void)in, (void)inSize, (void)out, (void)outSize;
        *returned = 0;
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
};

// The port monitor's own table over these ports: each port handle is a Port.
MONITOR* PortMonitorTable();

// The port of that name; null (ERROR_INVALID_NAME) for a name no port has.
std::unique_ptr<Port> OpenBuiltinPort(const std::string& portName);
// True when OpenBuiltinPort knows the name.
bool IsPortName(const std::string& portName);
// The device endpoint a port name stands for ("usbprint0", "lpt1"), or empty.
std::string EndpointOfPort(const std::string& portName);

}  // namespace plat::spool

PLAT_API_END
