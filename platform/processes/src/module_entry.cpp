// The attach/detach entries of libraries, run from their load-time
// constructors and unload-time destructors (PLATFORM_DLL_ENTRY).
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

#include "module_list.h"
#include "win/module.h"

namespace plat {

namespace {

struct AttachFailures {
    std::mutex mutex;
    std::unordered_set<void*> modules;
};

AttachFailures& Failures() {
    static auto* failures = new AttachFailures;  // consulted by detach entries at process end
    return *failures;
}

std::atomic<bool> g_processEnding{false};
std::atomic<int> g_exitHooks{0};

void MarkProcessEnding() { g_processEnding.store(true); }

// Exit handlers run in reverse order of registration, and the loader's own
// handler, which runs the libraries' destructors, is registered when the
// program starts. A handler registered at an attach after that start runs
// before it, so the detach entries see the process ending. Attaches of
// libraries loaded with the program come before the loader's registration;
// registering again at later attaches (a bounded number of times) covers them.
void HookProcessEnd() {
    if (g_exitHooks.fetch_add(1) < 64) std::atexit(MarkProcessEnding);
}

}  // namespace

bool ModuleAttachFailed(void* module) {
    AttachFailures& f = Failures();
    std::lock_guard lock(f.mutex);
    return f.modules.count(module) != 0;
}

namespace detail {

void RunDllAttach(const void* anchor, DllEntryFunction entry) {
    HookProcessEnd();
    void* module = ModuleOfAddress(anchor);
    if (entry(static_cast<HINSTANCE>(module), DLL_PROCESS_ATTACH, nullptr)) return;
    AttachFailures& f = Failures();
    std::lock_guard lock(f.mutex);
    f.modules.insert(module);
}

void RunDllDetach(const void* anchor, DllEntryFunction entry) {
    void* module = ModuleOfAddress(anchor);
    LPVOID ending = g_processEnding.load() ? reinterpret_cast<LPVOID>(std::uintptr_t{1}) : nullptr;
    entry(static_cast<HINSTANCE>(module), DLL_PROCESS_DETACH, ending);
    AttachFailures& f = Failures();
    std::lock_guard lock(f.mutex);
    f.modules.erase(module);  // the address may be reused by the next library
}

}  // namespace detail

}  // namespace plat
