// Sets up a root as the product's installer would: the panel program and its
// texts in c:\Program Files\Velto, the scanner driver library where the TWAIN
// key's DLLPATH points, the driver's data-source INI, and App Paths entries
// (with program files) for the programs the default application list looks for,
// and the printer's driver and queue (install_printer.h).
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace veltoinstall {

inline constexpr const char* kProgramFolder = "c:\\Program Files\\Velto";
inline constexpr const char* kDriverFolder = "c:\\windows\\twain_32\\Velto";

struct Options {
    // Folder of the built programs and libraries.
    std::filesystem::path binDir;
    // The driver library file in binDir installed as RT552C.DLL; empty: none.
    std::string driverLibrary = "libRT552C.so";
    // App Paths entries: executable name and the program's Windows path (an
    // empty file is made there). mspaint.exe in the system folder is made
    // when `paintInSystemFolder` is set.
    std::vector<std::pair<std::string, std::string>> programs;
    // mspaint.exe in the system folder is a small script that opens the image
    // with the desktop's viewer.
    bool paintInSystemFolder = true;
    // The Simple MAPI stand-in (binDir/system/libmapi32.so) in the system folder.
    bool mail = true;
    // The printer side: driver files, monitor, driver and the device's queue.
    bool printer = false;
};

// The standard programs of a typical machine, with the printer installed.
Options TypicalMachine(std::filesystem::path binDir);

// Installs into the current root (PLATFORM_ROOT). Returns an empty text on
// success, else what failed.
std::string InstallIntoRoot(const Options& options);

// The Linux path of the installed program.
std::filesystem::path InstalledProgram();

}  // namespace veltoinstall
