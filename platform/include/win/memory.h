// Global memory blocks and the process heap.
//
// Every block is registered, so a pointer or handle that did not come from
// the matching allocator is refused (ERROR_INVALID_HANDLE or
// ERROR_INVALID_PARAMETER) instead of corrupting memory. As in a 32-bit
// process, no single block can exceed 2 GiB.
#pragma once

#include <cstddef>

#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

#ifndef ERROR_NOT_LOCKED
#define ERROR_NOT_LOCKED 158L
#endif

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)

#define HEAP_NO_SERIALIZE 0x00000001u
#define HEAP_GENERATE_EXCEPTIONS 0x00000004u
#define HEAP_ZERO_MEMORY 0x00000008u
#define HEAP_REALLOC_IN_PLACE_ONLY 0x00000010u

extern "C" {
// GMEM_FIXED returns the block's address; GMEM_MOVEABLE a handle that
// GlobalLock turns into the address. Null with ERROR_NOT_ENOUGH_MEMORY on failure.
HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID WINAPI GlobalLock(HGLOBAL memory);
// TRUE while the block stays locked; FALSE with NO_ERROR once it is unlocked.
BOOL WINAPI GlobalUnlock(HGLOBAL memory);
// Null on success; the handle again (ERROR_INVALID_HANDLE) when it is unknown.
HGLOBAL WINAPI GlobalFree(HGLOBAL memory);
SIZE_T WINAPI GlobalSize(HGLOBAL memory);

// The process heap is the only heap.
HANDLE WINAPI GetProcessHeap();
LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
// HEAP_ZERO_MEMORY zeroes the part that grows; HEAP_REALLOC_IN_PLACE_ONLY
// fails rather than move the block.
LPVOID WINAPI HeapReAlloc(HANDLE heap, DWORD flags, LPVOID memory, SIZE_T bytes);
BOOL WINAPI HeapFree(HANDLE heap, DWORD flags, LPVOID memory);  // a null block is fine
SIZE_T WINAPI HeapSize(HANDLE heap, DWORD flags, LPCVOID memory);  // (SIZE_T)-1 when unknown
}

PLAT_API_END
