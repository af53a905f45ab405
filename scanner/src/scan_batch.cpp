/*
 * Sizes the batch ring and counts pages under one mutex, where Announce and LoopEnded wake the
 * caller waiting in ConsumePage.
 */
#include "scan_batch.h"

#include <algorithm>

namespace rt552c {

BatchRingSize SizeBatchRing(std::uint64_t physicalMemory, DWORD lineBytes, bool oneBitImage) {
    BatchRingSize size;
    if (lineBytes == 0) return size;
    const std::uint64_t ring = std::min<std::uint64_t>(physicalMemory / 2, kBatchRingCap);
    const DWORD most = oneBitImage ? 0x10000 : 0x80000;
    // A block holds at least one line, however long.
    size.blockBytes = std::max(most / lineBytes, 1u) * lineBytes;
    std::uint64_t slots = ring / size.blockBytes;
    // Rounds down to an even count: lines of 5100 bytes make blocks of 102 lines, 520200 bytes; a
    // 64 MiB ring holds 129 of them, so 128 are used.
    size.slotCount = static_cast<DWORD>(slots & ~std::uint64_t{1});
    if (size.slotCount < kBatchMinSlots) size.slotCount = 0;
    return size;
}

void BatchState::Begin(DWORD firstPages) {
    std::lock_guard lock(mutex_);
    announced_ = firstPages;
    consumed_ = 0;
    loopEnded_ = false;
}

void BatchState::Announce(DWORD pages) {
    {
        std::lock_guard lock(mutex_);
        announced_ += pages;
    }
    changed_.notify_all();
}

void BatchState::LoopEnded() {
    {
        std::lock_guard lock(mutex_);
        loopEnded_ = true;
    }
    changed_.notify_all();
}

bool BatchState::ConsumePage() {
    std::unique_lock lock(mutex_);
    ++consumed_;
    // The reader ends within the transport's time-out, so this wait ends.
    changed_.wait(lock, [&] { return consumed_ < announced_ || loopEnded_; });
    // A page already announced still counts after the reader has ended; false comes only when none
    // is left.
    if (consumed_ < announced_) return true;
    announced_ = consumed_ = 0;
    return false;
}

}  // namespace rt552c
