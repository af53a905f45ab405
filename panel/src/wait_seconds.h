// The warm-up wait: shows the elapsed whole seconds in the progress window
// while waiting. It sleeps between seconds instead of spinning; what the
// sleep lets run (painting, but no input, so ESC is not seen during the
// wait) is the caller's hook.
#pragma once

#include <functional>

#include "win/types.h"

namespace velto {

struct WaitHooks {
    std::function<DWORD()> tickCount;                // milliseconds, may wrap
    std::function<void(DWORD milliseconds)> sleep;   // waits about that long
    std::function<void(DWORD seconds)> showSeconds;  // writes StatusText and repaints
};

// Returns once more than `milliseconds` have passed. Shows 0 at the start
// and each whole second as it is reached, the last one too.
void WaitShowingSeconds(DWORD milliseconds, const WaitHooks& hooks);

}  // namespace velto
