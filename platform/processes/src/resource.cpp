// Resources by id: each module answers its compiled-in table through its
// export PlatformModuleResources.
#include "win/resource.h"

#include <algorithm>
#include <string_view>

#include "win/module.h"

namespace plat::res {

// A null module means the program, as in GetProcAddress. A module without the export has no table,
// and the finders below then return null.
const ResourceTable* ResourcesOf(HMODULE module) {
    FARPROC proc = GetProcAddress(module, "PlatformModuleResources");
    if (proc == nullptr) return nullptr;
    return reinterpret_cast<ResourceTableFunction>(proc)();
}

// Goes through the table in order, so the first entry wins if an id occurs twice. The result
// points into the module's own table and must not be used after the module is unloaded.
const StringEntry* FindString(HMODULE module, UINT id) {
    const ResourceTable* table = ResourcesOf(module);
    if (table == nullptr) return nullptr;
    for (size_t i = 0; i < table->stringCount; ++i)
        if (table->strings[i].id == id) return &table->strings[i];
    return nullptr;
}

// Searches like FindString, and null covers both a missing table and an unknown id.
const BitmapEntry* FindBitmap(HMODULE module, UINT id) {
    const ResourceTable* table = ResourcesOf(module);
    if (table == nullptr) return nullptr;
    for (size_t i = 0; i < table->bitmapCount; ++i)
        if (table->bitmaps[i].id == id) return &table->bitmaps[i];
    return nullptr;
}

// The template also stays the module's; the caller does not free it.
const DialogTemplate* FindDialog(HMODULE module, UINT id) {
    const ResourceTable* table = ResourcesOf(module);
    if (table == nullptr) return nullptr;
    for (size_t i = 0; i < table->dialogCount; ++i)
        if (table->dialogs[i].id == id) return &table->dialogs[i];
    return nullptr;
}

}  // namespace plat::res

extern "C" int WINAPI LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int capacity) {
    if (buffer == nullptr || capacity <= 0) return 0;
    // Set before the lookup, so the caller gets an empty string when nothing is found.
    buffer[0] = 0;
    const plat::res::StringEntry* entry = plat::res::FindString(module, id);
    if (entry == nullptr || entry->text == nullptr) return 0;
    std::u16string_view text(entry->text);
    // One place is kept for the zero: with a capacity of 5, "Cancel" is cut to "Canc" and 4 is
    // returned.
    const size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
    text.copy(buffer, n);
    // `copy` writes no terminator of its own.
    buffer[n] = 0;
    return static_cast<int>(n);
}
