// statmon-standin: stands in for the status monitor program in the language
// monitor's tests. It publishes a window with the status monitor's class and
// title, appends its command line to $PLATFORM_ROOT/standin.log (one line
// "start <pid>", then one line per argument), and ends at WM_LM2SM_CLOSE with
// wParam 102, or after 60 seconds. With the file $PLATFORM_ROOT/standin.deaf
// present (or the argument --deaf) it ignores WM_LM2SM_CLOSE.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include <unistd.h>

#include "status_link.h"
#include "win/root.h"
#include "win/window.h"

int main(int argc, char** argv) {
    const std::filesystem::path root = plat::Root();
    bool deaf = std::filesystem::exists(root / "standin.deaf");
    {
        std::ofstream log(root / "standin.log", std::ios::app);
        log << "start " << ::getpid() << '\n';
        for (int i = 0; i < argc; ++i) {
            log << argv[i] << '\n';
            if (i > 0 && std::string(argv[i]) == "--deaf") deaf = true;
        }
    }
    std::mutex m;
    std::condition_variable cv;
    bool closed = false;
    plat::WindowCallbacks callbacks;
    callbacks.onMessage = [&](UINT message, WPARAM wParam, LPARAM) {
        if (message != statuslink::WM_LM2SM_CLOSE || wParam != statuslink::kFromLanguageMonitor || deaf) return;
        std::lock_guard lock(m);
        closed = true;
        cv.notify_all();
    };
    plat::WindowHost window(statuslink::kWindowClass, statuslink::kWindowTitle, callbacks);
    if (!window.Valid()) return 1;
    std::unique_lock lock(m);
    cv.wait_for(lock, std::chrono::seconds(60), [&] { return closed; });
    return 0;
}
