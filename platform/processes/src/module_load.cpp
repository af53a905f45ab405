// LoadLibraryA, FreeLibrary, GetProcAddress and GetModuleHandleA.
#include <dlfcn.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <system_error>

#include "module_search.h"
#include "module_list.h"
#include "files/path_resolve.h"
#include "win/codepage.h"
#include "win/error.h"
#include "win/module.h"

namespace {

namespace fs = std::filesystem;

// The length test comes first because `text.size() - suffix.size()` would wrap round for a text
// shorter than the suffix.
bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && plat::EqualNoCaseUtf8(text.substr(text.size() - suffix.size()), suffix);
}

// "RT552C.DLL" and "RT552C" stand for "libRT552C.so"; a ".so" name stays.
std::string LinuxLibraryName(std::string_view file) {
    if (EndsWithNoCase(file, ".so")) return std::string(file);
    // Only a final ".dll" or a final dot is cut, so "a.b" gives "liba.b.so" and "name." gives
    // "libname.so".
    if (EndsWithNoCase(file, ".dll")) file.remove_suffix(4);
    else if (file.ends_with('.')) file.remove_suffix(1);  // "name." means: no extension
    return "lib" + std::string(file) + ".so";
}

struct WindowsName {
    std::string folder;  // UTF-8, with its final separator; empty for a bare name
    std::string file;    // UTF-8
};

// Both separators count, and the last one ends the folder: "C:\LIB\A.DLL" gives "C:\LIB\" and
// "A.DLL". The folder keeps its separator so that a file name can be appended to it directly.
WindowsName SplitName(LPCSTR name) {
    std::string utf8 = plat::AnsiToUtf8(name);
    size_t sep = utf8.find_last_of("\\/");
    if (sep == std::string::npos) return {{}, utf8};
    return {utf8.substr(0, sep + 1), utf8.substr(sep + 1)};
}

// A Linux path, a name with a folder and a bare name are looked up in three different ways. A name
// with a folder is looked for there alone, with no fallback to loaded modules or to the standard
// folders.
std::optional<fs::path> FindLibrary(LPCSTR name) {
    std::error_code ec;
    if (name[0] == '/') {  // a Linux path, taken as it is
        if (fs::is_regular_file(name, ec)) return fs::path(name);
        return std::nullopt;
    }
    WindowsName parts = SplitName(name);
    std::string linuxName = LinuxLibraryName(parts.file);
    if (!parts.folder.empty()) {
        auto folder = plat::ResolveWindowsPathUtf8(parts.folder);
        return folder ? plat::FindInFolder(*folder, linuxName) : std::nullopt;
    }
    // As Windows: a library of that name already loaded is the one.
    for (const plat::LoadedModule& m : plat::LoadedModules()) {
        // Returning the path it was loaded by makes dlopen hand back the loaded library with one
        // more reference, even if a search folder holds another file of that name.
        if (!m.isProgram && plat::EqualNoCaseUtf8(fs::path(m.loadName).filename().string(), linuxName))
            return fs::path(m.loadName);
    }
    for (const fs::path& folder : plat::StandardSearchFolders()) {
        if (auto found = plat::FindInFolder(folder, linuxName)) return found;
    }
    return std::nullopt;
}

// A file that cannot be opened or is shorter than four bytes gives a count below 4, and so false.
bool IsElfFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    return in.gcount() == 4 && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

// The Windows error for a failed dlopen of an existing file.
DWORD LoadError(const fs::path& file, const char* message) {
    if (!IsElfFile(file)) return ERROR_BAD_EXE_FORMAT;
    std::string_view text = message != nullptr ? message : "";
    // The file itself was just opened and read, so this message is about a library that it needs.
    if (text.find("cannot open shared object file") != std::string_view::npos) return ERROR_MOD_NOT_FOUND;
    if (text.find("undefined symbol") != std::string_view::npos) return ERROR_PROC_NOT_FOUND;
    return ERROR_BAD_EXE_FORMAT;
}

// The handle is only compared with the listed ones, not dereferenced, so callers can test a stale
// or foreign value here before they pass it to the loader.
bool IsLoaded(void* handle) { return handle != nullptr && plat::FindModule(handle).has_value(); }

}  // namespace

extern "C" {

HMODULE WINAPI LoadLibraryA(LPCSTR name) {
    if (name == nullptr || name[0] == '\0') {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    auto file = FindLibrary(name);
    if (!file) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // RTLD_NOW makes an undefined symbol fail here, where LoadError can report it, instead of at
    // the first call. RTLD_LOCAL keeps the library's symbols from serving libraries loaded later.
    void* handle = ::dlopen(file->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        SetLastError(LoadError(*file, ::dlerror()));
        return nullptr;
    }
    if (plat::ModuleAttachFailed(handle)) {
        ::dlclose(handle);  // runs the detach entry when this was the last reference
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
    }
    return static_cast<HMODULE>(handle);
}

// Gives back one reference taken by LoadLibraryA; the library stays loaded while others remain. A
// null module fails the first test, as it does not stand for the program here.
BOOL WINAPI FreeLibrary(HMODULE module) {
    if (!IsLoaded(module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (module == plat::ProgramModule()) return TRUE;  // the program stays
    if (::dlclose(module) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name) {
    // Null stands for the program. If the program's module is not known either, the handle stays
    // null and IsLoaded refuses it.
    void* handle = module != nullptr ? static_cast<void*>(module) : plat::ProgramModule();
    if (!IsLoaded(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // A name below 0x10000 is an ordinal, which these libraries do not have.
    if (reinterpret_cast<std::uintptr_t>(name) <= 0xFFFF) {
        // A null name ends here too, before dlsym could read it as text.
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    ::dlerror();
    // Asked for "malloc" in a library that merely uses it, dlsym finds the C library's function;
    // its link map differs from `handle`, so the test below turns it down.
    void* symbol = ::dlsym(handle, name);
    // dlsym also searches the libraries the module uses; only its own count.
    if (symbol == nullptr || plat::ModuleOfAddress(symbol) != handle) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

// Finds a module without adding a reference, so the result needs no FreeLibrary. The first match
// in the loader's order wins.
HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
    if (name == nullptr) return static_cast<HMODULE>(plat::ProgramModule());
    WindowsName parts = SplitName(name);
    std::string linuxName = LinuxLibraryName(parts.file);
    std::optional<fs::path> wanted;
    // If the folder cannot be resolved, `wanted` stays empty and no module matches.
    if (!parts.folder.empty()) wanted = plat::ResolveWindowsPathUtf8(parts.folder + linuxName);
    std::string programName = parts.file;
    // The program's file is compared without the extension, so "TOOL.EXE" matches a program file
    // named "tool".
    if (EndsWithNoCase(programName, ".exe")) programName.resize(programName.size() - 4);
    for (const plat::LoadedModule& m : plat::LoadedModules()) {
        fs::path file = plat::ModuleFile(m);
        bool match;
        if (!parts.folder.empty()) {
            std::error_code ec;
            // Compares the files themselves, not their spelling, so a path through a symbolic link
            // matches too. An error counts as no match.
            match = wanted && fs::equivalent(file, *wanted, ec);
        } else if (m.isProgram) {
            match = plat::EqualNoCaseUtf8(file.filename().string(), programName);
        } else {
            // The name used for loading and the real file's name can differ when the first is a
            // symbolic link; either one will do.
            match = plat::EqualNoCaseUtf8(fs::path(m.loadName).filename().string(), linuxName) ||
                    plat::EqualNoCaseUtf8(file.filename().string(), linuxName);
        }
        if (match) return static_cast<HMODULE>(m.handle);
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

BOOL WINAPI DisableThreadLibraryCalls(HMODULE) { return TRUE; }

}
