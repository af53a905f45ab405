// Internal: the modules (program and libraries) loaded in this process.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace plat {

struct LoadedModule {
    void* handle = nullptr;  // the dynamic loader's handle (its link map)
    std::string loadName;    // the name it was loaded by; empty for the program
    bool isProgram = false;
};

// The program first, then every library, as the loader lists them now.
std::vector<LoadedModule> LoadedModules();
std::optional<LoadedModule> FindModule(void* handle);
// The module whose image holds the address, or null.
void* ModuleOfAddress(const void* address);
void* ProgramModule();
// The real location of a module's file (symbolic links resolved).
std::filesystem::path ModuleFile(const LoadedModule& module);

}  // namespace plat
