// Internal: the registry of live memory blocks and the allocation policy
// shared by the global and heap allocators.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace plat {

// Whether an allocation of `bytes` may go ahead: no more than a 32-bit
// process could get in one block, and no failure injected by a test. Sets
// ERROR_NOT_ENOUGH_MEMORY when it may not.
bool MayAllocate(size_t bytes);

struct MemoryBlock {
    void* data = nullptr;  // never null, even for 0 bytes
    size_t size = 0;
    bool moveable = false;
    unsigned locks = 0;
};

// Blocks by the value handed out (the address, or a moveable block's handle).
class BlockTable {
public:
    // A new block of `bytes` (zeroed when asked), or nothing.
    static std::optional<MemoryBlock> Allocate(size_t bytes, bool zero);

    void Add(const void* key, const MemoryBlock& block);
    // Runs fn(block) under the table's lock; false when the key is unknown.
    template <class Fn>
    bool With(const void* key, Fn&& fn) {
        std::lock_guard lock(mutex_);
        auto it = blocks_.find(key);
        if (it == blocks_.end()) return false;
        fn(it->second);
        return true;
    }
    // Removes the block and gives back its memory; false when unknown.
    // `moveable` tells whether the key was a moveable block's handle.
    bool Free(const void* key, bool* moveable = nullptr);
    // Resizes a block keyed by its address (it may move unless inPlaceOnly);
    // the new address, or null with the last error set: ERROR_INVALID_PARAMETER
    // for an unknown block, ERROR_NOT_ENOUGH_MEMORY when it cannot grow.
    void* Reallocate(const void* key, size_t bytes, bool zeroGrowth, bool inPlaceOnly);

private:
    std::mutex mutex_;
    std::unordered_map<const void*, MemoryBlock> blocks_;
};

}  // namespace plat
