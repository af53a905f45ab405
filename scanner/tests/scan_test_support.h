// Scanning through the library in tests: the scan exports bound, a ready
// lamp, scan requests built from a few fields, whole pages read, and the
// pixels the simulated device's test image gives at any resolution.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver_harness.h"
#include "rt552c/scan_parameter.h"
#include "scan_engine.h"

namespace rt552ctest {

struct ScanExports {
    explicit ScanExports(HMODULE module);
    decltype(&::SetScanParameter) SetScanParameter = nullptr;
    decltype(&::SetGammaTable) SetGammaTable = nullptr;
    decltype(&::SetGamma16BitTable) SetGamma16BitTable = nullptr;
    decltype(&::GetLightStatus) GetLightStatus = nullptr;
    decltype(&::DoCancel) DoCancel = nullptr;
    decltype(&::DoCalibration) DoCalibration = nullptr;
    decltype(&::GetBackgroundRaster) GetBackgroundRaster = nullptr;
    decltype(&::GetScannerAbilityEx) GetScannerAbilityEx = nullptr;
};

// A request: window at (left, top) in 1/300 inch, pixels x lines at dpi.
// Injects a fault given in the text form of "mfpsim ctl inject".
void Inject(SimulatedDevice& device, const char* fault);
// The command blocks with one of the scan opcodes (RESERVE, SCAN, image
// READ, RELEASE) in order, as hex.
std::vector<std::string> ScanCommands(SimulatedDevice& device);

SCAN_PARAMETER Request(BYTE imageType, BYTE source, WORD dpi, WORD pixels, WORD lines, WORD left = 0, WORD top = 0);

// The device with its lamp on and ready, and sheets in the feeder.
void LampReady(SimulatedDevice& device);
void LoadSheets(SimulatedDevice& device, std::uint32_t sheets);
mfpsim::scanner::ScanEngine Engine(SimulatedDevice& device);

// The library loaded, the driver and scanner initialised and the abilities
// read, as the panel does before scanning.
struct ScanSession {
    explicit ScanSession(SimulatedDevice& device);
    SimulatedDevice& device;
    Driver driver;
    ScanExports x{driver.Module()};
};

// StartScan, ReadScan of the given lines (in calls of chunkLines), StopScan;
// returns the bytes delivered. ok reports each call's result.
struct PageResult {
    bool started = false;
    bool read = false;
    bool stopped = false;
    std::vector<std::uint8_t> data;
};
PageResult ScanPage(ScanSession& s, DWORD lineBytes, DWORD lines, DWORD chunkLines = 64);

// The caller's line size for a request.
DWORD LineBytes(const SCAN_PARAMETER& p);

// The test image at the requested resolution: the level of sample `sample`
// (0..2 for colour) of pixel i of line j. Grey for image types 0-2.
// side 1 is the back of a sheet.
std::uint8_t Expected(const SCAN_PARAMETER& p, DWORD i, DWORD j, DWORD sample = 0, int side = 0, DWORD sheet = 0);
// Whether the pixel lies at least `margin` (1/1200 inch) from every band
// edge that its level depends on, so that scaling cannot change it.
bool Interior(const SCAN_PARAMETER& p, DWORD i, DWORD j, DWORD sample, DWORD margin);

}  // namespace rt552ctest
