#include "shared_section.h"

#include <atomic>
#include <cstdio>

#include "win/sync.h"

namespace rt552c {
namespace {

// Set at load and cleared at unload, both serialised by the loader; read by
// any thread in between.
std::atomic<SharedData*> g_shared{nullptr};

}  // namespace

bool MapSharedData() {
    void* memory = plat::MapSharedSection(kSharedSectionName, sizeof(SharedData));
    g_shared.store(static_cast<SharedData*>(memory));
    return memory != nullptr;
}

void UnmapSharedData() {
    SharedData* shared = g_shared.exchange(nullptr);
    if (shared) plat::UnmapSharedSection(shared);
}

SharedData* Shared() { return g_shared.load(); }

void SetSharedDevicePath(const char* path) {
    SharedData* shared = Shared();
    if (!shared) return;
    std::snprintf(shared->devicePath, sizeof(shared->devicePath), "%s", path);
}

void SetSharedScanInProgress(bool scanning) {
    if (SharedData* shared = Shared()) InterlockedExchange(&shared->scanInProgress, scanning ? 1 : 0);
}

bool SharedScanInProgress() {
    SharedData* shared = Shared();
    return shared && InterlockedCompareExchange(&shared->scanInProgress, 0, 0) != 0;
}

}  // namespace rt552c
