/*
 * Allocates, resizes and frees heap blocks and records them by key in a locked table. Allocate
 * only creates a block; it can be found once Add has registered it. New and resized blocks first
 * pass MayAllocate, which applies the size limit and the failures set by tests.
 */
#include "memory_blocks.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "win/error.h"
#include "win/memory.h"
#include "win/testing/memory.h"

namespace plat {

namespace {

// The largest single block of a 32-bit process.
constexpr size_t kLargestBlock = 0x7FFFFFFF;

// Zero means no failure is pending.
std::atomic<unsigned> g_failCountdown{0};
std::atomic<size_t> g_failAbove{SIZE_MAX};

bool InjectedFailure(size_t bytes) {
    // A request refused for its size does not use up a step of the countdown.
    if (bytes > g_failAbove.load()) return true;
    unsigned left = g_failCountdown.load();
    while (left != 0) {
        // A failed exchange reloads left, so each call takes its own step and just one sees 1.
        // Starting from 3, two calls pass and the third fails.
        if (g_failCountdown.compare_exchange_weak(left, left - 1)) return left == 1;
    }
    return false;
}

}  // namespace

bool MayAllocate(size_t bytes) {
    if (bytes > kLargestBlock || InjectedFailure(bytes)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    return true;
}

std::optional<MemoryBlock> BlockTable::Allocate(size_t bytes, bool zero) {
    if (!MayAllocate(bytes)) return std::nullopt;
    // One real byte gives an empty block a non-null address of its own; the recorded size stays 0.
    size_t real = bytes == 0 ? 1 : bytes;
    void* data = zero ? std::calloc(1, real) : std::malloc(real);
    if (data == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return std::nullopt;
    }
    MemoryBlock block;
    block.data = data;
    block.size = bytes;
    return block;
}

void BlockTable::Add(const void* key, const MemoryBlock& block) {
    std::lock_guard lock(mutex_);
    blocks_[key] = block;
}

bool BlockTable::Free(const void* key, bool* moveable) {
    void* data = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto it = blocks_.find(key);
        if (it == blocks_.end()) return false;
        data = it->second.data;
        if (moveable != nullptr) *moveable = it->second.moveable;
        // The entry goes before the memory: after free, another thread could register the same
        // address, and this erase would remove its entry.
        blocks_.erase(it);
    }
    std::free(data);
    return true;
}

void* BlockTable::Reallocate(const void* key, size_t bytes, bool zeroGrowth, bool inPlaceOnly) {
    // Under the lock throughout, so a freed address cannot be handed out and
    // registered by another thread before this entry moves.
    std::lock_guard lock(mutex_);
    auto it = blocks_.find(key);
    if (it == blocks_.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    MemoryBlock block = it->second;
    if (inPlaceOnly && bytes > block.size) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (!MayAllocate(bytes)) return nullptr;
    // Growth in place was refused above, so an in-place call only records the smaller size and the
    // address stays.
    if (bytes > block.size || !inPlaceOnly) {
        void* data = std::realloc(block.data, bytes == 0 ? 1 : bytes);
        // A failed realloc leaves the old memory intact, and the entry still describes it.
        if (data == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        // Clears from the old recorded size: growing from 10 to 16 bytes zeroes bytes 10 to 15.
        if (zeroGrowth && bytes > block.size) std::memset(static_cast<char*>(data) + block.size, 0, bytes - block.size);
        block.data = data;
    }
    block.size = bytes;
    // The block is registered again under its data address, which may have changed.
    blocks_.erase(it);
    blocks_[block.data] = block;
    return block.data;
}

namespace test {

void FailNthAllocation(unsigned n) { g_failCountdown.store(n); }
void FailAllocationsAbove(size_t bytes) { g_failAbove.store(bytes); }
void ClearAllocationFailures() {
    g_failCountdown.store(0);
    g_failAbove.store(SIZE_MAX);
}

}  // namespace test

}  // namespace plat
