#include "module_list.h"

#include <dlfcn.h>
#include <link.h>

#include <system_error>

namespace plat {

namespace {

struct Probe {
    const void* address;
    std::string name;
};

int CollectProbe(dl_phdr_info* info, size_t, void* out) {
    auto* probes = static_cast<std::vector<Probe>*>(out);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type != PT_LOAD) continue;
        probes->push_back({reinterpret_cast<const void*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr),
                           info->dlpi_name != nullptr ? info->dlpi_name : ""});
        break;
    }
    return 0;
}

}  // namespace

void* ModuleOfAddress(const void* address) {
    Dl_info info{};
    void* map = nullptr;
    if (::dladdr1(address, &info, &map, RTLD_DL_LINKMAP) == 0) return nullptr;
    return map;
}

std::vector<LoadedModule> LoadedModules() {
    // Collect first and ask for the link maps afterwards: dladdr must not run
    // inside the iteration, which holds a loader lock of its own.
    std::vector<Probe> probes;
    ::dl_iterate_phdr(CollectProbe, &probes);
    std::vector<LoadedModule> modules;
    for (size_t i = 0; i < probes.size(); ++i) {
        bool isProgram = i == 0;  // the loader lists the program first
        // Entries without a path (the kernel's vDSO) are no files.
        if (!isProgram && probes[i].name.find('/') == std::string::npos) continue;
        if (void* handle = ModuleOfAddress(probes[i].address))
            modules.push_back({handle, isProgram ? std::string() : probes[i].name, isProgram});
    }
    return modules;
}

std::optional<LoadedModule> FindModule(void* handle) {
    for (LoadedModule& m : LoadedModules())
        if (m.handle == handle) return m;
    return std::nullopt;
}

void* ProgramModule() {
    auto modules = LoadedModules();
    return modules.empty() ? nullptr : modules.front().handle;
}

std::filesystem::path ModuleFile(const LoadedModule& module) {
    std::error_code ec;
    std::filesystem::path file =
        module.isProgram ? std::filesystem::read_symlink("/proc/self/exe", ec) : std::filesystem::path(module.loadName);
    std::filesystem::path real = std::filesystem::weakly_canonical(std::filesystem::absolute(file, ec), ec);
    return ec ? file : real;
}

}  // namespace plat
