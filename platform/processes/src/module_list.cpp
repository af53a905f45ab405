#include "module_list.h"

#include <dlfcn.h>
#include <link.h>

#include <cstddef>
#include <mutex>
#include <system_error>

namespace plat {

namespace {

// The loader's counts of the objects it loaded and unloaded so far.
struct LoaderCounts {
    unsigned long long adds = 0;
    unsigned long long subs = 0;
    bool operator==(const LoaderCounts&) const = default;
};

LoaderCounts CountsOf(const dl_phdr_info* info, size_t size) {
    if (size < offsetof(dl_phdr_info, dlpi_subs) + sizeof info->dlpi_subs) return {};
    return {info->dlpi_adds, info->dlpi_subs};
}

// Calls visit(handle, name, isProgram) for each object the loader lists, the
// program first, until visit returns true. The name is the loader's own text,
// valid only during the call. The link maps are looked up through
// _dl_find_object, which takes no lock and scans no symbol table, so it may
// run inside the iteration (dladdr may not: it takes the loader's lock, and
// it searches the whole symbol table of the object for the nearest symbol,
// which with the large libraries here made every GetProcAddress slow).
template <typename Visit>
void VisitModules(Visit&& visit, LoaderCounts* counts = nullptr) {
    struct State {
        Visit* visit;
        LoaderCounts* counts;
        bool first = true;
    } state{&visit, counts};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t size, void* out) -> int {
            auto* s = static_cast<State*>(out);
            const bool isProgram = s->first;  // the loader lists the program first
            s->first = false;
            // Read in the same pass (under the loader's lock), so that they
            // count exactly the objects this pass lists.
            if (isProgram && s->counts != nullptr) *s->counts = CountsOf(info, size);
            const char* name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            // Entries without a path (the kernel's vDSO) are no files.
            if (!isProgram && std::string_view(name).find('/') == std::string_view::npos) return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                if (info->dlpi_phdr[i].p_type != PT_LOAD) continue;
                void* handle =
                    ModuleOfAddress(reinterpret_cast<const void*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr));
                if (handle == nullptr) return 0;
                return (*s->visit)(handle, name, isProgram) ? 1 : 0;
            }
            return 0;
        },
        &state);
}

}  // namespace

void* ModuleOfAddress(const void* address) {
    dl_find_object found{};
    if (::_dl_find_object(const_cast<void*>(address), &found) == 0 && found.dlfo_link_map != nullptr)
        return found.dlfo_link_map;
    return nullptr;
}

namespace {

LoaderCounts CurrentCounts() {
    LoaderCounts counts;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t size, void* out) -> int {
            *static_cast<LoaderCounts*>(out) = CountsOf(info, size);
            return 1;  // the first entry carries the counts
        },
        &counts);
    return counts;
}

// The modules as listed when the loader's counts were last seen. Every load
// and every unload (through the platform or behind its back) changes the
// counts, so while they are the same the listing is the loader's list now;
// a module closed and another opened at its place count as two changes.
// Without it each GetProcAddress and module lookup visited every loaded
// object, a few dozen here, to find one.
class Listing {
public:
    template <typename Use>
    auto With(Use&& use) {
        std::lock_guard lock(mutex_);
        const LoaderCounts now = CurrentCounts();
        if (!valid_ || now != counts_ || now == LoaderCounts{}) {
            modules_.clear();
            VisitModules(
                [&](void* handle, const char* name, bool isProgram) {
                    modules_.push_back({handle, isProgram ? std::string() : std::string(name), isProgram});
                    return false;
                },
                &counts_);
            valid_ = true;
        }
        return use(static_cast<const std::vector<LoadedModule>&>(modules_));
    }

private:
    std::mutex mutex_;
    bool valid_ = false;
    LoaderCounts counts_;
    std::vector<LoadedModule> modules_;
};

Listing& TheListing() {
    static Listing* listing = new Listing;  // used by exit-time unload work too
    return *listing;
}

}  // namespace

std::vector<LoadedModule> LoadedModules() {
    return TheListing().With([](const std::vector<LoadedModule>& modules) { return modules; });
}

std::optional<LoadedModule> FindModule(void* handle) {
    return TheListing().With([&](const std::vector<LoadedModule>& modules) -> std::optional<LoadedModule> {
        for (const LoadedModule& module : modules)
            if (module.handle == handle) return module;
        return std::nullopt;
    });
}

void* ProgramModule() {
    return TheListing().With([](const std::vector<LoadedModule>& modules) -> void* {
        return !modules.empty() && modules.front().isProgram ? modules.front().handle : nullptr;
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
