/*
 * Keeps a numbered log of limited size in memory and formats an entry as a line of text. Add cuts
 * long data, gives the entry its number and then drops the oldest entries until the limits on
 * count and bytes are met. One mutex guards the list and its counters, and readers get copies, so
 * they can format entries while others are added.
 */
#include "mfpsim/log.h"

#include <cstdio>

namespace mfpsim {

std::string_view LogKindName(LogKind kind) {
    switch (kind) {
        case LogKind::Open: return "open";
        case LogKind::Close: return "close";
        case LogKind::Command: return "command";
        case LogKind::DataOut: return "data-out";
        case LogKind::DataIn: return "data-in";
        case LogKind::Status: return "status";
        case LogKind::Control: return "control";
        case LogKind::Write: return "write";
        case LogKind::Read: return "read";
        case LogKind::Fault: return "fault";
        case LogKind::Note: return "note";
    }
    return "?";
}

// A status entry with seq 7 on connection 2 of usbscan0 reads "7 usbscan0#2 status 0x02". The word
// FAILED follows the kind when ok is false.
std::string FormatLogEntry(const LogEntry& e) {
    std::string line = std::to_string(e.seq) + " " + e.endpoint + "#" + std::to_string(e.connection) + " " +
                       std::string(LogKindName(e.kind));
    if (!e.ok) line += " FAILED";
    char buf[32];
    switch (e.kind) {
        case LogKind::Status:
            std::snprintf(buf, sizeof buf, " 0x%02X", static_cast<unsigned>(e.value & 0xFF));
            line += buf;
            break;
        case LogKind::Control:
            std::snprintf(buf, sizeof buf, " 0x%08X", static_cast<unsigned>(e.value));
            line += buf;
            break;
        case LogKind::Read:
        case LogKind::DataIn:
            line += " asked " + std::to_string(e.value);
            break;
        default:
            break;
    }
    if (e.kind == LogKind::Command || e.kind == LogKind::DataOut || e.kind == LogKind::DataIn ||
        e.kind == LogKind::Control || e.kind == LogKind::Read || e.kind == LogKind::Write) {
        line += ' ';
        // This is the full length, while data may hold only the first part. The dots after the
        // bytes mark that difference.
        line += std::to_string(e.length);
        line += ':';
        for (std::uint8_t b : e.data) {
            std::snprintf(buf, sizeof buf, " %02X", static_cast<unsigned>(b));
            line += buf;
        }
        if (e.data.size() < e.length) line += " ...";
    }
    if (e.kind == LogKind::Control && e.ok) {
        line += " -> " + std::to_string(e.reply.size()) + ":";
        for (std::uint8_t b : e.reply) {
            std::snprintf(buf, sizeof buf, " %02X", static_cast<unsigned>(b));
            line += buf;
        }
    }
    if (!e.text.empty()) line += " " + e.text;
    return line;
}

void CommandLog::Add(LogEntry entry) {
    // The full size has to be noted before the cut below. A caller that cut the data itself, as
    // Entry in the scanner session does, sets length beforehand and keeps it.
    if (entry.length == 0) entry.length = entry.data.size();
    if (entry.data.size() > kLogDataCap) entry.data.resize(kLogDataCap);
    if (entry.reply.size() > kLogDataCap) entry.reply.resize(kLogDataCap);
    std::lock_guard lock(mutex_);
    // Numbered under the lock, so the numbers rise in the order of the list.
    entry.seq = next_++;
    kept_ += Bytes(entry);
    entries_.push_back(std::move(entry));
    // The newest entry stays even if it alone exceeds the byte limit. With a limit of 3 entries,
    // adding a fourth drops the first.
    while ((entries_.size() > maxEntries_ || kept_ > totalCap_) && entries_.size() > 1) {
        kept_ -= Bytes(entries_.front());
        entries_.pop_front();
        ++dropped_;
    }
}

std::vector<LogEntry> CommandLog::Entries() const {
    std::lock_guard lock(mutex_);
    return {entries_.begin(), entries_.end()};
}

// The limit itself is left out: with 4 to 7 kept, after 5 gives 6 and 7, so a reader can pass the
// last number it saw.
std::vector<LogEntry> CommandLog::EntriesAfter(std::uint64_t after) const {
    std::lock_guard lock(mutex_);
    std::vector<LogEntry> out;
    for (const auto& e : entries_)
        if (e.seq > after) out.push_back(e);
    return out;
}

std::uint64_t CommandLog::Dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

// next_ is not set back, so numbers are not reused and a reader's last number still works after
// clearing.
void CommandLog::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    kept_ = 0;
    dropped_ = 0;
}

}  // namespace mfpsim
