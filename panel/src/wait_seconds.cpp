#include "wait_seconds.h"

namespace velto {

void WaitShowingSeconds(DWORD milliseconds, const WaitHooks& hooks) {
    const DWORD start = hooks.tickCount();
    DWORD shown = 0;
    bool anyShown = false;
    for (;;) {
        const DWORD elapsed = hooks.tickCount() - start;  // unsigned: right across a wrap
        const DWORD seconds = elapsed / 1000;
        if (!anyShown || seconds > shown) {
            shown = seconds;
            anyShown = true;
            hooks.showSeconds(seconds);
        }
        if (elapsed > milliseconds) return;
        // Until the next whole second, or just past the end of the wait.
        const DWORD nextSecond = (seconds + 1) * 1000;
        const DWORD end = milliseconds + 1;
        const DWORD until = nextSecond < end ? nextSecond : end;
        hooks.sleep(until - elapsed);
    }
}

}  // namespace velto
