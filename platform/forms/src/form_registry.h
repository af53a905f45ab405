// Internal: the forms of this process by their window handle.
#pragma once

#include "forms/form.h"

namespace plat::forms {

// The live form of this process with that handle, or null. UI thread only:
// the form may be destroyed on it at any later point.
Form* FormOfHandle(HWND window);

}  // namespace plat::forms
