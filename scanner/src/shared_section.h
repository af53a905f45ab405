// The library's data shared by every process that has it loaded: 28 bytes,
// zero when the first process maps them.
#pragma once

#include <cstddef>

#include "win/types.h"

namespace rt552c {

struct SharedData {
    volatile LONG instanceCount;   // processes that have the library loaded
    char devicePath[16];           // accepted device path, NUL-terminated
    volatile LONG scanInProgress;  // 1 while some process scans
    LONG unused;
};
static_assert(sizeof(SharedData) == 28);
static_assert(offsetof(SharedData, scanInProgress) == 20);

// The platform's section name: qualified with the library's name, because
// every process of the root shares one namespace of sections.
inline constexpr const char* kSharedSectionName = "RT552C.Shared";

// Maps the section for this process; false when it cannot be mapped.
bool MapSharedData();
void UnmapSharedData();
// The mapped section, or null before MapSharedData succeeded.
SharedData* Shared();

// Copies the path into the shared field, cut to fit with its NUL.
void SetSharedDevicePath(const char* path);
// Sets the scan-in-progress flag for every process.
void SetSharedScanInProgress(bool scanning);
bool SharedScanInProgress();

}  // namespace rt552c
