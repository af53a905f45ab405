// The colour library's two conversion entries, looked up in the library the
// panel loads from its program folder. Either may be missing; colour pages
// are then delivered unconverted.
#pragma once

#include "win/module.h"
#include "win/types.h"

namespace velto {

// pixels: the pixels of one full block; bits: 8.
using IccInitialFunction = BOOL(WINAPI*)(DWORD pixels, DWORD bits);
// Converts `pixels` RGB pixels from `source` into `target` (the same buffer).
using IccConvertFunction = BOOL(WINAPI*)(BYTE* source, BYTE* target, DWORD pixels);

struct IccFunctions {
    IccInitialFunction IccInitial = nullptr;
    IccConvertFunction IccConvert = nullptr;
};

// The entries of a loaded colour library; both null for a null module.
IccFunctions BindIccFunctions(HMODULE module);

}  // namespace velto
