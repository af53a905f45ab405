// The application list of the settings file: the default list written at
// first start (the folder and e-mail entries and every program found on the
// machine) and the later insertion of the document application Papyrant.
#pragma once

#include <string>

#include "destinations/settings_file.h"
#include "win/types.h"

namespace destinations {

// The display texts the list is built from.
struct ApListTexts {
    std::string fileCaption;  // text 61043: the name of the folder entry
    std::string productName;  // text 61184: names the default scan folders
};

// The registry key of the document application, under HKEY_LOCAL_MACHINE
// (values "AppPath") and HKEY_CURRENT_USER (value "Folder").
inline constexpr const char* kPapyrantKey = "Software\\Dorvane\\Papyrant";
inline constexpr const char* kAppPathsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// Writes the scan folders, the default entries, [ApInfo], [Papy], [copy] and
// the copy presets. Keys it does not write are left as they are.
// platformId: VER_PLATFORM_WIN32_NT picks the user's My Pictures folder.
void WriteDefaultApList(const SettingsFile& file, const ApListTexts& texts, DWORD platformId);

// Records in [Papy] "Find" whether the document application is installed and,
// when it is, moves entries 3 and up one index higher, writes it as entry 3
// and raises the user buttons' entry numbers above 3 by one. A list of fewer
// than three entries gets it as its next entry instead.
void InsertPapyrantEntry(const SettingsFile& file);

// The default scan folder: My Pictures (or "c:" when that is unknown) on the
// NT platform, else "c:", followed by "\" and the product name.
std::string DefaultScanFolder(const std::string& productName, DWORD platformId);

}  // namespace destinations
