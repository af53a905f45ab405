// The removal tool's state and its modes.
#include "driver_removal.h"

#include <utility>

#include "win/paths.h"
#include "win/spooler.h"

namespace kestrune {

DriverRemoval::DriverRemoval(const OSVERSIONINFOA& version, std::string installIni)
    : version_(version), installIni_(std::move(installIni)) {}

// Both tests are needed: Windows NT 4.0 also reports major version 4, but on another platform id.
bool DriverRemoval::IsWindows9x() const {
    return version_.dwMajorVersion == 4 && version_.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

// Every step runs even if an earlier one left something behind, and the leftovers are joined in
// the order of the steps: queues and drivers, registry keys, then driver information files.
Leftovers DriverRemoval::RemoveDriver() const {
    Leftovers left = RemovePrinterQueues();
    auto add = [&left](Leftovers more) { left.insert(left.end(), more.begin(), more.end()); };
    if (IsWindows9x()) {
        add(CleanUsbPrintKeys());
        add(CleanPrinterClassKeys());
    }
    add(DeleteOldInfFiles(kRenderingLibrary));
    return left;
}

std::string Describe(const LeftInPlace& left) { return left.item + " left in place: " + left.reason; }

// An error without a text here still shows its number: "cannot be deleted" with 1234 gives "cannot
// be deleted: error 1234".
std::string FailureReason(const std::string& what, DWORD error) {
    const char* text = nullptr;
    switch (error) {
        case ERROR_FILE_NOT_FOUND: text = "not found"; break;
        case ERROR_ACCESS_DENIED: text = "access denied"; break;
        case ERROR_SHARING_VIOLATION: text = "in use by another program"; break;
        case ERROR_BADDB: text = "the registry cannot be read"; break;
        case ERROR_PRINTER_DRIVER_IN_USE: text = "still used by a printer"; break;
        default: break;
    }
    const std::string code = "error " + std::to_string(error);
    return what + ": " + (text != nullptr ? std::string(text) + " (" + code + ")" : code);
}

OSVERSIONINFOA CurrentVersion() {
    OSVERSIONINFOA version{};
    // GetVersionExA requires the structure's size to be filled in before the call.
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    return version;
}

std::string InstallIniPath() {
    char windows[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryA(windows, sizeof windows);
    // A length of at least the buffer size means that the path did not fit. In that case, as on
    // failure (0), the folder part is empty and the result is "\install.ini".
    return std::string(windows, length < sizeof windows ? length : 0) + "\\install.ini";
}

// Only the first character counts: "12" selects Remove, while "x1" or a leading space gives the
// dialog.
Mode ModeOf(const std::string& commandLine) {
    if (commandLine.empty()) return Mode::Dialog;
    if (commandLine[0] == '1') return Mode::Remove;
    if (commandLine[0] == '2') return Mode::InstallInf;
    return Mode::Dialog;
}

}  // namespace kestrune
