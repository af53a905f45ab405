/*
 * Runs a thread that reads image blocks from the device into a ring of slots, while a consumer
 * takes them out in the same order. Run reads page after page through ReadPage and ReadBlock; Take
 * and Release are the consumer's half and are called in pairs. A slot's filled flag says who owns
 * it: the reader while clear, the consumer while set. The flags, the stop and end marks and the
 * last link result are shared under one mutex, which is not held during device reads or callbacks.
 */
#include "scan_reader.h"

#include <algorithm>

#include "command_block.h"

namespace rt552c {

std::size_t RingLayout::PageExtent() const {
    if (linesPerSlot == 0 || linesPerSide == 0) return 0;
    // ReadPage's blocks, in either layout: each side in blocks of a slot's
    // lines, the side's last block with what remains; the page's last block
    // is a last block of a side.
    const DWORD blocksPerSide = (linesPerSide - 1) / linesPerSlot + 1;
    const std::size_t blocks = std::size_t{blocksPerSide} * sides;
    // With 6 slots of 100 lines, two sides of 250 lines make 6 blocks and need the whole ring. One
    // such side makes 3 blocks and reaches two full blocks plus 50 lines.
    if (blocks >= slotCount) return std::size_t{slotCount} * BlockBytes();
    const DWORD lastLines = linesPerSide - (blocksPerSide - 1) * linesPerSlot;
    return (blocks - 1) * BlockBytes() + std::size_t{lastLines} * lineBytes;
}

ScanReader::ScanReader(DeviceLink& link, RingLayout layout)
    : link_(link),
      layout_(layout),
      filled_(layout.slotCount, 0),
      slotLines_(layout.slotCount, 0),
      slotSide_(layout.slotCount, 0) {}

ScanReader::~ScanReader() { Stop(); }

bool ScanReader::Start() {
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void ScanReader::Stop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so a reader about to wait for a free slot cannot miss it. Calling
        // Stop again does no harm, as a joined thread is no longer joinable; the destructor relies
        // on that.
        stop_ = true;
    }
    freed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool ScanReader::WaitFree(std::unique_lock<std::mutex>& lock) {
    freed_.wait(lock, [&] { return stop_ || !filled_[writeSlot_]; });
    return !stop_;
}

bool ScanReader::ReadBlock(DWORD lines, DWORD side) {
    DWORD slot;
    {
        std::unique_lock lock(mutex_);
        if (!WaitFree(lock)) return false;
        slot = writeSlot_;
    }
    DWORD length = lines * layout_.lineBytes;
    // Read without the lock, so the consumer can go on meanwhile. The slot cannot change hands:
    // its flag is clear and only this thread moves writeSlot_.
    int result =
        link_.ReadData(kDataImage, &length, 0, layout_.base + std::size_t{slot} * layout_.BlockBytes(), nullptr);
    {
        std::lock_guard lock(mutex_);
        lastLinkResult_ = result;
        // A block that arrives after a stop is not published. Its result of 1 is kept, so Take
        // reports End and not Failed.
        if (result != 1 || stop_) return false;
        filled_[slot] = 1;
        slotLines_[slot] = lines;
        slotSide_[slot] = side;
        writeSlot_ = (writeSlot_ + 1) % layout_.slotCount;
    }
    filledChanged_.notify_all();
    return true;
}

bool ScanReader::ReadPage(DWORD page) {
    // Side numbers run on over the pages: with two sides, page 2 has sides 4 and 5.
    const DWORD first = page * layout_.sides;
    if (layout_.interleaved && layout_.sides == 2) {
        for (DWORD linesRead = 0; linesRead < layout_.linesPerSide;) {
            DWORD lines = std::min(layout_.linesPerSlot, layout_.linesPerSide - linesRead);
            if (!ReadBlock(lines, first) || !ReadBlock(lines, first + 1)) return false;
            linesRead += lines;
        }
        return true;
    }
    for (DWORD side = 0; side < layout_.sides; ++side) {
        for (DWORD linesRead = 0; linesRead < layout_.linesPerSide;) {
            DWORD lines = std::min(layout_.linesPerSlot, layout_.linesPerSide - linesRead);
            if (!ReadBlock(lines, first + side)) return false;
            linesRead += lines;
        }
    }
    return true;
}

void ScanReader::Run() {
    for (DWORD page = 0; ReadPage(page); ++page) {
        if (!layout_.nextPage) break;
        {
            std::lock_guard lock(mutex_);
            if (stop_) break;
        }
        // Called without the lock, so the callback can use StopRequested, which takes the same
        // mutex.
        if (!layout_.nextPage()) break;
    }
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        ended_ = true;
    }
    filledChanged_.notify_all();
    // The consumer has already been woken, so it may see the end before this callback has
    // finished.
    if (layout_.ended) layout_.ended();
}

bool ScanReader::StopRequested() {
    std::lock_guard lock(mutex_);
    return stop_;
}

ScanReader::Next ScanReader::Take(Block& block) {
    std::unique_lock lock(mutex_);
    filledChanged_.wait(lock, [&] { return filled_[readSlot_] || ended_; });
    // Blocks already filled are handed out even after the reader has ended; the end or failure
    // shows once the next slot is empty.
    if (!filled_[readSlot_]) return lastLinkResult_ == 1 ? Next::End : Next::Failed;
    // The block points into the ring and is good until Release, after which the reader may
    // overwrite it.
    block.data = layout_.base + std::size_t{readSlot_} * layout_.BlockBytes();
    block.lines = slotLines_[readSlot_];
    block.side = slotSide_[readSlot_];
    return Next::Block;
}

void ScanReader::Release() {
    {
        std::lock_guard lock(mutex_);
        if (!filled_[readSlot_]) return;
        filled_[readSlot_] = 0;
        readSlot_ = (readSlot_ + 1) % layout_.slotCount;
    }
    freed_.notify_all();
}

int ScanReader::LastLinkResult() {
    std::lock_guard lock(mutex_);
    return lastLinkResult_;
}

}  // namespace rt552c
