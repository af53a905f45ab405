// Named data sections: shared files under Root()/run/shm.
#include <map>
#include <mutex>

#include "sync_shared_file.h"
#include "win/error.h"
#include "win/root.h"
#include "win/sync.h"

namespace plat {

namespace {

// The mappings this process made, by address.
struct Mappings {
    std::mutex mutex;
    std::map<void*, std::unique_ptr<SharedFile>> byAddress;
};

Mappings& Mapped() {
    static Mappings* mappings = new Mappings;  // libraries unmap from their unload, after static destructors
    return *mappings;
}

}  // namespace

void* MapSharedSection(const char* name, std::size_t size, bool* created) {
    if (name == nullptr || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto fileName = ObjectFileName(name);
    if (!fileName) return nullptr;
    auto file = SharedFile::Open(Root() / "run" / "shm", *fileName, size, SharedFile::Mode::CreateOrOpen, nullptr,
                                 created);
    if (!file) return nullptr;
    void* address = file->data();
    auto& m = Mapped();
    std::lock_guard lock(m.mutex);
    m.byAddress.emplace(address, std::move(file));
    return address;
}

bool UnmapSharedSection(void* address) {
    std::unique_ptr<SharedFile> doomed;  // closed outside the lock
    auto& m = Mapped();
    {
        std::lock_guard lock(m.mutex);
        auto it = m.byAddress.find(address);
        if (it == m.byAddress.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        doomed = std::move(it->second);
        m.byAddress.erase(it);
    }
    return true;
}

}  // namespace plat
