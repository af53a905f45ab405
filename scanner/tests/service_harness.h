// Test harness of the device service exports: the simulated device, the
// library with the service exports bound, and the exchanges the device saw
// (each command block with the data the host sent in its data phase).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "driver_harness.h"
#include "probe_process.h"
#include "rt552c/service_records.h"
#include "temp_root.h"

namespace rt552ctest {

struct Services {
    explicit Services(HMODULE module);

    decltype(&::ReadLcdInformation) ReadLcdInformation;
    decltype(&::ReadAppList) ReadAppList;
    decltype(&::SendAppList) SendAppList;
    decltype(&::SendApplistAndCheckSum) SendApplistAndCheckSum;
    decltype(&::SendApplistKey) SendApplistKey;
    decltype(&::SetLCD_String) SetLCD_String;
    decltype(&::GetLCD_String) GetLCD_String;
    decltype(&::SetControlPanelParm) SetControlPanelParm;
    decltype(&::GetControlPanelParm) GetControlPanelParm;
    decltype(&::ReadFlashRAMInfo) ReadFlashRAMInfo;
    decltype(&::ReadFlashRAMData) ReadFlashRAMData;
    decltype(&::WriteFlashRAMData) WriteFlashRAMData;
    decltype(&::ReadNVMData) ReadNVMData;
    decltype(&::SendEdgeData) SendEdgeData;
    decltype(&::InitializeNVM) InitializeNVM;
    decltype(&::TestNVM) TestNVM;
    decltype(&::SetMemberOfStructure) SetMemberOfStructure;
    decltype(&::GetColorMatrix) GetColorMatrix;
    decltype(&::SetColorMatrix) SetColorMatrix;
    decltype(&::SendAsicRegister) SendAsicRegister;
    decltype(&::WriteAsicRegister) WriteAsicRegister;
    decltype(&::ReadAsicRegister) ReadAsicRegister;
    decltype(&::LampOn) LampOn;
    decltype(&::LampOff) LampOff;
    decltype(&::FlatbedTransLightSwitch) FlatbedTransLightSwitch;
    decltype(&::DetectOtherAccessories) DetectOtherAccessories;
    decltype(&::GetADFStatus) GetADFStatus;
    decltype(&::SetPowerSaveTime) SetPowerSaveTime;
    decltype(&::DoPaperFeed) DoPaperFeed;
    decltype(&::SendRawDataControl) SendRawDataControl;
    decltype(&::ShadingCalibration) ShadingCalibration;
    decltype(&::GetRawDataInfo) GetRawDataInfo;
    decltype(&::SetConvolution) SetConvolution;
    decltype(&::DetectFirmwareStatus) DetectFirmwareStatus;
    decltype(&::DownLoadFirmware) DownLoadFirmware;
    decltype(&::SaveFirmDebug) SaveFirmDebug;
    decltype(&::CheckPushButton) CheckPushButton;
};

// One command as the device saw it.
struct SeenExchange {
    Bytes block;
    Bytes out;  // data-phase bytes from the host
};
// Every command after the last ClearLog, REQUEST SENSE left out.
std::vector<SeenExchange> Exchanges(SimulatedDevice& device);
// Waits until the device has served every connection opened since the log
// was cleared to its end: what a killed host sent is all handled.
bool DeviceDoneWithKilledHosts(SimulatedDevice& device);
// Hosts killed with SIGKILL at random moments while they run a loop of
// rt552c_probe. Each host is forked from one probe that loaded the library
// and initialised the driver and the scanner once (started at the first
// kill), so a kill costs a fork, not a process start.
class KilledHosts {
public:
    explicit KilledHosts(SimulatedDevice& device) : device_(device) {}
    // Clears the device's log, runs the probe's `loop` in a fresh host, kills
    // the host minMs..maxMs ms after it began the loop (or, given `begun`,
    // after `begun` first held: the device saw the exchange to cut short),
    // and waits until the device has served every connection the host
    // opened. Fails fatally when a step does not go as planned.
    void KillDuring(const std::string& loop, std::mt19937& rng, int minMs, int maxMs,
                    const std::function<bool()>& begun = nullptr);

private:
    SimulatedDevice& device_;
    std::optional<ProbeHost> probe_;
};
// The 10-byte WRITE / READ blocks the library builds.
Bytes WriteBlock(std::uint8_t dataType, std::uint16_t qualifier, std::uint32_t length);
Bytes ReadBlock(std::uint8_t dataType, std::uint8_t qualifier, std::uint32_t length);

// A fresh root and device, the library loaded, driver and scanner
// initialised and the extended abilities read; the log cleared.
class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override;
    // Runs before the scanner is initialised (INQUIRY changes).
    virtual void BeforeInitialize() {}
    // The device state, under its lock.
    void WithState(const std::function<void(mfpsim::DeviceState&)>& fn) { device->WithState(fn); }

    mfptest::TempRoot root;
    SimulatedDevice device;
    Driver driver;
    Services api{driver.Module()};
};

}  // namespace rt552ctest

namespace rt552ctest {
// Sets a text value under HKLM\Software\Mirebank\TWAIN.
void SetTwainText(const char* name, const char* value);

// Files by their Windows names: written whole, read (nothing when the file
// does not open), whether a temporary file of a replacement is left beside
// one, and the names of the Windows and system directories' files.
void PutFile(const std::string& name, const Bytes& data);
std::optional<Bytes> GetFile(const std::string& name);
bool TemporaryLeftBeside(const std::string& name);
std::string SystemFile(const std::string& name);
std::string WindowsFile(const std::string& name);
}  // namespace rt552ctest
