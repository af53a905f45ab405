// Shared helpers of the rendering library's tests.
#pragma once

#include <filesystem>
#include <string>

#include "temp_root.h"

namespace rendertest {

// Puts the stand-in companion resource library where the driver looks for it.
inline void InstallResourceLibrary(const mfptest::TempRoot& root) {
    const auto folder = root.c() / "windows/system32/spool/drivers/w32x86/3";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(mfptest::BinDir() / "libDV47K2RC.so", folder / "libDV47K2RC.so",
                               std::filesystem::copy_options::overwrite_existing);
}

}  // namespace rendertest
