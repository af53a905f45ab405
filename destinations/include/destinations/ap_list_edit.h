// The list editor's changes to the application list in the settings file:
// which entries may be deleted, Delete with the renumbering of the entries
// behind, and Update, which rebuilds the default list from the installed
// programs and keeps the user's settings and entries.
#pragma once

#include <functional>
#include <string>

#include "destinations/settings_file.h"

namespace destinations {

// The name part of an entry's "FName": the text before its first bar
// (a single-byte bar of the system code page).
std::string FNameNamePart(const std::string& fName);

// True when entry `entry` is the document application's own entry: it has
// been found ([Papy] "Find" 0) and the entry carries its name, wherever the
// entry stands in the list.
bool IsDocumentApplicationEntry(const SettingsFile& file, int entry);

// Rows above this index may be deleted: [ApInfo] "DefaultNumber" (3), less
// one while the document application has not been found.
int DeleteLimit(const SettingsFile& file);

// Deletes entry `entry` (3 or more, below "ApNumber"): the entries behind it
// move one index down, "ApNumber" drops by one, and the user buttons of
// [BtnNo] that pointed behind it follow their entries; a button left on no
// entry goes back to entry 0. The old last section stays beyond "ApNumber".
// False (and nothing written) for an index outside that range.
bool DeleteEntry(const SettingsFile& file, int entry);

// Rebuilds the list: `writeDefaults` writes the default list into a fresh
// file beside the settings file (the document application is then inserted
// when still missing), the saved settings of entries 0-2 and of every entry
// whose program path the defaults found again are merged in, the user's
// entries whose program still exists are appended, and the buttons, copy
// choices and copy presets are restored. Only keys that existed are carried
// over. The new file takes the old one's place in one step at the end; on
// any failed write the old file stays as it was and false is returned.
bool UpdateApList(const SettingsFile& file, const std::function<void(const SettingsFile&)>& writeDefaults);

}  // namespace destinations
