// An in-process spooler service in place of the service process and its
// socket, for tests and fuzz targets that print many jobs over without a
// process, a socket or a thread per job.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::test {

class SpoolerPeer {
public:
    virtual ~SpoolerPeer() = default;
    // The answer packet to one request packet of a connection, both as the
    // service's socket carries them (the request's operation byte first,
    // then its fields; the answer's error word first, 0 for success, then
    // its fields), or nothing for a service that cannot be reached. Every
    // printer handle is one connection, and so is each call made without a
    // handle; `connection` tells them apart (never 0, never reused). Answers
    // are checked as the socket's are: one shorter than its error word, or
    // longer than a packet may be, fails the call.
    virtual std::optional<std::string> Answer(std::uint64_t connection, std::string_view request) = 0;
    // The connection ended: its handle was closed, or its one call answered.
    virtual void Closed(std::uint64_t connection) { (void)connection; }
};

// From now on every spooler connection this process opens is served by the
// peer (connections already open keep their service); nullptr goes back to
// the service process. The peer must outlive every connection opened on it.
void SetSpoolerPeer(SpoolerPeer* peer);

}  // namespace plat::test

PLAT_API_END
