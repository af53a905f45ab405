// The work of the removal tool without its dialog: take the device's printer
// queues and driver off the machine, delete old driver information files
// that name the rendering library, clean the device's leftover registry keys
// on Windows 9x, and pre-install the driver information files named in
// install.ini. Nothing is shown to the user: a call that fails leaves its
// item in place, and each such item is handed back to the caller (the silent
// modes list them on standard error).
#pragma once

#include <string>
#include <vector>

#include "win/system.h"
#include "win/types.h"

namespace kestrune {

// Literals that identify the device.
inline constexpr const char* kPrinterNameFragment = "TESSARO ZR640";
inline constexpr const char* kPortNameFragment = "USB";
inline constexpr const char* kHardwareIdFragment = "VID_1F3C&PID_2A57";
inline constexpr const char* kRenderingLibrary = "DV47k2dr.dll";

// An item that a removal left in place, and why.
struct LeftInPlace {
    std::string item;    // printer queue "...", printer driver "...", registry key ..., driver information file ...
    std::string reason;  // "cannot be deleted: access denied (error 5)"
};
using Leftovers = std::vector<LeftInPlace>;

// "<item> left in place: <reason>".
std::string Describe(const LeftInPlace& left);
// The reason for a failed call with its error code: "<what>: <error text> (error N)".
std::string FailureReason(const std::string& what, DWORD error);

class DriverRemoval {
public:
    // version: as GetVersionExA reports it; installIni: the Windows path of
    // install.ini.
    DriverRemoval(const OSVERSIONINFOA& version, std::string installIni);

    // Windows 9x: major version 4 on the Windows platform.
    bool IsWindows9x() const;
    const std::string& InstallIni() const { return installIni_; }

    // Deletes every local queue of the device on a USB port and its driver,
    // the registry leftovers (Windows 9x) and the old driver information files.
    // The result: what it left in place.
    Leftovers RemoveDriver() const;
    // Installs the scanner's and the printer's driver information files;
    // the result is the printer file's (FALSE when none is named). The old
    // files it could not delete are added to `left` when given.
    BOOL InstallInfFiles(Leftovers* left = nullptr) const;
    // Deletes the driver information files of the INF folder that list
    // fileName under [SourceDisksFiles]; keepName (a file name in that
    // folder) is left alone. The result: the files it could not delete.
    Leftovers DeleteOldInfFiles(const std::string& fileName, const std::string& keepName = {}) const;
    // Windows 9x registry leftovers of the device; the result: the keys of
    // the device that could not be deleted.
    Leftovers CleanUsbPrintKeys() const;
    Leftovers CleanPrinterClassKeys() const;

private:
    Leftovers RemovePrinterQueues() const;

    OSVERSIONINFOA version_;
    std::string installIni_;
};

// The version of this system, read once, and the path of install.ini in the
// Windows directory.
OSVERSIONINFOA CurrentVersion();
std::string InstallIniPath();

// The mode the command line selects by its first character.
enum class Mode { Remove, InstallInf, Dialog };
Mode ModeOf(const std::string& commandLine);

}  // namespace kestrune
