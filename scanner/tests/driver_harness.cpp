/*
 * Sets up both ends of a driver test: a simulated device started in the current root, and the
 * driver DLL with its exports bound to function pointers. Tests act through the pointers and then
 * check the device's log, which Entries() filters by kind and CommandBlocks() reduces to raw
 * bytes. Setup problems are reported as test failures, not exceptions, so the objects exist even
 * then.
 */
#include "driver_harness.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "rt552c/bind_export.h"
#include "win/root.h"

namespace rt552ctest {

mfpsim::Options ScannerOnlyOptions(std::vector<int> usbscan) {
    mfpsim::Options options;
    options.usbscan = std::move(usbscan);
    options.hid.clear();
    options.usbprint.clear();
    options.lpt.clear();
    options.controlSocket = false;
    return options;
}

SimulatedDevice::SimulatedDevice(mfpsim::Options options)
    : device_(std::make_unique<mfpsim::Device>(std::move(options))) {
    std::string error;
    EXPECT_TRUE(device_->Start(plat::Root(), &error)) << error;
}

std::vector<mfpsim::LogEntry> SimulatedDevice::Entries(mfpsim::LogKind kind) const {
    std::vector<mfpsim::LogEntry> found;
    for (mfpsim::LogEntry& entry : device_->Log())
        if (entry.kind == kind) found.push_back(std::move(entry));
    return found;
}

std::vector<Bytes> SimulatedDevice::CommandBlocks() const {
    std::vector<Bytes> blocks;
    for (const mfpsim::LogEntry& entry : Entries(mfpsim::LogKind::Command)) blocks.push_back(entry.data);
    return blocks;
}

namespace {

template <class Fn>
void Bind(HMODULE module, Fn& fn, const char* name) {
    // A missing export fails the test but leaves fn null, and the remaining exports are still
    // bound.
    fn = rt552c::BindExport<Fn>(module, name);
    EXPECT_NE(fn, nullptr) << name;
}

}  // namespace

Driver::Driver() : module_(LoadLibraryA("RT552C.DLL")) {
    if (!module_) {
        ADD_FAILURE() << "RT552C.DLL did not load";
        return;
    }
    Bind(module_, InitializeDriver, "InitializeDriver");
    Bind(module_, TerminateDriver, "TerminateDriver");
    Bind(module_, InitializeScanner, "InitializeScanner");
    Bind(module_, GetScannerAbility, "GetScannerAbility");
    Bind(module_, GetScannerAbilityEx, "GetScannerAbilityEx");
    Bind(module_, GetScannerStatus, "GetScannerStatus");
    Bind(module_, GetScannerStatusEx, "GetScannerStatusEx");
    Bind(module_, LampOn, "LampOn");
    Bind(module_, StartScan, "StartScan");
    Bind(module_, StopScan, "StopScan");
    Bind(module_, ReadScan, "ReadScan");
    Bind(module_, TuneScanLength, "TuneScanLength");
}

Driver::~Driver() {
    if (!module_) return;
    // Must run before FreeLibrary(), which makes the pointer invalid. It is null when the export
    // was not found.
    if (TerminateDriver) TerminateDriver();
    FreeLibrary(module_);
}

int Driver::Status() {
    BYTE a = 0xEE, b = 0xEE, c = 0xEE, code = 0;
    EXPECT_EQ(GetScannerStatus(&a, &b, &c, &code), 1);
    return code;
}

DWORD Driver::StatusEx() {
    BYTE a = 0xEE, b = 0xEE, c = 0xEE;
    DWORD code = 0;
    EXPECT_EQ(GetScannerStatusEx(&a, &b, &c, &code), 1);
    return code;
}

std::string Hex(const Bytes& bytes) {
    std::string text;
    // Two digits, a space and the NUL. The bytes 0x28, 0x00 give "28 00 ", and the last space is
    // dropped below; pop_back() on an empty string would be undefined.
    char pair[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(pair, sizeof(pair), "%02X ", b);
        text += pair;
    }
    if (!text.empty()) text.pop_back();
    return text;
}

}  // namespace rt552ctest
