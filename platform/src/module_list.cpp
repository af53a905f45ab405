#include "module_list.h"

#include <dlfcn.h>
#include <link.h>

#include <system_error>

namespace plat {

namespace {

// Calls visit(handle, name, isProgram) for each object the loader lists, the
// program first, until visit returns true. The name is the loader's own text,
// valid only during the call. The link maps are looked up through
// _dl_find_object, which takes no lock and scans no symbol table, so it may
// run inside the iteration (dladdr may not: it takes the loader's lock, and
// it searches the whole symbol table of the object for the nearest symbol,
// which with the large libraries here made every GetProcAddress slow).
template <typename Visit>
void VisitModules(Visit&& visit) {
    struct State {
        Visit* visit;
        bool first = true;
    } state{&visit};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) -> int {
            auto* s = static_cast<State*>(out);
            const bool isProgram = s->first;  // the loader lists the program first
            s->first = false;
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

std::vector<LoadedModule> LoadedModules() {
    std::vector<LoadedModule> modules;
    VisitModules([&](void* handle, const char* name, bool isProgram) {
        modules.push_back({handle, isProgram ? std::string() : std::string(name), isProgram});
        return false;
    });
    return modules;
}

std::optional<LoadedModule> FindModule(void* handle) {
    std::optional<LoadedModule> found;
    VisitModules([&](void* each, const char* name, bool isProgram) {
        if (each != handle) return false;
        found = LoadedModule{each, isProgram ? std::string() : std::string(name), isProgram};
        return true;
    });
    return found;
}

void* ProgramModule() {
    void* program = nullptr;
    VisitModules([&](void* handle, const char*, bool) {
        program = handle;
        return true;
    });
    return program;
}

std::filesystem::path ModuleFile(const LoadedModule& module) {
    std::error_code ec;
    std::filesystem::path file =
        module.isProgram ? std::filesystem::read_symlink("/proc/self/exe", ec) : std::filesystem::path(module.loadName);
    std::filesystem::path real = std::filesystem::weakly_canonical(std::filesystem::absolute(file, ec), ec);
    return ec ? file : real;
}

}  // namespace plat
