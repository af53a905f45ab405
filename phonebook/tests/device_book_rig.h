// The phone book's transfers against the simulated device: a fresh root
// with a small character map, the device, and the scanner driver library
// bound as the panel binds it, with the flash calls the transfers make.
#pragma once

#include <filesystem>
#include <fstream>

#include "binding_flash.h"
#include "driver_harness.h"
#include "quiet_binding_view.h"
#include "temp_root.h"
#include "win/root.h"

namespace phonebooktest {

struct DeviceBookRig {
    // A transport time-out, when given, is the root's device.timeout_ms.
    explicit DeviceBookRig(const char* timeoutMs = nullptr)
        : rootReady(PrepareRoot(root, timeoutMs)), driverLoaded(LoadDriver(binding)) {}

    // Both must hold before the rig is used.
    bool Ready() const { return rootReady && driverLoaded; }

    mfptest::TempRoot root;
    const bool rootReady;
    rt552ctest::SimulatedDevice device;
    paneltest::QuietBindingView bindingView;
    velto::ScannerBinding binding{bindingView};
    const bool driverLoaded;
    phonebook::BindingFlash flash{binding};
    const phonebook::CharMap map{"c:\\table.ini"};

private:
    static bool PrepareRoot(const mfptest::TempRoot& root, const char* timeoutMs) {
        std::filesystem::create_directories(root.c());
        std::ofstream((root.c() / "table.ini").string())
            << "[Table]\n41=A\n42=B\n31=1\n32=2\n0041=65\n0042=66\n0031=49\n0032=50\n";
        return !timeoutMs || plat::SetRootSetting("device.timeout_ms", timeoutMs);
    }
    static bool LoadDriver(velto::ScannerBinding& binding) {
        if (binding.LoadScannerDriver((mfptest::BinDir() / "libRT552C.so").string()) != 1) return false;
        binding.ScannerConnected = 1;
        return true;
    }
};

}  // namespace phonebooktest
