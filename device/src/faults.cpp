/*
 * Turns a line of words such as "short op=40 bytes=16" into a Fault, and a Fault back into a line
 * of the same shape. Parsing settles the kind word first, then the key=value words from left to
 * right, and last the rules that span several fields. The first failure ends it and leaves a
 * message in the caller's error string. Both directions take the kind words from one table, so the
 * spelling read and the spelling printed agree.
 */
#include "mfpsim/faults.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <vector>

#include "text_util.h"

namespace mfpsim {

namespace {

// Parse searches these rows by word and Describe by kind, so a kind without a row could be neither
// asked for nor named.
struct KindName {
    FaultKind kind;
    std::string_view name;
};
constexpr KindName kKinds[] = {
    {FaultKind::Fail, "fail"},     {FaultKind::Short, "short"},   {FaultKind::Check, "check"},
    {FaultKind::Status, "status"}, {FaultKind::Vanish, "vanish"}, {FaultKind::Delay, "delay"},
};

// Returns false in every case, so that a check can end in "|| Fail(...)" and record its message in
// the same expression.
bool Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// Refuses a number above the largest value of T, so the cast cannot cut it: for a uint8_t, 255
// passes and 256 fails. On failure out keeps what it held.
template <class T>
bool ParseField(std::string_view key, std::string_view value, T& out, std::string* error) {
    auto n = ParseNumber(value);
    if (!n || *n > std::numeric_limits<T>::max())
        return Fail(error, "bad value for " + std::string(key) + ": " + std::string(value));
    out = static_cast<T>(*n);
    return true;
}

}  // namespace

std::optional<Fault> Fault::Parse(std::string_view text, std::string* error) {
    std::vector<std::string> words = SplitWords(text);
    // Text without words has to end here, because words[0] is read below.
    if (words.empty()) {
        Fail(error, "fault kind missing");
        return std::nullopt;
    }
    Fault f;
    bool known = false;
    for (const auto& k : kKinds)
        if (words[0] == k.name) {
            f.kind = k.kind;
            known = true;
        }
    if (!known) {
        Fail(error, "unknown fault kind: " + words[0]);
        return std::nullopt;
    }
    // A key given twice is no error. The later word overwrites the earlier one, so "nth=1 nth=3"
    // gives 3.
    for (std::size_t i = 1; i < words.size(); ++i) {
        std::string_view w = words[i];
        std::size_t eq = w.find('=');
        if (eq == std::string_view::npos) {
            Fail(error, "expected key=value: " + std::string(w));
            return std::nullopt;
        }
        std::string_view key = w.substr(0, eq), value = w.substr(eq + 1);
        bool ok = true;
        if (key == "op") {
            // Read into a plain variable because the field is optional, and its being set is what
            // marks the fault as aimed at an opcode. It is set even when parsing failed, but then
            // f is dropped at the test of ok below.
            std::uint8_t v = 0;
            ok = ParseField(key, value, v, error);
            f.opcode = v;
        } else if (key == "type") {
            std::uint8_t v = 0;
            ok = ParseField(key, value, v, error);
            f.dataType = v;
        } else if (key == "control") {
            std::uint32_t v = 0;
            ok = ParseField(key, value, v, error);
            f.controlCode = v;
        } else if (key == "nth") {
            // The test for zero runs only when the number parsed, so a bad number keeps its own
            // message.
            ok = ParseField(key, value, f.nth, error) && (f.nth > 0 || Fail(error, "nth starts at 1"));
        } else if (key == "times") {
            ok = ParseField(key, value, f.times, error);
        } else if (key == "stage") {
            if (value == "block") f.stage = FaultStage::Block;
            else if (value == "data") f.stage = FaultStage::Data;
            else if (value == "status") f.stage = FaultStage::Status;
            else ok = Fail(error, "unknown stage: " + std::string(value));
        } else if (key == "sense") {
            std::vector<std::string> parts = Split(value, ',');
            ok = parts.size() == 3 || Fail(error, "sense takes KEY,ASC,ASCQ");
            // With a wrong number of parts ok is false here and stops the chain, so parts[1] and
            // parts[2] are read only when they exist.
            ok = ok && ParseField("sense key", parts[0], f.sense.key, error) &&
                 ParseField("sense ASC", parts[1], f.sense.asc, error) &&
                 ParseField("sense ASCQ", parts[2], f.sense.ascq, error);
        } else if (key == "value") {
            ok = ParseField(key, value, f.status, error);
        } else if (key == "bytes") {
            std::uint32_t v = 0;
            ok = ParseField(key, value, v, error);
            f.bytes = v;
        } else if (key == "ms") {
            ok = ParseField(key, value, f.delayMs, error);
        } else {
            ok = Fail(error, "unknown key: " + std::string(key));
        }
        if (!ok) return std::nullopt;
    }
    // The test is for a value being present, not for its being nonzero, so op=0 is a valid target.
    if (!f.opcode && !f.controlCode) {
        Fail(error, "say which requests: op=N or control=N");
        return std::nullopt;
    }
    if (f.controlCode && (f.kind == FaultKind::Check || f.kind == FaultKind::Status)) {
        Fail(error, "check and status faults end scanner commands: use op=N");
        return std::nullopt;
    }
    if (f.opcode && f.controlCode) {
        Fail(error, "op and control exclude each other");
        return std::nullopt;
    }
    return f;
}

// Uses the key names that Parse reads. The counters nth and times are printed even when the text
// parsed did not give them, while an optional field appears only if it is set.
std::string Fault::Describe() const {
    std::string s;
    for (const auto& k : kKinds)
        if (k.kind == kind) s = std::string(k.name);
    char buf[64];
    if (opcode) {
        std::snprintf(buf, sizeof buf, " op=0x%02X", *opcode);
        s += buf;
    }
    if (dataType) {
        std::snprintf(buf, sizeof buf, " type=0x%02X", *dataType);
        s += buf;
    }
    if (controlCode) {
        std::snprintf(buf, sizeof buf, " control=0x%08X", *controlCode);
        s += buf;
    }
    s += " nth=" + std::to_string(nth) + " times=" + std::to_string(times);
    switch (stage) {
        case FaultStage::Block: s += " stage=block"; break;
        case FaultStage::Data: s += " stage=data"; break;
        case FaultStage::Status: s += " stage=status"; break;
        case FaultStage::Default: break;
    }
    // Prints only the argument that belongs to the kind. Parse accepts ms on a short fault, for
    // example, but it does not show up here.
    switch (kind) {
        case FaultKind::Check:
            std::snprintf(buf, sizeof buf, " sense=%u,0x%02X,0x%02X", sense.key, sense.asc, sense.ascq);
            s += buf;
            break;
        case FaultKind::Status:
            std::snprintf(buf, sizeof buf, " value=0x%02X", status);
            s += buf;
            break;
        case FaultKind::Short:
            if (bytes) s += " bytes=" + std::to_string(*bytes);
            break;
        case FaultKind::Delay: s += " ms=" + std::to_string(delayMs); break;
        default: break;
    }
    return s;
}

}  // namespace mfpsim
