/*
 * Changes an existing application list, either in place or by rebuilding it. DeleteEntry works
 * directly on the settings file, copying later entries down and then correcting the count and the
 * buttons. UpdateApList first reads everything worth keeping into memory, then builds a second
 * file from the defaults, merges the saved values over it and finally moves it over the old one.
 * Until that move the old file is only read, which is what lets a failed update leave it
 * unchanged.
 */
#include "destinations/ap_list_edit.h"

#include <map>
#include <optional>
#include <vector>

#include "destinations/ap_list.h"
#include "destinations/copy_presets.h"
#include "win/codepage.h"
#include "win/files.h"

namespace destinations {

namespace {

// Keys of [BtnNo]; InsertPapyrantEntry walks the same three, so a change has to be made in both
// places.
constexpr const char* kUserButtons[] = {"4", "5", "6"};
constexpr const char* kDocumentApplicationName = "Papyrant";

bool FileExists(const std::string& path) {
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

using Saved = std::optional<std::string>;

// One old entry as Update saves it.
struct SavedEntry {
    // An empty optional means that the key was missing, which differs from a key with an empty
    // text. Missing keys are not written back, so the value from the defaults stays in force.
    Saved dName, name, office, path, format;
    std::map<std::string, Saved> settings;  // keys of the section named by dName
};

constexpr const char* kEntryKeys[] = {"Office", "Path", "Format"};
// The rebuilt file starts empty, so a setting that is not named here does not survive an update.
constexpr const char* kSettingKeys[] = {"FilePath", "File",     "ImageType", "Resolution",
                                        "Brightness", "ScanSize", "Contrast",  "File Format"};
constexpr const char* kPresetKeys[] = {"CopyPage", "Scale",    "ImageType",  "Collate",
                                       "Resolution", "ScanSize", "Brightness", "Contrast"};

SavedEntry SaveEntry(const SettingsFile& file, int index) {
    const std::string section = std::to_string(index);
    SavedEntry entry;
    // Read first because it names the section of the scan settings; without it there are none to
    // save.
    entry.dName = file.ReadIfPresent(section, "DName");
    entry.name = file.ReadIfPresent(section, "Name");
    entry.office = file.ReadIfPresent(section, "Office");
    entry.path = file.ReadIfPresent(section, "Path");
    entry.format = file.ReadIfPresent(section, "Format");
    if (entry.dName)
        for (const char* key : kSettingKeys) entry.settings[key] = file.ReadIfPresent(*entry.dName, key);
    return entry;
}

void WriteIfSaved(const SettingsFile& file, const std::string& section, const std::string& key, const Saved& value) {
    if (value) file.WriteString(section, key, *value);
}

void WriteSavedEntry(const SettingsFile& file, int index, const SavedEntry& entry) {
    const std::string section = std::to_string(index);
    if (entry.dName) {
        // Built from the new index instead of being saved and restored, so the suffix matches the
        // entry's new place.
        file.WriteString(section, "FName", *entry.dName + "|" + section);
        file.WriteString(section, "DName", *entry.dName);
    }
    WriteIfSaved(file, section, "Name", entry.name);
    WriteIfSaved(file, section, "Office", entry.office);
    WriteIfSaved(file, section, "Path", entry.path);
    WriteIfSaved(file, section, "Format", entry.format);
    if (entry.dName)
        for (const auto& [key, value] : entry.settings) WriteIfSaved(file, *entry.dName, key, value);
}

}  // namespace

std::string FNameNamePart(const std::string& fName) { return std::string(plat::AnsiTextBefore(fName, '|')); }

bool IsDocumentApplicationEntry(const SettingsFile& file, int entry) {
    // A missing "Find" reads as 1, not found, so the entry's name alone is not enough.
    return file.ReadInteger("Papy", "Find", 1) == 0 &&
           file.ReadString(std::to_string(entry), "DName", "") == kDocumentApplicationName;
}

int DeleteLimit(const SettingsFile& file) {
    const int limit = file.ReadInteger("ApInfo", "DefaultNumber", 3);
    // With DefaultNumber 3 the limit is 3 when the application was found, so rows from 4 may go.
    // When it was not found the limit is 2 and rows from 3 may go.
    return file.ReadInteger("Papy", "Find", 1) == 1 ? limit - 1 : limit;
}

bool DeleteEntry(const SettingsFile& file, int entry) {
    const int count = file.ReadInteger("ApInfo", "ApNumber", 3);
    // Entries 0 to 2 are fixed, so a list of three or fewer refuses every index.
    if (entry <= 2 || entry >= count) return false;
    // Runs upwards so that each entry is read before it is overwritten. Deleting 4 of 6 entries
    // copies 5 to 4 and stops. The scan settings are found by name and need no copying.
    for (int e = entry; e + 1 < count; ++e) {
        const std::string to = std::to_string(e);
        const std::string from = std::to_string(e + 1);
        const std::string name = FNameNamePart(file.ReadString(from, "FName", ""));
        file.WriteString(to, "FName", name + "|" + to);
        file.WriteInteger(to, "Office", file.ReadInteger(from, "Office", -1));
        file.WriteString(to, "Path", file.ReadString(from, "Path", ""));
        file.WriteString(to, "DName", name);
        file.WriteString(to, "Name", file.ReadString(from, "Name", ""));
        // The format list belongs to the program, so it moves with it.
        file.WriteInteger(to, "Format", file.ReadInteger(from, "Format", -1));
    }
    const int left = count - 1;
    file.WriteInteger("ApInfo", "ApNumber", left);
    for (const char* button : kUserButtons) {
        const std::optional<std::string> old = file.ReadIfPresent("BtnNo", button);
        if (!old) continue;
        int value = file.ReadInteger("BtnNo", button, 0);
        // Deleting entry 4 of 6 leaves 5 entries, and a button on 5 follows its entry to 4.
        // Deleting entry 5 instead puts a button on 5 beyond the end, so it goes to 0.
        if (value > entry) --value;
        if (value >= left || value < 0) value = 0;
        // Compared as text, so a value that is no number, which reads as 0, is also replaced by a
        // proper "0".
        if (std::to_string(value) != *old) file.WriteInteger("BtnNo", button, value);
    }
    return true;
}

bool UpdateApList(const SettingsFile& file, const std::function<void(const SettingsFile&)>& writeDefaults) {
    // Save.
    const int oldCount = file.ReadInteger("ApInfo", "ApNumber", 0);
    const int defaults = file.ReadInteger("ApInfo", "DefaultNumber", 0);
    std::vector<SavedEntry> old;
    for (int i = 0; i < oldCount; ++i) old.push_back(SaveEntry(file, i));
    std::map<std::string, Saved> buttons;
    for (const char* button : kUserButtons) buttons[button] = file.ReadIfPresent("BtnNo", button);
    std::map<std::string, Saved> copyChoices;
    for (const int mode : kCopyModes) copyChoices[std::to_string(mode)] = file.ReadIfPresent("copy", std::to_string(mode));
    std::map<std::string, std::map<std::string, Saved>> presets;
    for (const int mode : kCopyModes)
        for (int preset = 0; preset < kCopyPresetsPerMode; ++preset) {
            const std::string section = CopyPresetSection(mode, preset);
            for (const char* key : kPresetKeys) presets[section][key] = file.ReadIfPresent(section, key);
        }

    // Rebuild beside the old file; a file left by an earlier attempt goes first.
    const SettingsFile fresh(file.FileName() + ".new");
    // Writes replace single keys only, so sections of a leftover file would otherwise mix with the
    // new list.
    DeleteFileA(fresh.FileName().c_str());
    writeDefaults(fresh);
    // Skipped when the defaults already contain the application, because a second insertion would
    // list it twice.
    if (fresh.ReadInteger("Papy", "Find", 1) != 0) InsertPapyrantEntry(fresh);

    // Merge the defaults: old index -> new index, the first place an entry lands.
    std::map<int, int> moved;
    const int count = fresh.ReadInteger("ApInfo", "ApNumber", 0);
    for (int v = 0; v < count; ++v) {
        int source = -1;
        // The first three are matched by position, since the folder and e-mail entries have no
        // path to compare. Later ones need exactly the same path text, and the first old entry
        // that has it wins.
        if (v < 3) {
            if (v < oldCount) source = v;
        } else {
            const std::string path = fresh.ReadString(std::to_string(v), "Path", "");
            for (int i = 0; i < oldCount && source < 0 && !path.empty(); ++i)
                if (old[static_cast<std::size_t>(i)].path.value_or("") == path) source = i;
        }
        if (source < 0) continue;
        WriteSavedEntry(fresh, v, old[static_cast<std::size_t>(source)]);
        // emplace keeps an existing pair, so a button follows its entry to the first place it
        // landed.
        moved.emplace(source, v);
    }

    // Re-append the user's entries whose program still exists.
    int next = count;
    // Old indexes below DefaultNumber return only through the merge above. With DefaultNumber 5, 7
    // old entries and 6 new ones, old 5 and 6 become 6 and 7. If the program of old 5 is gone, old
    // 6 takes index 6 and no gap appears.
    for (int d = defaults < 0 ? 0 : defaults; d < oldCount; ++d) {
        if (!FileExists(old[static_cast<std::size_t>(d)].path.value_or(""))) continue;
        WriteSavedEntry(fresh, next, old[static_cast<std::size_t>(d)]);
        moved.emplace(d, next);
        ++next;
    }

    // Restore: the buttons follow their entries; one whose entry was dropped
    // goes back to entry 0.
    for (const auto& [button, value] : buttons) {
        if (!value) continue;
        // Read from the old file, which is still in place; the saved value only shows that the key
        // existed.
        const int oldEntry = file.ReadInteger("BtnNo", button, 0);
        const auto found = moved.find(oldEntry);
        fresh.WriteInteger("BtnNo", button, found != moved.end() ? found->second : 0);
    }
    for (const auto& [key, value] : copyChoices) WriteIfSaved(fresh, "copy", key, value);
    for (const auto& [section, keys] : presets)
        for (const auto& [key, value] : keys) WriteIfSaved(fresh, section, key, value);
    // Written after the appending, because only now does next include the user's entries.
    fresh.WriteInteger("ApInfo", "ApNumber", next);

    // The failure flag is shared by copies of the accessor, so failed writes inside writeDefaults
    // and InsertPapyrantEntry count too. It is tested before the move, so an incomplete file never
    // replaces the old one.
    if (fresh.WriteFailed() || !MoveFileExA(fresh.FileName().c_str(), file.FileName().c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(fresh.FileName().c_str());
        return false;
    }
    return true;
}

}  // namespace destinations
