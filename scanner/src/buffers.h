// The driver's buffer pair: zero-filled fixed memory from the system's
// global allocator. Memory from AllocBuffer goes back only through FreeBuffer.
#pragma once

#include <memory>

#include "win/types.h"

namespace rt552c {

// Zero-filled memory of size bytes, or null.
BYTE* AllocBuffer(DWORD size);
// Gives the memory back (null allowed) and yields null for the caller to store.
BYTE* FreeBuffer(BYTE* buffer);

struct BufferDeleter {
    void operator()(BYTE* buffer) const { FreeBuffer(buffer); }
};
// Owns memory from AllocBuffer.
using BufferPtr = std::unique_ptr<BYTE[], BufferDeleter>;

}  // namespace rt552c
