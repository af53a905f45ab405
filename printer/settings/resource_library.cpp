/*
 * Loads the companion string library by its full path and hands out its strings through an export
 * looked up on each request. A failed load leaves a null module, for which String gives an empty
 * buffer and 0, so callers can fall back to their own text.
 */
#include "resource_library.h"

#include <string>

#include "settings_record.h"
#include "win/module.h"
#include "win/paths.h"

namespace render {

namespace {

// A resource library answers its string table through this export.
using StringFn = int(WINAPI*)(UINT id, WCHAR* buffer, int capacity);
constexpr char kStringExport[] = "LoadResourceString";

}  // namespace

HMODULE LoadResourceLibrary() {
    char system[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryA(system, MAX_PATH);
    // A result of MAX_PATH or more is the size needed, not a length written, so there is no path
    // to build on.
    if (n == 0 || n >= MAX_PATH) return nullptr;
    const std::string path = std::string(system) + "\\spool\\drivers\\w32x86\\3\\" + "DV47K2RC.DLL";
    return LoadLibraryA(path.c_str());
}

ResourceLibrary::ResourceLibrary() : module_(LoadResourceLibrary()) {}

ResourceLibrary::~ResourceLibrary() {
    if (module_ != nullptr) FreeLibrary(module_);
}

int ResourceLibrary::String(UINT id, WCHAR* buffer, int capacity) const {
    if (buffer == nullptr || capacity <= 0) return 0;
    buffer[0] = 0;
    if (module_ == nullptr) return 0;
    auto fn = reinterpret_cast<StringFn>(GetProcAddress(module_, kStringExport));
    if (fn == nullptr) return 0;
    const int n = fn(id, buffer, capacity);
    buffer[capacity - 1] = 0;
    return n > 0 ? n : 0;
}

}  // namespace render
