// Batch scans of the scanner object: the window and tone tables kept at
// each SET WINDOW, the batch ring, the reader's step between sheets and the
// caller's end of each page.
#include "model_scanner.h"
#include "scan_control_run.h"
#include "twain_settings.h"
#include "win/system.h"

namespace rt552c {
namespace {

constexpr DWORD kKeepsWindow = 1u << 25;      // the device keeps the window between sheets
constexpr DWORD kKeepsToneTables = 1u << 24;  // and the tone tables
constexpr BYTE kDataToneTable = 0x81;

}  // namespace

// Clears what the previous window left, tone tables included, so a table must be saved after this
// call to be replayed.
void ModelScanner::SaveWindowForBatch(const BYTE* command, DWORD commandLength, const BYTE* data, DWORD length) {
    BatchState& b = *batch_;
    b.windowCommand.clear();
    b.windowData.clear();
    b.toneTables.clear();
    DWORD enabled = scan_.copy.BatchDefault != 0 ? 1 : 0;
    ReadTwainDword("BATCHSCAN", &enabled);
    b.enabled = enabled != 0 && scan_.copy.Source != 0 && scan_.copy.Source != 2;
    // The copies stay empty when the device keeps the window, and BetweenBatchPages then sends
    // none.
    if (b.enabled && !(AbilityExCopy().CapabilityA & kKeepsWindow)) {
        b.windowCommand.assign(command, command + commandLength);
        b.windowData.assign(data, data + length);
    }
}

void ModelScanner::SaveToneTableForBatch(const BYTE* table, BYTE channel, WORD qualifier, DWORD length) {
    if (!batch_->enabled || (AbilityExCopy().CapabilityA & kKeepsToneTables)) return;
    // Copies the bytes, one table per channel; a second table for the same channel replaces the
    // first.
    batch_->toneTables[channel] = BatchState::ToneTable{qualifier, std::vector<BYTE>(table, table + length)};
}

bool ModelScanner::ReplayToneTables() {
    for (const auto& [channel, table] : batch_->toneTables) {
        const int written = Link()->WriteData(kDataToneTable, table.qualifier,
                                              static_cast<DWORD>(table.bytes.size()), table.bytes.data());
        if (KeepLinkResult(written) != 1) return false;
    }
    return true;
}

bool ModelScanner::CheckMedia(BYTE* media) {
    const BYTE check[6] = {0x08, 0, 0, 0, 1, 0};
    // ExecuteRead and ExecuteWrite report success as 0, whereas WriteData in ReplayToneTables
    // reports it as 1.
    int result = Link()->ExecuteRead(check, sizeof(check), media, 1, nullptr);
    if (result != 0) {
        lastLinkResult_ = result;
        return false;
    }
    return true;
}

bool ModelScanner::AllocateBatchRing(BufferPtr& ring, DWORD& linesPerSlot, DWORD& slotCount) {
    MEMORYSTATUS memory{};
    memory.dwLength = sizeof(memory);
    GlobalMemoryStatus(&memory);
    BatchRingSize size = SizeBatchRing(memory.dwTotalPhys, scan_.windowBytesPerLine, scan_.copy.ImageType <= 1);
    // Halves the count until an allocation succeeds, keeping it even: 14, then 6, then 2, which is
    // below the minimum and ends the loop. A count of 0 from SizeBatchRing skips the loop, which
    // also keeps a zero line length away from the division.
    for (DWORD slots = size.slotCount; slots >= kBatchMinSlots; slots = (slots / 2) & ~1u) {
        ring.reset(AllocBuffer(size.blockBytes * slots + 100));
        if (ring) {
            linesPerSlot = size.blockBytes / scan_.windowBytesPerLine;
            slotCount = slots;
            return true;
        }
    }
    return false;
}

// Goes from one sheet to the next: the unit is released before the paper check, and the window and
// tone tables go out before the unit is reserved again. The first step that fails ends the
// sequence.
bool ModelScanner::BetweenBatchPages(ScanRun& run) {
    const DWORD capabilities = AbilityExCopy().CapabilityA;
    if (!ReleaseUnit(0)) return false;
    BYTE media = 0;
    if (!CheckMedia(&media) || media == 0) return false;
    // A both-sides sheet counts as two pages. The count rises before the window is sent, so
    // ConsumePage can return true while the steps below are still running.
    batch_->Announce(scan_.copy.Source == 4 ? 2 : 1);
    if (!(capabilities & kKeepsWindow) && !batch_->windowCommand.empty()) {
        int result = Link()->ExecuteWrite(batch_->windowCommand.data(), static_cast<DWORD>(batch_->windowCommand.size()),
                                          batch_->windowData.data(), static_cast<DWORD>(batch_->windowData.size()));
        if (result != 0) {
            lastLinkResult_ = result;
            return false;
        }
    }
    if (run.reader.StopRequested()) return false;
    if (!(capabilities & kKeepsToneTables) && !ReplayToneTables()) return false;
    // The stop is checked again because it can be requested while the scan is being started.
    return ReserveAndScan() && !run.reader.StopRequested();
}

void ModelScanner::EndBatchPage() {
    if (!run_) {
        batchMode_ = 0;
        return;
    }
    run_->consumer.NextPage();
    // Can block until the reader announces another page or ends; batch mode is cleared after the
    // last page.
    if (!batch_->ConsumePage()) batchMode_ = 0;
}

}  // namespace rt552c
