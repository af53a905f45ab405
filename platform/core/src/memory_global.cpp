// Global memory blocks: fixed blocks are their address, moveable blocks a
// handle of their own that GlobalLock turns into the address.
#include <cstdlib>

#include "memory_blocks.h"
#include "win/error.h"
#include "win/memory.h"

namespace {

plat::BlockTable& Blocks() {
    static auto* table = new plat::BlockTable;  // blocks may be freed from detach entries at process end
    return *table;
}

}  // namespace

extern "C" {

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
    auto block = plat::BlockTable::Allocate(bytes, (flags & GMEM_ZEROINIT) != 0);
    if (!block) return nullptr;
    if ((flags & GMEM_MOVEABLE) == 0) {
        Blocks().Add(block->data, *block);
        return block->data;
    }
    // A distinct address stands for the handle, so it never equals a block's address.
    void* handle = std::malloc(1);
    if (handle == nullptr) {
        std::free(block->data);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    block->moveable = true;
    Blocks().Add(handle, *block);
    return handle;
}

LPVOID WINAPI GlobalLock(HGLOBAL memory) {
    void* data = nullptr;
    bool known = Blocks().With(memory, [&](plat::MemoryBlock& b) {
        if (b.moveable) ++b.locks;
        data = b.data;
    });
    if (!known) SetLastError(ERROR_INVALID_HANDLE);
    return data;
}

BOOL WINAPI GlobalUnlock(HGLOBAL memory) {
    BOOL stillLocked = FALSE;
    DWORD error = NO_ERROR;
    bool known = Blocks().With(memory, [&](plat::MemoryBlock& b) {
        if (!b.moveable) {
            stillLocked = TRUE;  // fixed blocks are never unlocked
        } else if (b.locks == 0) {
            error = ERROR_NOT_LOCKED;
        } else {
            stillLocked = --b.locks > 0 ? TRUE : FALSE;
        }
    });
    SetLastError(known ? error : ERROR_INVALID_HANDLE);
    return stillLocked;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL memory) {
    if (memory == nullptr) return nullptr;
    bool moveable = false;
    if (!Blocks().Free(memory, &moveable)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return memory;
    }
    if (moveable) std::free(memory);
    return nullptr;
}

SIZE_T WINAPI GlobalSize(HGLOBAL memory) {
    SIZE_T size = 0;
    if (!Blocks().With(memory, [&](plat::MemoryBlock& b) { size = b.size; })) SetLastError(ERROR_INVALID_HANDLE);
    return size;
}

}
