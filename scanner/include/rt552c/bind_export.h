// Binding an export of a library loaded with LoadLibraryA to a typed
// function pointer: BindExport<decltype(&InitializeDriver)>(module, "InitializeDriver").
#pragma once

#include "win/module.h"

namespace rt552c {

template <class Fn>
Fn BindExport(HMODULE module, const char* name) {
    // Through the generic function type, which every function pointer may
    // be converted to and back.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace rt552c
