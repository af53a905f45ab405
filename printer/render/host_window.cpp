#include "page_geometry.h"

namespace render {

// The window module of the platform offers no active-window query yet, so
// no host is recognised and the host flags are 0.
int HostFlagsOfActiveWindow() { return 0; }

}  // namespace render
