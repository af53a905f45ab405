// Test harness: the simulated device running in this process in a fresh
// root, and the scanner driver library loaded by name the way the panel
// loads it, with its exports bound.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mfpsim/device.h"
#include "rt552c/exports.h"
#include "temp_root.h"
#include "win/module.h"

namespace rt552ctest {

using Bytes = std::vector<std::uint8_t>;

// The device of the tests: usbscan endpoints only, no control socket.
mfpsim::Options ScannerOnlyOptions(std::vector<int> usbscan = {0});

// A started device; the test fails when it cannot start.
class SimulatedDevice {
public:
    explicit SimulatedDevice(mfpsim::Options options = ScannerOnlyOptions());
    mfpsim::Device& operator*() { return *device_; }
    mfpsim::Device* operator->() { return device_.get(); }

    // The command blocks the device received, in order.
    std::vector<Bytes> CommandBlocks() const;
    // Every entry of one kind.
    std::vector<mfpsim::LogEntry> Entries(mfpsim::LogKind kind) const;

private:
    std::unique_ptr<mfpsim::Device> device_;
};

// The library, loaded with LoadLibraryA("RT552C.DLL"); unloaded (after
// TerminateDriver) when the object goes.
class Driver {
public:
    Driver();
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    bool Loaded() const { return module_ != nullptr; }
    HMODULE Module() const { return module_; }

    // GetScannerStatus's code byte, and GetScannerStatusEx's code.
    int Status();
    DWORD StatusEx();

    decltype(&::InitializeDriver) InitializeDriver = nullptr;
    decltype(&::TerminateDriver) TerminateDriver = nullptr;
    decltype(&::InitializeScanner) InitializeScanner = nullptr;
    decltype(&::GetScannerAbility) GetScannerAbility = nullptr;
    decltype(&::GetScannerAbilityEx) GetScannerAbilityEx = nullptr;
    decltype(&::GetScannerStatus) GetScannerStatus = nullptr;
    decltype(&::GetScannerStatusEx) GetScannerStatusEx = nullptr;
    decltype(&::LampOn) LampOn = nullptr;
    decltype(&::StartScan) StartScan = nullptr;
    decltype(&::StopScan) StopScan = nullptr;
    decltype(&::ReadScan) ReadScan = nullptr;
    decltype(&::TuneScanLength) TuneScanLength = nullptr;

private:
    HMODULE module_ = nullptr;
};

std::string Hex(const Bytes& bytes);

}  // namespace rt552ctest
