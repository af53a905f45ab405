// Shared set-up of the panel's widget tests: the one Qt application of the
// test program, waiting on the event loop, and a root with the program's
// folder (rc.ini) and a driver library behind DLLPATH.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <filesystem>
#include <functional>
#include <string>

#include "forms/application.h"
#include "temp_root.h"
#include "win/registry.h"
#include "win/root.h"

namespace paneltest {

inline plat::forms::Application& App() {
    static int argc = 1;
    static char name[] = "panel_test";
    static char* argv[] = {name, nullptr};
    static auto* app = new plat::forms::Application(argc, argv);  // lives until the process ends
    return *app;
}

// Runs the event loop until done() holds or timeoutMs pass; done()'s last value.
inline bool RunUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

inline std::string FakeDriver(const std::string& flavour) {
    return (mfptest::BinDir() / ("libvelto_fake_driver_" + flavour + ".so")).string();
}

inline void SetDriverPath(const std::string& path) {
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Mirebank\\TWAIN", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                    nullptr);
    RegSetValueExA(key, "DLLPATH", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>(path.size() + 1));
    RegCloseKey(key);
}

// TerminateDriver calls of the stand-in libraries in this root.
inline long Terminated() { return plat::RootSettingInt("fakedriver.terminated", 0); }

// The program's folder c:\velto in the root, with the built rc.ini unless told not to.
inline void MakeProgramFolder(const mfptest::TempRoot& root, bool withRcIni = true) {
    std::filesystem::create_directories(root.c() / "velto");
    if (withRcIni)
        std::filesystem::copy_file(mfptest::BinDir() / "rc.ini", root.c() / "velto" / "rc.ini",
                                   std::filesystem::copy_options::overwrite_existing);
}

inline constexpr const char* kProgramPath = "c:\\velto\\VELTO";

}  // namespace paneltest
