// The work of the removal tool without its dialog: take the device's printer
// queues and driver off the machine, delete old driver information files
// that name the rendering library, clean the device's leftover registry keys
// on Windows 9x, and pre-install the driver information files named in
// install.ini. Nothing is reported to the user: a call that fails leaves its
// item in place.
#pragma once

#include <string>

#include "win/system.h"
#include "win/types.h"

namespace kestrune {

// Literals that identify the device.
inline constexpr const char* kPrinterNameFragment = "TESSARO ZR640";
inline constexpr const char* kPortNameFragment = "USB";
inline constexpr const char* kHardwareIdFragment = "VID_1F3C&PID_2A57";
inline constexpr const char* kRenderingLibrary = "DV47k2dr.dll";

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
    void RemoveDriver() const;
    // Installs the scanner's and the printer's driver information files;
    // the result is the printer file's (FALSE when none is named).
    BOOL InstallInfFiles() const;
    // Deletes the driver information files of the INF folder that list
    // fileName under [SourceDisksFiles]; keepName (a file name in that
    // folder) is left alone.
    void DeleteOldInfFiles(const std::string& fileName, const std::string& keepName = {}) const;
    // Windows 9x registry leftovers of the device.
    void CleanUsbPrintKeys() const;
    void CleanPrinterClassKeys() const;

private:
    void RemovePrinterQueues() const;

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
