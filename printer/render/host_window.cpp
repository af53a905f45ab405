#include "page_geometry.h"
#include "win/window.h"

namespace render {

// The class name of the active window (read into 50 characters) names the
// host; when it names none of them, the active window's parent's does. No
// class name for the active window gives 0.
int HostFlagsOfActiveWindow() {
    HWND active = GetActiveWindow();
    char name[50] = {};
    if (active == nullptr || GetClassNameA(active, name, sizeof name) == 0) return 0;
    if (const int flags = HostFlagsOfClass(name); flags != 0) return flags;
    HWND parent = GetParent(active);
    char parentName[50] = {};
    if (parent == nullptr || GetClassNameA(parent, parentName, sizeof parentName) == 0) return 0;
    return HostFlagsOfClass(parentName);
}

}  // namespace render
