#include "module_list.h"

#include <dlfcn.h>
#include <link.h>

#include <cstddef>
#include <mutex>
#include <system_error>

namespace plat {

namespace {

struct Probe {
    const void* address;
    std::string name;
};

// The loader's counts of objects added and removed so far: while both stay
// the same, so does the set of loaded modules.
struct LoaderCounts {
    unsigned long long adds = 0, subs = 0;
    bool known = false;
    bool operator==(const LoaderCounts&) const = default;
};

LoaderCounts CountsOf(const dl_phdr_info* info, size_t size) {
    if (size < offsetof(dl_phdr_info, dlpi_subs) + sizeof info->dlpi_subs) return {};
    return {info->dlpi_adds, info->dlpi_subs, true};
}

struct Listing {
    std::vector<Probe> probes;
    LoaderCounts counts;
};

int CollectProbe(dl_phdr_info* info, size_t size, void* out) {
    auto* listing = static_cast<Listing*>(out);
    if (listing->probes.empty()) listing->counts = CountsOf(info, size);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type != PT_LOAD) continue;
        listing->probes.push_back({reinterpret_cast<const void*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr),
                                   info->dlpi_name != nullptr ? info->dlpi_name : ""});
        break;
    }
    return 0;
}

int ReadCounts(dl_phdr_info* info, size_t size, void* out) {
    *static_cast<LoaderCounts*>(out) = CountsOf(info, size);
    return 1;  // every entry carries the same counts
}

std::vector<LoadedModule> ListModules(LoaderCounts& counts) {
    // Collect first and ask for the link maps afterwards: dladdr must not run
    // inside the iteration, which holds a loader lock of its own.
    Listing listing;
    ::dl_iterate_phdr(CollectProbe, &listing);
    counts = listing.counts;
    std::vector<LoadedModule> modules;
    for (size_t i = 0; i < listing.probes.size(); ++i) {
        bool isProgram = i == 0;  // the loader lists the program first
        // Entries without a path (the kernel's vDSO) are no files.
        if (!isProgram && listing.probes[i].name.find('/') == std::string::npos) continue;
        if (void* handle = ModuleOfAddress(listing.probes[i].address))
            modules.push_back({handle, isProgram ? std::string() : listing.probes[i].name, isProgram});
    }
    return modules;
}

// The last listing, made again once the loader added or removed an object.
// Each dladdr searches the symbols of the module it finds, so a listing
// costs far more than the resource and procedure lookups that ask for it.
struct ModuleCache {
    std::mutex mutex;
    LoaderCounts counts;
    std::vector<LoadedModule> modules;
};

template <typename F>
auto WithModules(F&& use) {
    static ModuleCache* const cache = new ModuleCache;  // used until the process ends
    LoaderCounts now;
    ::dl_iterate_phdr(ReadCounts, &now);
    {
        std::lock_guard lock(cache->mutex);
        const std::vector<LoadedModule>& kept = cache->modules;
        if (now.known && cache->counts == now) return use(kept);
    }
    // Listed without the cache's lock: dladdr takes the loader's lock, which
    // a thread loading a library holds while the library's entry runs, and
    // that entry may ask for its own module.
    LoaderCounts counts;
    std::vector<LoadedModule> modules = ListModules(counts);
    const std::vector<LoadedModule>& listed = modules;
    auto answer = use(listed);
    std::lock_guard lock(cache->mutex);
    // The counts were taken during the listing: a module loaded or removed
    // while it was made changes them, and the next call lists again.
    cache->counts = counts;
    cache->modules = std::move(modules);
    return answer;
}

}  // namespace

void* ModuleOfAddress(const void* address) {
    Dl_info info{};
    void* map = nullptr;
    if (::dladdr1(address, &info, &map, RTLD_DL_LINKMAP) == 0) return nullptr;
    return map;
}

std::vector<LoadedModule> LoadedModules() {
    return WithModules([](const std::vector<LoadedModule>& modules) { return modules; });
}

std::optional<LoadedModule> FindModule(void* handle) {
    return WithModules([handle](const std::vector<LoadedModule>& modules) -> std::optional<LoadedModule> {
        for (const LoadedModule& m : modules)
            if (m.handle == handle) return m;
        return std::nullopt;
    });
}

void* ProgramModule() {
    return WithModules([](const std::vector<LoadedModule>& modules) -> void* {
        return modules.empty() ? nullptr : modules.front().handle;
    });
}

std::filesystem::path ModuleFile(const LoadedModule& module) {
    std::error_code ec;
    std::filesystem::path file =
        module.isProgram ? std::filesystem::read_symlink("/proc/self/exe", ec) : std::filesystem::path(module.loadName);
    std::filesystem::path real = std::filesystem::weakly_canonical(std::filesystem::absolute(file, ec), ec);
    return ec ? file : real;
}

}  // namespace plat
