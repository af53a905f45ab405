// The App Paths entry of the system's image program (pbrush.exe on Windows
// 5.1, kodakimg.exe elsewhere) and the start-up repair of the product-family
// value "AP FileName" that names it.
#pragma once

#include <string>

#include "destinations/registry_read.h"
#include "win/system.h"

namespace velto {

inline constexpr const char* kFamilyKey = "Software\\TQ8XXX";
inline constexpr const char* kFamilyScanKey = "Software\\TQ8XXX\\Scan";
// The longest App Paths text taken (a 128-byte buffer with its NUL); a longer
// value is refused rather than cut.
inline constexpr std::size_t kAppPathMaxBytes = 127;

// Reads a value (empty name: the default value) of the App Paths entry,
// read-only. status is ERROR_SUCCESS, the registry's error, or
// ERROR_MORE_DATA for a value that does not fit.
destinations::RegistryText ReadAppPath(const char* valueName, const plat::SystemVersion& version);

// The program path the App Paths default value names: on 5.1 the part behind
// "%SystemRoot%" put behind the Windows directory; elsewhere the value
// without its quotes.
std::string AppPathToFileName(const std::string& value, const plat::SystemVersion& version,
                              const std::string& windowsDirectory);

// Opens (creating when missing) the product-family keys and, when the file
// named by Scan\"AP FileName" does not exist, writes the App Paths program
// there. Keys that cannot be opened are skipped; nothing is written when the
// App Paths entry cannot be read. True when the value was written.
bool RepairApFileName(const plat::SystemVersion& version);

}  // namespace velto
