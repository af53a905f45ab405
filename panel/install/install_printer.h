// The printer side of the product's installer: the driver's files in the
// printer driver folder, the language monitor and the status monitor program
// with its platform libraries in the system folder (once built), the driver and
// the device's queue on USB001 with its default settings record, and the
// queue's name in the TWAIN key for the panel's copies.
#pragma once

#include <filesystem>
#include <string>

namespace veltoinstall {

inline constexpr const char* kPrinterName = "TESSARO ZR640";
inline constexpr const char* kPrinterDriverFolder = "c:\\windows\\system32\\spool\\drivers\\w32x86\\3";
inline constexpr const char* kMonitorName = "RT552C Language Monitor";

// Installs from the built files in binDir into the current root. Returns an
// empty text on success, else what failed. An existing queue is kept.
std::string InstallPrinter(const std::filesystem::path& binDir);

}  // namespace veltoinstall
