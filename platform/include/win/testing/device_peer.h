// An in-process device in place of the endpoint sockets, for tests and fuzz
// targets that drive a device's host side many times over without a device
// process, a socket or a thread per case.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::test {

class DevicePeer {
public:
    virtual ~DevicePeer() = default;
    // The endpoints that are there ("usbscan0", "hid1": the names under the
    // root's dev folder), to be opened and listed as present.
    virtual std::vector<std::string> Endpoints() = 0;
    // Whether the endpoint is one of them; asked at every open, so a peer
    // opened many times over may answer it without building the list.
    virtual bool Has(std::string_view endpoint) {
        const std::vector<std::string> present = Endpoints();
        return std::find(present.begin(), present.end(), endpoint) != present.end();
    }
    // The answer packet to one request packet of a handle on the endpoint,
    // both as the socket would carry them ('W' data, 'R' u32 most, 'C' u32
    // code u32 most input; the answer's status byte first), or nothing for a
    // device that vanished. Answers are checked as a socket's are: one
    // longer than the request allows breaks the handle.
    virtual std::optional<std::vector<std::uint8_t>> Answer(std::string_view endpoint,
                                                            const std::vector<std::uint8_t>& request) = 0;
};

// From now on every device endpoint opened or listed in this process is the
// peer's (handles already open keep what they had); nullptr goes back to the
// sockets. The peer must outlive every handle opened on it.
void SetDevicePeer(DevicePeer* peer);

}  // namespace plat::test

PLAT_API_END
