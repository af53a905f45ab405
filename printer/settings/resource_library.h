// The companion resource library with the driver's display strings (paper,
// media and tray names, the settings name). It is installed beside the driver
// in the system's printer driver folder.
#pragma once

#include "win/types.h"

namespace render {

// Loads the library from <system directory>\spool\drivers\w32x86\3\DV47K2RC.DLL;
// null when it is not there. The caller frees it.
HMODULE LoadResourceLibrary();

// Owns one load of the library for its lifetime.
class ResourceLibrary {
public:
    ResourceLibrary();
    ~ResourceLibrary();
    ResourceLibrary(const ResourceLibrary&) = delete;
    ResourceLibrary& operator=(const ResourceLibrary&) = delete;

    bool Loaded() const { return module_ != nullptr; }
    // Copies string `id` (at most capacity - 1 units, terminated); its length,
    // 0 when the library or the string is missing.
    int String(UINT id, WCHAR* buffer, int capacity) const;

private:
    HMODULE module_;
};

}  // namespace render
