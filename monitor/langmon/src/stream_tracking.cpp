#include "stream_tracking.h"

#include <cstring>
#include <string>

#include "exchange_file.h"
#include "job_state.h"
#include "status_link.h"
#include "win/files.h"
#include "win/handles.h"

namespace langmon {

namespace {

constexpr BYTE kPacketMark = 0x0B;
constexpr BYTE kPageEndPacket[4] = {0x0B, 0x04, 0x18, 0xD9};
constexpr DWORD kSlot = 32;
// Byte 4 of the job-start packet, as the printer driver writes it.
constexpr BYTE kJobFlagMarkerCancel = 0x10;  // a cancelled job is ended with the page-end marker
constexpr BYTE kJobFlagsDuplex = 0x60;       // the duplex unit or manual duplex prints both sides

// The pass point of a packet that began at `begin` (negative: that many
// bytes before this buffer) and ends at `end`: its slot's end when that is
// within the buffer, else the byte after it.
DWORD SlotEnd(long begin, DWORD end, DWORD count, long slotLength) {
    const long point = begin + slotLength;
    return point >= 0 && static_cast<DWORD>(point) <= count ? static_cast<DWORD>(point) : end + 1;
}

void RecreateTempFile() {
    JobState& job = Job();
    DeleteFileA(job.tempFile.c_str());
    HANDLE file = CreateFileA(job.tempFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

// A packet whose bytes are in the assembly buffer is complete and sound.
void ActOn(const BYTE* packet, DWORD length) {
    JobState& job = Job();
    const BYTE command = packet[2];
    job.lastPacket = command;
    job.pauseFlag = command == kLastPage && length >= 4 && (packet[3] & 0x80) != 0;
    switch (command) {
    case kPageHeader:
        // Goes to the file with the next status, before its post.
        if (length == 18)
            DeferExchangeKey(statuslink::kJobSection, "PageNo", std::to_string(packet[15] | (packet[16] << 8)));
        break;
    case kJobStart:
        job.cancelStyle = length >= 5 && (packet[4] & kJobFlagMarkerCancel) != 0 ? 1 : 0;
        if (length >= 5 && (packet[4] & kJobFlagsDuplex) != 0) RecreateTempFile();
        job.jobStarted = true;
        break;
    case kJobEnd:
        job.jobStarted = false;
        break;
    default:
        break;
    }
}

bool EndsThePass(BYTE command) {
    return command == kBandHeader || command == kManualDuplexPause || command == kLastPage || command == kPageStart;
}

DWORD TrackRaster(const BYTE* buffer, DWORD count) {
    JobState& job = Job();
    DWORD first = 0;
    if (job.partialCount > 0) {
        // A page-end packet begun at the end of the last buffer.
        const DWORD need = 4 - job.partialCount;
        const DWORD have = need < count ? need : count;
        const bool agrees = std::memcmp(buffer, kPageEndPacket + job.partialCount, have) == 0;
        if (agrees && have == need) {
            const long begin = -static_cast<long>(job.partialCount);
            job.partialCount = 0;
            job.raster = false;
            return SlotEnd(begin, need - 1, count, 29);
        }
        if (agrees) {
            std::memcpy(job.partialPacket.data() + job.partialCount, buffer, have);
            job.partialCount += have;
            return count;
        }
        job.partialCount = 0;
        first = need;  // the next slot start cannot lie inside the dropped packet
    }
    DWORD at = (kSlot - job.rasterCount % kSlot) % kSlot;
    for (; at < first; at += kSlot) {}
    for (; at < count; at += kSlot) {
        const DWORD left = count - at;
        if (left >= 4) {
            if (std::memcmp(buffer + at, kPageEndPacket, 4) == 0) {
                job.raster = false;
                return at + 29 <= count ? at + 29 : at + 1;
            }
        } else if (std::memcmp(buffer + at, kPageEndPacket, left) == 0) {
            std::memcpy(job.partialPacket.data(), buffer + at, left);
            job.partialCount = left;
        }
    }
    return count;
}

}  // namespace

DWORD TrackPackets(const BYTE* buffer, DWORD count, bool& completed) {
    JobState& job = Job();
    completed = false;
    if (job.raster) return TrackRaster(buffer, count);

    // Where the candidate in the assembly buffer began, relative to this
    // buffer (negative: in an earlier one).
    long begin = -static_cast<long>(job.partialCount);
    DWORD at = 0;
    while (at < count) {
        const BYTE byte = buffer[at];
        if (job.partialCount == 0) {
            if (byte == kPacketMark) {
                job.partialPacket[0] = byte;
                job.partialCount = 1;
                begin = static_cast<long>(at);
            }
            ++at;
            continue;
        }
        if (job.partialCount == 1 && (byte < 4 || byte > 18)) {
            // Not a packet: look at this byte afresh.
            job.partialCount = 0;
            continue;
        }
        job.partialPacket[job.partialCount++] = byte;
        const DWORD length = job.partialPacket[1];
        if (job.partialCount < length) {
            ++at;
            continue;
        }
        unsigned sum = 0;
        for (DWORD k = 0; k < length; ++k) sum += job.partialPacket[k];
        job.partialCount = 0;
        if ((sum & 0xFF) != 0) {
            // Scanning goes on at the byte after the dropped candidate's
            // 0x0B (in this buffer).
            at = begin + 1 > 0 ? static_cast<DWORD>(begin + 1) : 0;
            continue;
        }
        completed = true;
        ActOn(job.partialPacket.data(), length);
        const DWORD pass = SlotEnd(begin, at, count, kSlot);
        const BYTE command = job.partialPacket[2];
        if (command == kBandHeader) {
            job.raster = true;
            // The bytes of the band header before this buffer are passed;
            // those before it in this buffer are not raster.
            job.rasterCount = static_cast<DWORD>(-begin);
        }
        if (EndsThePass(command)) return pass;
        at = pass;
    }
    return count;
}

}  // namespace langmon
