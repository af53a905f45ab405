/*
 * Fetches the device's answer to a status read and reduces it to one state code for the current
 * job. ReadDeviceStatus fills the buffer; JudgeStatus then tells a PJL reply from a binary block.
 * A PJL reply is settled by JudgePjl from a table of codes, while a block passes through
 * ReadEntries, Choose and Publish in that order. Both paths work on the one JobState from Job(),
 * whose flags carry over from one reply to the next. A result of 0 means the reply gave no state,
 * or the start gate held it back.
 */
#include "device_status.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "exchange_file.h"
#include "job_state.h"
#include "status_link.h"
#include "status_window.h"
#include "stream_tracking.h"

namespace langmon {

namespace {

constexpr BYTE kBlockMark = 0x7F;
constexpr BYTE kPjlMark = '@';
using namespace statuslink;

// PJL codes the judging acts on beyond their state.
constexpr DWORD kPjlCancelKey = 10007;  // the device's cancel key ended the job
constexpr DWORD kPjlPrinting = 10051;   // the device is printing

struct PjlCode {
    DWORD number;
    DWORD state;
    DWORD value;
    int memory;  // the value entry 116 is given, 0 when the reply leaves it
};

// The device's PJL status codes and the state each stands for.
constexpr PjlCode kPjlCodes[] = {
    {10001, kStateMode, kModeReady, kMemoryEmpty},
    {10003, kStateMode, kModeWarmingUp, kMemoryNotFull},
    {10006, kStateToner, kTonerLow, 0},
    {kPjlCancelKey, kStateCancelledOnDevice, 0, 0},
    {kPjlPrinting, kStateMode, kModePrinting, kMemoryNotFull},
    {12001, kStateNoCassette, 0, 0},
    {30094, kStatePaperMismatch, 0, 0},
    {30096, kStatePaperSizeError, 0, 0},
    {32053, kStateMemory, kMemoryFull, kMemoryFull},
    {40000, kStateMode, kModeSleep, kMemoryNotFull},
    {40010, kStateNoCartridge, 0, 0},
    {40021, kStateCoverOpen, 0, 0},
    {40022, kStatePaperJam, 0, 0},
    {40057, kStateServiceCall, 0, 0},
    {40089, kStateComponentFailure, kComponentOptionalTray, 0},
    {40122, kStateComponentFailure, kComponentDuplexUnit, 0},
    {41000, kStatePaperEmpty, 0, 0},
    {99998, kStateToner, kTonerEmpty, 0}};

// Codes of the binary block whose value byte is kept in the table.
bool KeepsValue(int code) {
    switch (code) {
    case kStateServiceCall:
    case kStateNoCassette:
    case kStateComponentFailure:
    case kStateCoverOpen:
    case kStateNoCartridge:
    case kStateToner:
    case kStatePaperEmpty:
    case kStatePaperJam:
    case kStatePaperSizeError:
    case kStatePaperMismatch:
    case kStateMode:
    case kStateMemory:
        return true;
    default:
        return false;
    }
}

// Leaves the priority that Choose compares untouched. The 16-bit value has room for the largest
// page number ReadEntries can form, 16383.
void SetEntry(int code, int value) {
    STATE_ENTRY& e = Job().states[code];
    e.present = 1;
    e.value = static_cast<std::int16_t>(value);
}

void CountUnusable(DWORD count) {
    BumpErrStatusStrCount();
    WriteExchangeNumber(statuslink::kJobSection, "ErrcbRead", count);
}

std::string HexBytes(const BYTE* bytes, DWORD count) {
    std::string out;
    char pair[4];
    for (DWORD i = 0; i < count; ++i) {
        // Two digits, the dash and the terminator fill pair exactly. The bytes 7F 40 become
        // 7F-40-, with the last dash kept.
        std::snprintf(pair, sizeof pair, "%02X-", bytes[i]);
        out += pair;
    }
    return out;
}

// Sets currentState and currentValue itself, without Choose or Publish, so CurrentPrinterStatus is
// not written for a PJL reply. A reply without CODE=, or with a number not in the table, returns 0
// and leaves currentState as it was.
DWORD JudgePjl(const BYTE* buffer, DWORD count) {
    JobState& job = Job();
    job.hold = false;
    const BYTE* code = nullptr;
    // CODE= and five digits take ten bytes, so a match near the end cannot lead the digit loop
    // past count.
    for (DWORD at = 0; at + 10 <= count; ++at)
        if (std::memcmp(buffer + at, "CODE=", 5) == 0) {
            code = buffer + at + 5;
            break;
        }
    if (code == nullptr) {
        BumpErrStatusStrCount();
        return 0;
    }
    DWORD number = 0;
    for (int i = 0; i < 5 && code[i] >= '0' && code[i] <= '9'; ++i) number = number * 10 + (code[i] - '0');

    const PjlCode* known = nullptr;
    for (const PjlCode& c : kPjlCodes)
        if (c.number == number) known = &c;
    DWORD result = 0;
    if (known != nullptr) {
        if (known->memory != 0) SetEntry(kStateMemory, known->memory);
        if (known->number == kPjlCancelKey) job.stop = true;
        // Behind the start gate a printing device keeps the job on hold; other codes leave the
        // hold cleared.
        if (known->number == kPjlPrinting && job.startGate) job.hold = true;
        job.currentState = known->state;
        job.currentValue = known->value;
        // Full memory is not posted, and a toner warning is posted only while tonerWarningShown is
        // clear.
        bool post = known->state != kStateMemory;
        if (known->state == kStateToner) {
            post = !job.tonerWarningShown;
            if (post) job.tonerWarningShown = true;
        }
        if (post) PostStatus(known->state, known->value);
        result = known->state;
        // The gate hides the state from the caller only after the post above has gone out;
        // currentValue keeps the code's value.
        if (job.startGate) job.currentState = result = 0;
    } else {
        job.currentValue = 0;
    }
    BumpStatusStrCount();
    WriteExchangeNumber(statuslink::kJobSection, "PJLStatusStr", number);
    if (known == nullptr) CountUnusable(count);
    return result;
}

// Walks the code/value entries of a usable block from `at`.
void ReadEntries(const BYTE* buffer, DWORD count, DWORD at) {
    JobState& job = Job();
    const bool usb = job.portKind == PortKind::Usb;
    while (at < count && buffer[at] != 0) {
        const int c = buffer[at];
        // Each entry clears the hold, so a busy entry for the other port holds the job only if it
        // is the last one read. A block without entries keeps the hold JudgeStatus set.
        job.hold = false;
        // Every entry but the marks is a code and at least one value byte;
        // one that does not fit in what was read is not read.
        if (c == kBlockMark || c >= 128) {
            at += 1;
            continue;
        }
        if (at + 1 >= count) break;
        const int value = buffer[at + 1];
        if (c == kStateToner && job.tonerWarningShown) {
            at += 2;
            continue;
        }
        if (c == kStateMode && (value == kModeWarmUp || value == kModeFault || value == kModeError ||
                           (value == kModeReady && !job.queryMode))) {
            // A skipped mode does not mark its entry present. Outside query mode, ready is instead
            // derived by Choose from empty page memory.
            at += 2;
            continue;
        }
        if (c == kStatePageReport) {
            if (at + 2 >= count) break;
            // The low seven bits come first and bit 7 of both bytes is ignored: 85 81 gives 5 + (1
            // << 7) = 133.
            const DWORD page = (buffer[at + 1] & 0x7Fu) + ((buffer[at + 2] & 0x7Fu) << 7);
            SetEntry(kStatePageReport, static_cast<int>(page));
            WriteExchangeNumber(statuslink::kJobSection, "PageNumber", page);
            if (!job.startGate) PostStatus(kStatePageReport, page);
            at += 3;
            continue;
        }
        STATE_ENTRY& e = job.states[c];
        e.present = 1;
        if (KeepsValue(c)) {
            e.value = static_cast<std::int16_t>(value);
            at += 2;
        } else if (c == kStateBusy) {
            e.value = static_cast<std::int16_t>(value);
            job.currentValue = static_cast<DWORD>(value);
            // The running job belongs to the other interface.
            if (value != (usb ? kBusyJobOverUsb : kBusyJobOverLpt)) {
                // On a USB port this is value 129, a job from the parallel port; it is posted even
                // behind the start gate.
                PostStatus(kStateBusy, static_cast<DWORD>(value));
                job.hold = true;
            } else {
                job.hold = false;
            }
            at += 2;
        } else {
            at += 1;  // its value byte is read as the next code
        }
    }
}

// The lowest priority number wins, and on a tie the code found first stays. The memory entry is
// the starting winner, which is why JudgeStatus enters it before the block is read.
DWORD Choose() {
    JobState& job = Job();
    StateTable& t = job.states;
    int winner = kStateMemory;
    for (int code = 1; code < static_cast<int>(kStateCount); ++code)
        if (t[code].present && t[code].priority < t[winner].priority) winner = code;
    if (t[kStateMemory].present) {
        // Full memory becomes printing whatever else is present. Empty memory becomes ready, but
        // in query mode only if no other entry beat it: outside query mode 7F 74 80 00 enters 116
        // with 128 and ends as 64 with 131.
        if (t[kStateMemory].value == kMemoryFull) {
            SetEntry(kStateMode, kModePrinting);
            winner = kStateMode;
        } else if (t[kStateMemory].value == kMemoryEmpty && (!job.queryMode || winner == kStateMemory)) {
            SetEntry(kStateMode, kModeReady);
            winner = kStateMode;
        }
    }
    return static_cast<DWORD>(winner);
}

DWORD Publish(DWORD winner) {
    JobState& job = Job();
    const STATE_ENTRY& e = job.states[winner];
    DWORD state = winner;
    // Going through 16 unsigned bits keeps a negative entry from spreading its sign into the
    // DWORD.
    const DWORD value = static_cast<DWORD>(static_cast<std::uint16_t>(e.value));
    job.currentValue = value;
    if (state != 0) {
        job.currentState = state;
        WritePrinterStatus(state, value);
    }
    if (e.priority != kNeverWins) {
        if (job.startGate) {
            if (state == kStateToner) {
                // Clearing the flag lets the toner warning be taken and posted by a later status,
                // once the gate is open.
                job.tonerWarningShown = false;
                job.currentState = state = 0;
            }
        } else if (!(state == kStateMode && value == kModeReady && job.lastPacket == kManualDuplexPause)) {
            PostStatus(state, value);
            if (state == kStateToner) job.tonerWarningShown = true;
        }
    }
    // A query is answered with ready whatever state won; currentState and the exchange file keep
    // the real one. A toner warning held back by the gate still returns 0.
    if (job.queryMode && state != 0) {
        job.currentValue = kModeReady;
        return kStateMode;
    }
    return state;
}

}  // namespace

BOOL ReadDeviceStatus(PORT_RECORD* port, StatusBuffer& buffer, DWORD* count) {
    buffer.fill(0);
    *count = 0;
    DWORD got = 0;
    BOOL ok = FALSE;
    if (Job().portKind == PortKind::Usb) {
        BYTE request[3] = {0, 0, 0};
        // The signature wants wide strings, but both buffers hold raw bytes and both sizes are
        // byte counts.
        ok = port->portMonitor.pfnGetPrinterDataFromPort(
            port->portMonitorHandle, IOCTL_USBPRINT_VENDOR_GET_COMMAND, nullptr, reinterpret_cast<LPWSTR>(request),
            sizeof request, reinterpret_cast<LPWSTR>(buffer.data()), kStatusBufferSize, &got);
    } else {
        ok = port->portMonitor.pfnReadPort(port->portMonitorHandle, buffer.data(), kStatusBufferSize, &got);
        // Four zero bytes follow every read on this path, even a failed one, and the result of the
        // write does not affect ok.
        BYTE zeros[4] = {};
        DWORD taken = 0;
        port->portMonitor.pfnWritePort(port->portMonitorHandle, zeros, sizeof zeros, &taken);
    }
    *count = got < kStatusBufferSize ? got : kStatusBufferSize;
    return ok;
}

DWORD JudgeStatus(PORT_RECORD*, const BYTE* buffer, DWORD count) {
    // The status's keys go to the file as one write.
    const ExchangeBatch batch;
    JobState& job = Job();
    if (count > kStatusBufferSize) count = kStatusBufferSize;
    // Only presence is reset; values and priorities stay from earlier replies.
    for (STATE_ENTRY& e : job.states) e.present = 0;
    // Stays set for an answer that cannot be judged; JudgePjl and ReadEntries clear it.
    job.hold = true;

    // A PJL reply begins with "@"; a "@" in byte 1 behind the block mark is
    // the code 64 of a binary block.
    const bool pjl = (count >= 1 && buffer[0] == kPjlMark) ||
                     (count >= 2 && buffer[1] == kPjlMark && buffer[0] != kBlockMark);
    // A PJL reply of ten bytes or fewer is not judged or counted as unusable, and returns 0 below.
    if (pjl && count > 10) return JudgePjl(buffer, count);
    if (!pjl) {
        // The count test comes first, so an empty reply with a null buffer is never read. The
        // closing zero is what shows the block arrived whole.
        const bool usable =
            count >= 2 && (buffer[0] == kBlockMark || buffer[1] == kBlockMark) && buffer[count - 1] == 0;
        if (usable) {
            job.emptyPolls = 0;
            if (ReadExchangeInt(statuslink::kJobSection, "WriteStatusStr", 1) != 0) {
                BumpStatusStrCount();
                WriteExchangeKey(statuslink::kJobSection, "StatusStr", HexBytes(buffer, count));
            }
            // Memory counts as having room unless the block carries its own memory entry, so this
            // must precede ReadEntries.
            SetEntry(kStateMemory, kMemoryNotFull);
            ReadEntries(buffer, count, buffer[1] == kBlockMark ? 2 : 1);
            return Publish(Choose());
        }
        CountUnusable(count);
    }
    if (!job.ntFamily && !job.pauseFlag) SetEntry(kStateMemory, kMemoryNotFull);
    return 0;
}

}  // namespace langmon
