// APP_LIST, the application list for the device's display (big-endian):
//   0  4      checksum word: the 16-bit Crc16 in the low half, upper half 0
//   4  4      count of entries N
//   8  N x E  the names, E = bytes per entry the display reports
// The checksum covers everything after its own word.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "destinations/settings_file.h"
#include "rt552c/service_records.h"
#include "win/types.h"

namespace velto {

// The document application's entry 3 as the settings file names it.
inline constexpr const char* kDocumentAppFName = "Papyrant|3";
// The longest name an entry shows (the list editor's limit).
inline constexpr std::size_t kAppNameChars = 8;

struct AppList {
    std::vector<BYTE> bytes;  // the whole list, header included
    DWORD count = 0;
};

// The list of the settings file's entries for a display of display.MaxEntries
// entries of display.EntrySize bytes. The document application leads when
// [3] "FName" is exactly kDocumentAppFName (order 3, 0, 1, 2, 4, ...);
// otherwise the entries go in index order. The header holds
// previousChecksum and the count (the checksum word is rewritten before the
// list is sent).
AppList BuildLcdAppList(const destinations::SettingsFile& settings, const LCD_INFO& display,
                        DWORD previousChecksum);

// One entry's bytes: the name cut to 8 characters and to entrySize bytes
// without splitting a character in two, padded with blanks to 8, then a
// terminating zero and zeros up to entrySize; only the first entrySize bytes
// are kept.
std::vector<BYTE> AppListEntry(const std::string& name, std::size_t entrySize);

// The checksum over the list after its checksum word, zero-extended.
DWORD AppListChecksum(const AppList& list);

// Writes checksum and count into the header, both big-endian.
void WriteAppListHeader(AppList& list, DWORD checksum);

}  // namespace velto
