// Shared set-up of the panel's widget tests: the one Qt application of the
// test program, waiting on the event loop, and a root with the program's
// folder (rc.ini) and a driver library behind DLLPATH.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "forms_test_app.h"
#include "panel_test_setup.h"
#include "temp_root.h"
#include "win/registry.h"
#include "win/root.h"

namespace paneltest {

using formstest::App;
using formstest::RunUntil;

inline std::string FakeDriver(const std::string& flavour) {
    return (mfptest::BinDir() / ("libvelto_fake_driver_" + flavour + ".so")).string();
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
