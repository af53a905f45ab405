// Internal: the windows this process has published, with their class names,
// parents and which of them is active (window_active.cpp).
#pragma once

#include <string>

#include "win/types.h"

namespace plat::window {

void RegisterWindow(HWND window, const std::string& className);
void ForgetWindow(HWND window);

}  // namespace plat::window
