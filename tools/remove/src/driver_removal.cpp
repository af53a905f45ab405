// The removal tool's state and its modes.
#include "driver_removal.h"

#include <utility>

#include "win/paths.h"

namespace kestrune {

DriverRemoval::DriverRemoval(const OSVERSIONINFOA& version, std::string installIni)
    : version_(version), installIni_(std::move(installIni)) {}

bool DriverRemoval::IsWindows9x() const {
    return version_.dwMajorVersion == 4 && version_.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

void DriverRemoval::RemoveDriver() const {
    RemovePrinterQueues();
    if (IsWindows9x()) {
        CleanUsbPrintKeys();
        CleanPrinterClassKeys();
    }
    DeleteOldInfFiles(kRenderingLibrary);
}

OSVERSIONINFOA CurrentVersion() {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    return version;
}

std::string InstallIniPath() {
    char windows[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryA(windows, sizeof windows);
    return std::string(windows, length < sizeof windows ? length : 0) + "\\install.ini";
}

Mode ModeOf(const std::string& commandLine) {
    if (commandLine.empty()) return Mode::Dialog;
    if (commandLine[0] == '1') return Mode::Remove;
    if (commandLine[0] == '2') return Mode::InstallInf;
    return Mode::Dialog;
}

}  // namespace kestrune
