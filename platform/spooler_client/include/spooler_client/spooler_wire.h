// Internal: the wire between the spooler's clients and its service process
// spoolsv, which listens on Root()/run/spoolsv for processes of its own user.
//
// Every request is one SOCK_SEQPACKET packet (u8 operation, fields) and gets
// one answer packet (u32 error, 0 for success, then fields); integers are
// little-endian, texts and byte strings u32-length prefixed. A printer
// handle is one connection: the service knows the handle's printer, access
// and open document from it, and a connection that ends without a close
// request is a client that vanished. Calls without a handle use a
// connection of their own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::test {
class SpoolerPeer;
}

namespace plat::spool::wire {

enum Op : std::uint8_t {
    kStop = 'X',           // ends the service (test fixtures)
    kAddPrinter = 'A',     // text name, port, driver, u32 attributes, bytes record -> (handle)
    kOpenPrinter = 'O',    // text name, u32 access -> (handle)
    kClosePrinter = 'C',   // ends the handle's open document
    kDeletePrinter = 'D',
    kGetPrinter = 'g',     // -> printer
    kListPrinters = 'L',   // -> u32 n, printers
    kSetPrinter = 'p',     // u32 level, u32 command, u32 status, bytes record
    kStartDoc = 'S',       // text document, text datatype, display -> u32 job id
    kWrite = 'W',          // bytes data -> u32 taken, u32 job id
    kStartPage = 'P',
    kEndPage = 'Q',
    kEndDoc = 'E',
    kAbort = 'a',
    kListJobs = 'j',       // -> u32 n, jobs
    kSetJob = 's',         // u32 job, u32 command
    kListForms = 'f',      // -> u32 n, forms
    kAddForm = 'F',        // form
    kSetForm = 'm',        // form
    kDeleteForm = 'x',     // text name
    kAddDriver = 'V',      // driver
    kListDrivers = 'v',    // text environment -> u32 n, drivers
    kDeleteDriver = 'r',   // text environment, text name
    kAddMonitor = 'M',     // text name, text environment, text file
    kWaitIdle = 'I',       // u32 most milliseconds: answers when no job is left
    kWaitPrinted = 'i',    // u32 most milliseconds: answers when the port took all the handle's job has
};

// Most bytes one packet carries; WritePrinter data goes in pieces of kPiece.
inline constexpr std::size_t kMaxPacket = 192 * 1024;
inline constexpr std::size_t kPiece = 64 * 1024;

class Writer {
public:
    explicit Writer(std::uint8_t op) { out_.push_back(static_cast<char>(op)); }
    Writer() = default;
    Writer& U32(std::uint32_t v);
    Writer& U64(std::uint64_t v);
    Writer& Text(std::string_view s);
    Writer& Bytes(const void* data, std::size_t size);
    const std::string& Data() const { return out_; }

private:
    std::string out_;
};

class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    std::uint32_t U32();
    std::uint64_t U64();
    std::string Text();
    // A byte string without copying it: a view into the packet read.
    std::string_view Bytes();
    // Fields past the end read as zero and empty; Ok() tells.
    bool Ok() const { return ok_; }
    std::string_view Rest() const { return in_; }

private:
    std::string_view in_;
    bool ok_ = true;
};

std::filesystem::path ServiceSocket();

// A connection to the service, started when none answers; or, while a test
// has set a spooler peer, to the peer in this process.
class Connection {
public:
    Connection() = default;
    explicit Connection(int fd) : fd_(fd) {}
    Connection(plat::test::SpoolerPeer* peer, std::uint64_t id) : peer_(peer), peerId_(id) {}
    ~Connection();
    Connection(Connection&& other) noexcept : fd_(other.fd_), peer_(other.peer_), peerId_(other.peerId_) {
        other.fd_ = -1;
        other.peer_ = nullptr;
    }
    Connection& operator=(Connection&&) = delete;
    Connection(const Connection&) = delete;

    // Connects, starting the service under the start lock when none
    // answers; waits up to 5 s for it. Sets the last error on failure.
    static std::optional<Connection> Open();
    // Connects to a service that runs; never starts one.
    static std::optional<Connection> OpenExisting();
    // Sends one request and returns its answer with the error word taken off:
    // nothing, with the last error set, when the service fails the call or
    // cannot be reached.
    std::optional<std::string> Call(const Writer& request);
    // The same, with `tail` sent as the end of the request's packet (the
    // request's last field) without copying it into the request first.
    std::optional<std::string> Call(const Writer& request, std::string_view tail);
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
    plat::test::SpoolerPeer* peer_ = nullptr;
    std::uint64_t peerId_ = 0;
};

// One request on a connection of its own.
std::optional<std::string> CallOnce(const Writer& request);

// Sends one packet (`data`, then `tail`); false when the peer is gone.
bool SendPacket(int fd, std::string_view data, std::string_view tail = {});
// Receives one packet (at most kMaxPacket bytes); nothing at the end of the
// connection, on a timeout or an oversized packet.
std::optional<std::string> ReceivePacket(int fd);
// The same into the caller's buffer, which grows to the largest packet read
// and is not cleared first: the view is the packet, valid until the buffer's
// next use.
std::optional<std::string_view> ReceivePacket(int fd, std::unique_ptr<char[]>& buffer, std::size_t& capacity);

}  // namespace plat::spool::wire

PLAT_API_END
