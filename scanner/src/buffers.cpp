/*
 * Puts GlobalAlloc and GlobalFree behind one pair of functions that work on BYTE pointers.
 */
#include "buffers.h"

#include "win/memory.h"

namespace rt552c {

BYTE* AllocBuffer(DWORD size) { return static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size)); }

BYTE* FreeBuffer(BYTE* buffer) {
    if (buffer) GlobalFree(buffer);
    return nullptr;
}

}  // namespace rt552c
