// Resources compiled into a module: strings, bitmaps and dialog templates by
// numeric id. A module that carries resources exports one function,
// PlatformModuleResources, that answers its table; the lookups (LoadStringW,
// the bitmap and template lookups of the form layer) ask the module for it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::res {

struct StringEntry {
    UINT id;
    const char16_t* text;
};

// A bitmap is painted by code into 0xAARRGGBB pixels, row by row, top first.
struct BitmapEntry {
    UINT id;
    int width;
    int height;
    void (*paint)(std::uint32_t* pixels, int width, int height);
};

enum class ControlKind : int {
    Group,        // group box
    Static,       // static text
    Radio,        // radio button; radios of one `group` number are exclusive
    Check,        // check box
    Button,       // push button
    OwnerDraw,    // owner-drawn button: shows what the dialog's code draws into it
    Edit,         // single-line edit
    UpDown,       // up-down control; its buddy is the control `buddy`
    DropList,     // drop-down list combo box
    DropDown,     // editable drop-down combo box
    SortedList,   // list box, items kept sorted
    HScroll,      // horizontal scroll bar
};

// Static text style: "&" is shown as it is instead of marking an access key.
#define SS_NOPREFIX 0x00000080u

struct ControlTemplate {
    int id;
    ControlKind kind;
    const char16_t* text;  // may be null
    short x, y, cx, cy;    // dialog units
    int group = 0;         // radio group
    int buddy = 0;         // up-down: the edit it steps
    DWORD style = 0;       // SS_NOPREFIX
};

struct DialogTemplate {
    UINT id;
    const char16_t* caption;
    const char16_t* face;  // font face
    int points;
    short cx, cy;  // dialog units
    const ControlTemplate* controls;
    std::size_t count;
};

struct ResourceTable {
    const StringEntry* strings;
    std::size_t stringCount;
    const BitmapEntry* bitmaps;
    std::size_t bitmapCount;
    const DialogTemplate* dialogs;
    std::size_t dialogCount;
};

using ResourceTableFunction = const ResourceTable* (*)();

// The table of a loaded module, or null when it carries none.
const ResourceTable* ResourcesOf(HMODULE module);
const StringEntry* FindString(HMODULE module, UINT id);
const BitmapEntry* FindBitmap(HMODULE module, UINT id);
const DialogTemplate* FindDialog(HMODULE module, UINT id);

}  // namespace plat::res

// The export a module with resources defines.
#define PLATFORM_MODULE_RESOURCES(table)                                                          \
    extern "C" __attribute__((visibility("default"))) const ::plat::res::ResourceTable*         \
    PlatformModuleResources() {                                                                   \
        return &(table);                                                                          \
    }

#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<std::uintptr_t>(p) >> 16) == 0)

extern "C" {
// Copies string `id` of the module (at most capacity - 1 units, terminated)
// and answers its length; 0 when the module has no such string.
int WINAPI LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int capacity);
}

PLAT_API_END
