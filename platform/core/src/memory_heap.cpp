// The process heap.
#include "memory_blocks.h"
#include "win/error.h"
#include "win/memory.h"

namespace {

plat::BlockTable& Blocks() {
    static auto* table = new plat::BlockTable;  // blocks may be freed from detach entries at process end
    return *table;
}

char g_processHeap;  // its address is the process heap's handle

bool IsProcessHeap(HANDLE heap) {
    if (heap == &g_processHeap) return true;
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
}

}  // namespace

extern "C" {

HANDLE WINAPI GetProcessHeap() { return &g_processHeap; }

LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
    if (!IsProcessHeap(heap)) return nullptr;
    auto block = plat::BlockTable::Allocate(bytes, (flags & HEAP_ZERO_MEMORY) != 0);
    if (!block) return nullptr;
    Blocks().Add(block->data, *block);
    return block->data;
}

LPVOID WINAPI HeapReAlloc(HANDLE heap, DWORD flags, LPVOID memory, SIZE_T bytes) {
    if (!IsProcessHeap(heap)) return nullptr;
    return Blocks().Reallocate(memory, bytes, (flags & HEAP_ZERO_MEMORY) != 0,
                               (flags & HEAP_REALLOC_IN_PLACE_ONLY) != 0);
}

BOOL WINAPI HeapFree(HANDLE heap, DWORD, LPVOID memory) {
    if (!IsProcessHeap(heap)) return FALSE;
    if (memory == nullptr) return TRUE;
    if (!Blocks().Free(memory)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

SIZE_T WINAPI HeapSize(HANDLE heap, DWORD, LPCVOID memory) {
    constexpr auto kFailed = static_cast<SIZE_T>(-1);
    if (!IsProcessHeap(heap)) return kFailed;
    SIZE_T size = kFailed;
    if (!Blocks().With(memory, [&](plat::MemoryBlock& b) { size = b.size; })) SetLastError(ERROR_INVALID_PARAMETER);
    return size;
}

}
