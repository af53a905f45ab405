// The device's log: every command block, data phase, status byte, control
// request and endpoint transfer, in the order the device saw them.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mfpsim {

enum class LogKind {
    Open,     // a host connected to an endpoint
    Close,    // the connection ended
    Command,  // a 10-byte command block (data: the block)
    DataOut,  // data-phase bytes from the host (data: the bytes taken)
    DataIn,   // data-phase bytes to the host
    Status,   // the status byte read (value: the byte)
    Control,  // a control request (value: the code; data: input, then output)
    Write,    // a write on a HID or printer endpoint
    Read,     // a read on a HID or printer endpoint
    Fault,    // an injected fault took effect (text: which)
    Note,     // free text from a handler or the frame
};

std::string_view LogKindName(LogKind kind);

// Each entry keeps at most this many bytes; length keeps the true count.
inline constexpr std::size_t kLogDataCap = 64 * 1024;
// The log keeps the newest entries: at most this many by default (the
// setting Options::logEntries, `mfpsim --log-entries N`), and at most
// kLogTotalCap bytes together, so a device that runs for long does not grow
// without bound. The oldest entries go first and are counted as dropped.
inline constexpr std::size_t kDefaultLogEntries = 100000;
inline constexpr std::size_t kLogTotalCap = 256u * 1024 * 1024;

struct LogEntry {
    std::uint64_t seq = 0;
    std::string endpoint;         // "usbscan0", "hid0", "ctl"...
    std::uint64_t connection = 0; // distinguishes opens of one endpoint
    LogKind kind = LogKind::Note;
    bool ok = true;               // false: the transfer was answered as failed
    std::uint32_t value = 0;      // status byte, control code or bytes asked
    std::uint64_t length = 0;     // bytes moved
    std::vector<std::uint8_t> data;   // bytes of the transfer; control: the input
    std::vector<std::uint8_t> reply;  // control: the output
    std::string text;
};

// One line: "<seq> <endpoint>#<connection> <kind> [FAILED] [value] [length: hex] [-> output hex] [text]".
std::string FormatLogEntry(const LogEntry& entry);

// Thread-safe; the device owns one.
class CommandLog {
public:
    explicit CommandLog(std::size_t maxEntries = kDefaultLogEntries, std::size_t totalCap = kLogTotalCap)
        : maxEntries_(maxEntries < 1 ? 1 : maxEntries), totalCap_(totalCap) {}
    // Fills seq, truncates data to kLogDataCap (length keeps the real size
    // when it is 0 on entry) and stores the entry, dropping the oldest
    // entries while more than maxEntries are kept or the kept bytes exceed
    // the total cap (the newest entry always stays).
    void Add(LogEntry entry);
    std::vector<LogEntry> Entries() const;
    // Entries with seq > after.
    std::vector<LogEntry> EntriesAfter(std::uint64_t after) const;
    // Entries dropped to keep within the limits since the last Clear.
    std::uint64_t Dropped() const;
    void Clear();

private:
    static std::size_t Bytes(const LogEntry& e) { return e.data.size() + e.reply.size() + e.text.size(); }

    mutable std::mutex mutex_;
    const std::size_t maxEntries_;
    const std::size_t totalCap_;
    std::uint64_t dropped_ = 0;
    std::deque<LogEntry> entries_;
    std::size_t kept_ = 0;  // Bytes() of the kept entries
    std::uint64_t next_ = 1;
};

}  // namespace mfpsim
