// The scan data path of the scanner object: StartScan reserves the device,
// starts the scan, takes the ring and starts the reader; ReadScan hands the
// lines over; DoCancel and StopScan end the reader (always waiting for it),
// release the device and, for StopScan, free everything. A failed start
// gives back everything it took, so nothing runs on a freed ring.
#include <algorithm>

#include "byte_order.h"
#include "model_scanner.h"
#include "scan_control_run.h"

namespace rt552c {
namespace {

constexpr DWORD kRingBytes = 8388608;
constexpr DWORD kSlotCount = 6;
constexpr BYTE kErrIoFailure = 250;

}  // namespace

bool ModelScanner::ReserveAndScan() {
    const BYTE reserve[6] = {0x16, 0, 0, 0, 0, 0};
    BYTE scan[10] = {0x1B, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    if (scan_.lowResolution) scan[5] |= 0x40;
    if (Service().speedMode) scan[5] |= 0x80;
    if (Link()->InterfaceType() == kInterfaceNetwork) {
        PutBigDword(scan + 6, scan_.windowLines * scan_.windowBytesPerLine);
    }
    int result = Link()->ExecuteCommand(reserve, sizeof(reserve));
    if (result != 0) {
        lastLinkResult_ = result;
        return false;
    }
    result = Link()->ExecuteCommand(scan, sizeof(scan));
    if (result != 0) {
        lastLinkResult_ = result;
        // The unit was reserved: give it back, keeping the SCAN's code.
        ErrorRecord saved;
        saved.SetErrorCode(Link()->Errors().GetErrorCode());
        saved.SetExtendedError(Link()->Errors().GetExtendedError());
        ReleaseUnit(0);
        Link()->Errors().SetErrorCode(saved.GetErrorCode());
        Link()->Errors().SetExtendedError(saved.GetExtendedError());
        lastLinkResult_ = result;
        return false;
    }
    return true;
}

bool ModelScanner::ReleaseUnit(BYTE mark) {
    const BYTE release[6] = {0x17, 0, 0, 0, 0, mark};
    int result = Link()->ExecuteCommand(release, sizeof(release));
    if (result != 0) {
        lastLinkResult_ = result;
        return false;
    }
    return true;
}

bool ModelScanner::StartScan() {
    if (!Link()) return false;
    // A second start while a scan runs would share its ring.
    if (run_) {
        RecordError(kErrBadArgument);
        return false;
    }
    const DWORD lineBytes = scan_.windowBytesPerLine;
    const bool batch = batch_->enabled;
    const DWORD sides = scan_.copy.Source == 4 ? 2u : 1u;
    // The device's interleaved layout: a front block, then a back block.
    const bool interleaved = (CapabilityWord() & (1u << 25)) != 0;
    // Normal scans are laid out in the 8 MB ring of 6 slots, which sets the
    // lines of each image READ; a batch has a ring of its own.
    RingLayout layout{nullptr,    lineBytes,   lineBytes ? kRingBytes / lineBytes / kSlotCount : 0,
                      kSlotCount, scan_.windowLines, sides, interleaved, nullptr, nullptr};
    BufferPtr ring;
    if (batch) {
        if (lineBytes == 0 || !AllocateBatchRing(ring, layout.linesPerSlot, layout.slotCount)) layout.linesPerSlot = 0;
    } else if (layout.linesPerSlot != 0) {
        // Only the part of the ring that the page's blocks reach is taken: a
        // page smaller than the ring leaves the rest unused.
        ring.reset(AllocBuffer(static_cast<DWORD>(std::max<std::size_t>(layout.PageExtent(), 1))));
    }
    if (layout.linesPerSlot == 0 || !ring) {
        RecordError(kErrNoBuffer);
        RecordExtendedError(kExtNoMemory);
        return false;
    }
    layout.base = ring.get();
    std::shared_ptr<ScanRun> run;
    if (batch) {
        // The reader calls back between sheets; the run outlives its thread.
        auto self = this;
        auto holder = std::make_shared<ScanRun*>(nullptr);
        layout.nextPage = [self, holder] { return self->BetweenBatchPages(**holder); };
        layout.ended = [self] { self->batch_->LoopEnded(); };
        run = std::make_shared<ScanRun>(*Link(), layout);
        *holder = run.get();
    } else {
        run = std::make_shared<ScanRun>(*Link(), layout);
    }
    if (!run->consumer.Prepare(scan_, batch)) {
        RecordError(kErrNoBuffer);
        RecordExtendedError(kExtNoMemory);
        return false;
    }
    lastLinkResult_ = 1;
    if (!ReserveAndScan()) return false;
    if (batch) batch_->Begin(sides);
    if (!run->reader.Start()) {
        ReleaseUnit(0);
        lastLinkResult_ = kErrIoFailure;
        RecordError(kErrIoFailure);
        RecordExtendedError(kErrIoFailure);
        return false;
    }
    scanBuffer_ = std::move(ring);
    run_ = std::move(run);
    if (batch) batchMode_ = 1;
    return true;
}

bool ModelScanner::ReadScan(BYTE*, BYTE* buffer, DWORD count) {
    if (!run_ || !buffer) return false;
    bool ok = run_->consumer.Read(run_->reader, buffer, count);
    if (!ok) {
        lastLinkResult_ = run_->reader.LastLinkResult();
        batchMode_ = 0;
    }
    return ok;
}

void ModelScanner::DoCancel() {
    batchMode_ = 0;
    if (!run_) return;
    batchCancelled_ = 1;
    run_->reader.Stop();
    ReleaseUnit(1);
}

bool ModelScanner::EndScan(BYTE mark) {
    run_->reader.Stop();
    bool released = ReleaseUnit(mark);
    run_.reset();
    scanBuffer_.reset();
    batchCancelled_ = 0;
    // The substitution, replication and line-art state go with the scan.
    scan_.substituted = scan_.replicationPending = false;
    scan_.replicationFactor = 0;
    scan_.geometry = DeviceGeometry{};
    scan_.lineArtRecord = LineArtRecord{};
    return released;
}

bool ModelScanner::StopScan() {
    // Without a scan there is nothing to stop and nothing is sent.
    if (!run_) return true;
    return EndScan(0);
}

}  // namespace rt552c
