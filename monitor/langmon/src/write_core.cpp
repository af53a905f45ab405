#include "write_core.h"

#include <array>
#include <vector>

#include "device_status.h"
#include "exchange_file.h"
#include "job_state.h"
#include "status_link.h"
#include "status_window.h"
#include "stream_tracking.h"
#include "win/files.h"
#include "win/handles.h"
#include "win/system.h"

namespace langmon {

namespace {

using namespace statuslink;

constexpr DWORD kPollMs = 500;
constexpr DWORD kPauseMs = 3000;
constexpr DWORD kPadBlock = 1024;
constexpr DWORD kPadBlocks = 32;
constexpr BYTE kContinuePacket[6] = {0x00, 0x0B, 0x04, 0x1E, 0xD3, 0x00};
constexpr BYTE kJobNotEndedPacket[8] = {0x00, 0x00, 0x0B, 0x04, 0x16, 0xDB, 0x00, 0x00};
constexpr DWORD kPowerOff = 0x10;

BOOL Send(PORT_RECORD* port, const BYTE* bytes, DWORD count, DWORD* taken) {
    *taken = 0;
    return port->portMonitor.pfnWritePort(port->portMonitorHandle, const_cast<LPBYTE>(bytes), count, taken);
}

void SendZeros(PORT_RECORD* port, DWORD count) {
    static const std::vector<BYTE> zeros(kPadBlock, 0);
    DWORD taken = 0;
    Send(port, zeros.data(), count, &taken);
}

// State 126 (power off or cable problem): shown and made current.
void PortFailed(PORT_RECORD* port) {
    PostStatus(kStatePowerOrCable, kPortDead);
    SetPortFlags(port, 0, kWriteFailed);
    Job().currentState = kStatePowerOrCable;
}

void StopStreaming() {
    JobState& job = Job();
    job.streaming = false;
    job.lastPoll = GetTickCount();
}

bool Sticky(DWORD state) {
    return state == kStateToner || state == kStateManualDuplexPause || state == kStatePowerOrCable;
}

// The go decision of a hold; `polled` tells whether the status was read.
bool DecideGo(PORT_RECORD* port) {
    JobState& job = Job();
    const char* button = statuslink::kButtonSection;
    if (Sticky(job.currentState) && !job.queryMode) {
        // Waiting for the user keeps the 500 ms rhythm too: the probe and
        // the exchange file are not hit on every retry of the spooler.
        job.lastPoll = GetTickCount();
        if (ReadExchangeInt(button, "ContinueGo", 0) == 0) return false;
        WriteExchangeKey(button, "ContinueGo", "0");
        job.currentState = kStateMode;
        job.currentValue = kModeReady;
        return !job.pauseFlag;
    }
    if (ReadExchangeInt(button, "ContinueGo", 0) != 0) {
        bool sent = false;
        if (job.currentState == kStatePaperSizeError || job.currentState == kStatePaperMismatch) {
            DWORD taken = 0;
            Send(port, kContinuePacket, sizeof kContinuePacket, &taken);
            sent = true;
        }
        job.currentState = kStateMode;
        job.currentValue = kModeReady;
        WriteExchangeKey(button, "ContinueGo", "0");
        if (sent) return !job.queryMode;
    }
    StatusBuffer status;
    DWORD count = 0;
    ReadDeviceStatus(port, status, &count);
    const DWORD s = JudgeStatus(port, status.data(), count);
    const STATE_ENTRY& memory = job.states[kStateMemory];
    bool go = false;
    if (memory.present && memory.value == kMemoryEmpty) {
        job.currentState = kStateMode;
        job.currentValue = kModeReady;
        go = true;
    } else if (job.currentState != kStatePaperSizeError && job.currentState != kStatePaperMismatch &&
               !(job.currentState == kStateMemory && job.currentValue == kMemoryFull)) {
        go = (s == kStateMode && job.currentValue == kModeReady) ||
             (s != 0 && !job.pauseFlag && job.lastPacket != kManualDuplexPause && memory.present &&
              memory.value == kMemoryNotFull);
    }
    job.lastPoll = GetTickCount();
    if (job.queryMode) {
        if (s == 0 && ++job.emptyPolls >= 5) job.queryDone = true;
        return false;
    }
    return go;
}

// True when the port is dead.
bool ProbeIsDead(PORT_RECORD* port) {
    JobState& job = Job();
    if (job.portKind == PortKind::Usb || !job.ntFamily) {
        BYTE probe[2] = {0, 0};
        DWORD taken = 0;
        const BOOL ok = Send(port, probe, job.portKind == PortKind::Usb ? 2 : 1, &taken);
        return !ok && taken == 0;
    }
    BYTE answer[2] = {0, 0};
    DWORD returned = 0;
    port->portMonitor.pfnGetPrinterDataFromPort(port->portMonitorHandle, IOCTL_PAR_QUERY_INFORMATION, nullptr,
                                                nullptr, 0, reinterpret_cast<LPWSTR>(answer), sizeof answer,
                                                &returned);
    return (answer[0] & kPowerOff) != 0;
}

int Hold(PORT_RECORD* port, LPBYTE buffer, DWORD count, LPDWORD written) {
    JobState& job = Job();
    *written = 0;
    const DWORD now = GetTickCount();
    if (now >= job.lastPoll && now - job.lastPoll < kPollMs) return 1;
    const bool go = DecideGo(port);
    if (job.currentState != kStatePowerOrCable && ProbeIsDead(port)) {
        PortFailed(port);
        return 1;
    }
    if (!go) return 2;
    job.streaming = true;
    SendZeros(port, 1);
    if (job.heldCount > 0) {
        const DWORD held = job.heldCount < count ? job.heldCount : count;
        // Only what the port took counts as written: the spooler offers the
        // rest again.
        DWORD taken = 0;
        Send(port, buffer, held, &taken);
        *written = taken < held ? taken : held;
        if (job.lastPacket == kJobStart) job.jobStarted = true;
        if (job.lastPacket == kJobEnd) job.jobStarted = false;
    }
    job.heldCount = 0;
    job.lastPacket = 0;
    return 1;
}

// The packet tracking's part of the job state.
struct Tracking {
    BYTE lastPacket;
    bool pauseFlag, raster;
    DWORD rasterCount;
    std::array<BYTE, 18> partialPacket;
    DWORD partialCount;
};

Tracking SaveTracking(const JobState& j) {
    return {j.lastPacket, j.pauseFlag, j.raster, j.rasterCount, j.partialPacket, j.partialCount};
}

void RestoreTracking(JobState& j, const Tracking& t) {
    j.lastPacket = t.lastPacket;
    j.pauseFlag = t.pauseFlag;
    j.raster = t.raster;
    j.rasterCount = t.rasterCount;
    j.partialPacket = t.partialPacket;
    j.partialCount = t.partialCount;
}

int Stream(PORT_RECORD* port, LPBYTE buffer, DWORD count, LPDWORD written) {
    JobState& job = Job();
    const Tracking before = SaveTracking(job);
    bool completed = false;
    const DWORD pass = TrackPackets(buffer, count, completed);
    if (pass == 0) {
        SetPortFlags(port, 0, kWriteFailed);
        return 1;
    }
    DWORD taken = 0;
    const BOOL ok = Send(port, buffer, pass, &taken);
    if (taken > pass) taken = pass;
    job.rasterCount += taken;
    if (!ok && taken == 0) {
        // The spooler offers the same bytes again: a packet begun at their
        // end is not kept, and the data stays held until the status (or
        // Continue) lets it go.
        job.partialCount = 0;
        PortFailed(port);
        StopStreaming();
        return 1;
    }
    if (taken == pass) {
        if (completed) {
            switch (job.lastPacket) {
            case kManualDuplexPause:
            case kLastPage:
            case kPageStart:
                if (job.pauseFlag || job.lastPacket == kManualDuplexPause) {
                    for (DWORD i = 0; i < kPadBlocks; ++i) SendZeros(port, kPadBlock);
                    job.pauseStart = GetTickCount();
                    job.pauseLength = kPauseMs;
                } else {
                    SendZeros(port, 1);
                }
                StopStreaming();
                job.heldCount = 0;
                if (job.lastPacket == kManualDuplexPause) ManualDuplexPause();
                break;
            case kJobStart:
                job.jobStarted = true;
                break;
            case kJobEnd:
                job.jobStarted = false;
                break;
            default:
                break;
            }
        }
        *written = pass;
        return 1;
    }
    // The spooler offers the untaken rest again: the tracking goes on from
    // the cut, as if the taken bytes had been the whole buffer (a packet cut
    // there is completed from the rest).
    RestoreTracking(job, before);
    if (taken > 0) TrackPackets(buffer, taken, completed);
    job.rasterCount += taken;
    // A parallel port's untaken rest is held, except where the cut lies
    // inside a page's compressed data or inside a packet: the hold's status
    // read writes 4 zero bytes and its go a pad, which would land there and
    // spoil the page. There the rest goes on at once, as on USB.
    if (job.portKind == PortKind::Lpt && !job.raster && job.partialCount == 0) {
        StopStreaming();
        job.heldCount = pass - taken;
    }
    SetPortFlags(port, 0, kWriteFailed);
    *written = taken;
    return 1;
}

// Ends a job cut short on the device: the device's cancel (the page-end
// marker, or the control request of the port), the job-not-ended packet and
// the PJL end.
void SendCancelSequence(PORT_RECORD* port) {
    JobState& job = Job();
    DWORD taken = 0;
    if (job.cancelStyle == 1) {
        Send(port, job.pageEndMarker.data(), static_cast<DWORD>(job.pageEndMarker.size()), &taken);
        SendZeros(port, 32);
    } else if (job.portKind == PortKind::Lpt) {
        std::vector<BYTE> id(1024, 0);
        DWORD returned = 0;
        auto ask = [&] {
            return port->portMonitor.pfnGetPrinterDataFromPort(port->portMonitorHandle, IOCTL_PAR_QUERY_DEVICE_ID,
                                                               nullptr, nullptr, 0, reinterpret_cast<LPWSTR>(id.data()),
                                                               static_cast<DWORD>(id.size()), &returned);
        };
        if (!ask()) {
            Sleep(500);
            ask();
        }
    } else {
        BYTE request[3] = {1, 0, 0};
        DWORD returned = 0;
        port->portMonitor.pfnGetPrinterDataFromPort(port->portMonitorHandle, IOCTL_USBPRINT_VENDOR_SET_COMMAND, nullptr,
                                                    reinterpret_cast<LPWSTR>(request), sizeof request, nullptr, 0,
                                                    &returned);
    }
    Send(port, kJobNotEndedPacket, sizeof kJobNotEndedPacket, &taken);
    static const char kPjlEnd[] = "\x1B%-12345X@PJL\r\n@PJL EOJ\r\n\x1B%-12345X";
    Send(port, reinterpret_cast<const BYTE*>(kPjlEnd), sizeof kPjlEnd - 1, &taken);
}

}  // namespace

int PassThroughWrite(PORT_RECORD* port, LPBYTE buffer, DWORD count, LPDWORD written) {
    if (!port->portMonitor.pfnWritePort(port->portMonitorHandle, buffer, count, written)) {
        SetPortFlags(port, kWriteFailed, 0);
        return 0;
    }
    SetPortFlags(port, 0, kWriteFailed);
    return 1;
}

int WriteCore(PORT_RECORD* port, LPBYTE buffer, DWORD count, LPDWORD written) {
    JobState& job = Job();
    *written = 0;
    // 1: a running pause.
    if (job.pauseLength != 0) {
        const DWORD now = GetTickCount();
        if (now - job.pauseStart < job.pauseLength && now >= job.pauseLength) return 1;
        job.pauseLength = 0;
    }
    // 2.
    if (job.portKind == PortKind::PassThrough) return PassThroughWrite(port, buffer, count, written);
    // 3: the query job sends nothing once it is done.
    if (job.queryMode) {
        if (ReadExchangeInt(kJobSection, "QueryJob", kQueryJobTaken) == kQueryJobNone) job.queryDone = true;
        if (job.queryDone) {
            *written = count;
            job.jobStarted = false;
            return 1;
        }
    }
    // 4: the start gate.
    if (job.startGate) {
        StatusBuffer status;
        DWORD n = 0;
        const BOOL read = ReadDeviceStatus(port, status, &n);
        JudgeStatus(port, status.data(), n);
        job.lastPoll = GetTickCount();
        // A port that cannot be read at all may have lost its device (gone
        // before the job's first status): the probe decides. A dead port is
        // reported as after a failed write and opens the gate, so the job is
        // held in that state (a query counts its empty polls and ends)
        // rather than read again for ever without a word.
        const bool dead = !read && ProbeIsDead(port);
        if (dead) {
            PortFailed(port);
            StopStreaming();
        }
        if (!job.hold || dead) {
            job.startGate = false;
            job.tonerWarningShown = false;
        }
        return 1;
    }
    // 5: the device cancelled the job.
    if (job.stop) return 1;
    if (job.queryMode) job.streaming = false;
    if (job.streaming) return Stream(port, buffer, count, written);
    return Hold(port, buffer, count, written);
}

void ManualDuplexPause() {
    JobState& job = Job();
    CloseStatusMonitorAndWait();
    job.streaming = false;
    job.currentState = kStateManualDuplexPause;
    WritePrinterStatus(kStateManualDuplexPause, 0);
    PostStatus(kStateManualDuplexPause, 0);
}

void EndCore(PORT_RECORD* port) {
    JobState& job = Job();
    // No job has started in this process: there is no file to reset.
    if (job.exchangeFile.empty()) return;
    const char* cancel = "0";
    if (job.currentState == kStatePowerOrCable) {
        job.jobStarted = false;
    } else if (job.jobStarted) {
        SendCancelSequence(port);
        cancel = "1";
        job.jobStarted = false;
    }
    WriteExchangeKey(statuslink::kJobSection, "JobCancel", cancel);
    if (job.tempFileHandle != nullptr && job.tempFileHandle != INVALID_HANDLE_VALUE) CloseHandle(job.tempFileHandle);
    job.tempFileHandle = nullptr;
    if (ReadExchangeInt(statuslink::kFileSection, "KeepTempFile", 0) == 0) DeleteFileA(job.tempFile.c_str());

    const char* jobSection = statuslink::kJobSection;
    WriteExchangeKey(jobSection, "LMRun", "0");
    WriteExchangeKey(jobSection, "JobID", "0");
    WriteExchangeKey(jobSection, "PageNo", "0");
    WriteExchangeKey(statuslink::kPrinterStatusSection, "ErrorPageNo", "0");
    WriteExchangeKey(jobSection, "wDocName", kDocumentNameAfterJob);
    WriteExchangeNumber(jobSection, "QueryJob", kQueryJobNone);
    job.queryMode = false;

    CloseStatusMonitor();
}

}  // namespace langmon
