/*
 * Supports tests of the library's service exports: it binds them, condenses the device log into
 * command and data pairs, builds expected command blocks, and reads or writes the files and
 * registry values involved. KilledHosts covers interrupted work by killing a forked host in the
 * middle of an endless loop and then waiting until the device has closed its connections. Much of
 * this relies on the device log, which is cleared at chosen points so that it holds only the
 * traffic under test.
 */
#include "service_harness.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

#include "rt552c/bind_export.h"

namespace rt552ctest {

// One name serves as the member, as the global declaration that supplies the type, and as the
// export's text, so the three cannot drift apart. A failed lookup is recorded without stopping the
// rest.
#define RT552C_BIND(name)                                                          \
    name = rt552c::BindExport<decltype(&::name)>(module, #name);                  \
    EXPECT_NE(name, nullptr) << #name

Services::Services(HMODULE module) {
    RT552C_BIND(ReadLcdInformation);
    RT552C_BIND(ReadAppList);
    RT552C_BIND(SendAppList);
    RT552C_BIND(SendApplistAndCheckSum);
    RT552C_BIND(SendApplistKey);
    RT552C_BIND(SetLCD_String);
    RT552C_BIND(GetLCD_String);
    RT552C_BIND(SetControlPanelParm);
    RT552C_BIND(GetControlPanelParm);
    RT552C_BIND(ReadFlashRAMInfo);
    RT552C_BIND(ReadFlashRAMData);
    RT552C_BIND(WriteFlashRAMData);
    RT552C_BIND(ReadNVMData);
    RT552C_BIND(SendEdgeData);
    RT552C_BIND(InitializeNVM);
    RT552C_BIND(TestNVM);
    RT552C_BIND(SetMemberOfStructure);
    RT552C_BIND(GetColorMatrix);
    RT552C_BIND(SetColorMatrix);
    RT552C_BIND(SendAsicRegister);
    RT552C_BIND(WriteAsicRegister);
    RT552C_BIND(ReadAsicRegister);
    RT552C_BIND(LampOn);
    RT552C_BIND(LampOff);
    RT552C_BIND(FlatbedTransLightSwitch);
    RT552C_BIND(DetectOtherAccessories);
    RT552C_BIND(GetADFStatus);
    RT552C_BIND(SetPowerSaveTime);
    RT552C_BIND(DoPaperFeed);
    RT552C_BIND(SendRawDataControl);
    RT552C_BIND(ShadingCalibration);
    RT552C_BIND(GetRawDataInfo);
    RT552C_BIND(SetConvolution);
    RT552C_BIND(DetectFirmwareStatus);
    RT552C_BIND(DownLoadFirmware);
    RT552C_BIND(SaveFirmDebug);
    RT552C_BIND(CheckPushButton);
}

#undef RT552C_BIND

std::vector<SeenExchange> Exchanges(SimulatedDevice& device) {
    std::vector<SeenExchange> seen;
    bool skipping = false;
    for (const mfpsim::LogEntry& entry : device->Log()) {
        if (entry.kind == mfpsim::LogKind::Command) {
            // A command with opcode 0x03 is left out, and the flag also drops any data sent after
            // it, which would otherwise be added to the previous exchange.
            skipping = !entry.data.empty() && entry.data[0] == 0x03;
            if (!skipping) seen.push_back({entry.data, {}});
        } else if (entry.kind == mfpsim::LogKind::DataOut && !skipping && !seen.empty()) {
            // Data sent in several pieces is joined: a command followed by 4 and then 8 bytes
            // gives one exchange with 12 bytes. Data logged before any command has no exchange to
            // join and is ignored.
            seen.back().out.insert(seen.back().out.end(), entry.data.begin(), entry.data.end());
        }
    }
    return seen;
}

bool DeviceDoneWithKilledHosts(SimulatedDevice& device) {
    for (int i = 0; i < 1000; ++i) {
        // Rebuilt from the whole log on each poll. Only connections whose opening is still in the
        // log count, so clearing the log while one is open hides it, and an empty log counts as
        // done.
        std::set<std::uint64_t> open;
        for (const auto& e : device->Log()) {
            if (e.kind == mfpsim::LogKind::Open) open.insert(e.connection);
            if (e.kind == mfpsim::LogKind::Close) open.erase(e.connection);
        }
        if (open.empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void KilledHosts::KillDuring(const std::string& loop, std::mt19937& rng, int minMs, int maxMs,
                             const std::function<bool()>& begun) {
    // From here the log shows only this run, which both begun and the final check for open
    // connections depend on.
    device_->ClearLog();
    if (!probe_) {
        // Started with the log cleared: the initialised probe holds no
        // device connection that its hosts would share.
        probe_.emplace("hosts", std::vector<std::string>{"init", "scanner"});
        ASSERT_TRUE(probe_->Ready());
        // A copy that is not const, as operator[] inserts an empty text for a step that never ran;
        // the comparison with "1" then fails.
        auto results = probe_->Results();
        ASSERT_EQ(results["init"], "1");
        ASSERT_EQ(results["scanner"], "1");
        ASSERT_TRUE(DeviceDoneWithKilledHosts(device_)) << "the probe keeps a device connection open";
        // Drops the traffic of the probe's own initialisation, so that begun cannot mistake it for
        // the host's.
        device_->ClearLog();
    }
    // The signal step comes just before the loop, so once the file exists the host has finished
    // its start and is about to enter the loop.
    const std::string signal = "signal:" + ProbeProcess::SignalFile("looping");
    const pid_t host = probe_->Run({signal, loop});
    ASSERT_GT(host, 0);
    ASSERT_TRUE(ProbeProcess::WaitForSignal("looping"));
    if (begun) {
        int waited = 0;
        for (; waited < 30000 && !begun(); ++waited) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_LT(waited, 30000) << "the host's loop never came to the exchange";
    }
    // The random delay, both bounds included, lets repeated calls kill the host at different
    // points of the loop. minMs must not exceed maxMs.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(minMs, maxMs)(rng)));
    ::kill(host, SIGKILL);
    // Reaping comes before the check because the probe answers "busy" to the next run until it is
    // done. A host that left by itself with exit status 3 would show here as 768 and fail the
    // check.
    const int status = probe_->Reap();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the host ended on its own: " << status;
    // A file left behind would make the next call's WaitForSignal return at once, before its host
    // had reached the loop.
    std::remove(ProbeProcess::SignalFile("looping").c_str());
    ASSERT_TRUE(DeviceDoneWithKilledHosts(device_));
}

Bytes WriteBlock(std::uint8_t dataType, std::uint16_t qualifier, std::uint32_t length) {
    // Numbers go high byte first: length 0x012345 becomes 01 23 45. Only 24 bits of the length
    // fit, so it must stay below 0x1000000.
    return {0x2A, 0, dataType, 0, static_cast<std::uint8_t>(qualifier >> 8), static_cast<std::uint8_t>(qualifier),
            static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length), 0};
}

Bytes ReadBlock(std::uint8_t dataType, std::uint8_t qualifier, std::uint32_t length) {
    // Unlike in WriteBlock, the qualifier is a single byte at position 3, and bytes 4 and 5 are
    // fixed.
    return {0x28, 0, dataType, qualifier, 0x0A, 0x0D, static_cast<std::uint8_t>(length >> 16),
            static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), 0};
}

void ServiceTest::SetUp() {
    // Runs before the driver starts, so whatever it prepares is in place when InitializeDriver is
    // called.
    BeforeInitialize();
    ASSERT_EQ(driver.InitializeDriver(), 1);
    ASSERT_EQ(driver.InitializeScanner(), 1);
    SCANNER_ABILITY_EX ability{};
    driver.GetScannerAbilityEx(&ability);
    driver.Status();
    // Comes last, so that a test's Exchanges begin with its own commands and not with those of the
    // set-up.
    device->ClearLog();
}

}  // namespace rt552ctest

#include <cstring>

#include "win/files.h"
#include "win/handles.h"
#include "win/paths.h"
#include "win/registry.h"

namespace rt552ctest {

void SetTwainText(const char* name, const char* value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Mirebank\\TWAIN", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size includes the terminating zero, as REG_SZ data requires. A failure here does not
    // return, so the key is still closed.
    EXPECT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                             static_cast<DWORD>(std::strlen(value) + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

void PutFile(const std::string& name, const Bytes& data) {
    HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
    DWORD put = 0;
    ASSERT_TRUE(WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &put, nullptr));
    CloseHandle(file);
}

std::optional<Bytes> GetFile(const std::string& name) {
    HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // A missing file gives no value, while an existing empty file gives empty Bytes, so a test can
    // tell the two apart.
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    Bytes data(GetFileSize(file, nullptr));
    DWORD got = 0;
    if (!data.empty()) ReadFile(file, data.data(), static_cast<DWORD>(data.size()), &got, nullptr);
    CloseHandle(file);
    return data;
}

bool TemporaryLeftBeside(const std::string& name) {
    WIN32_FIND_DATAA found{};
    // For "RT552C.bin" the pattern matches "RT552C.bin.tmp" as well as "RT552C.bin.tmp12".
    HANDLE find = FindFirstFileA((name + ".tmp*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    return true;
}

std::string SystemFile(const std::string& name) {
    char folder[260] = {};
    GetSystemDirectoryA(folder, sizeof(folder));
    return std::string(folder) + "\\" + name;
}

std::string WindowsFile(const std::string& name) {
    char folder[260] = {};
    GetWindowsDirectoryA(folder, sizeof(folder));
    return std::string(folder) + "\\" + name;
}

}  // namespace rt552ctest
