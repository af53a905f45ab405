/*
 * Builds the numbered application list in the settings file and can later slot the document
 * application into an existing list. Program paths come from the registry, are collected in an
 * Entry, and are split by WriteEntry over two sections: one named by the entry's index, the other
 * by its dName. WriteDefaultApList numbers entries with a running counter, so a program that is
 * not found leaves no gap. InsertPapyrantEntry instead reads the stored count and shifts sections
 * to make room. No state is held between calls except what the settings file contains.
 */
#include "destinations/ap_list.h"

#include <optional>
#include <vector>

#include "destinations/copy_presets.h"
#include "destinations/registry_read.h"
#include "win/codepage.h"
#include "win/files.h"
#include "win/paths.h"
#include "win/system.h"

namespace destinations {

namespace {

// A folder does not count, so a registry value that names a directory is rejected like a missing
// file.
bool FileExists(const std::string& path) {
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// One folder level, made when missing; a failure is not reported.
void EnsureFolder(const std::string& path) {
    // CreateDirectoryA makes only the last level of the path, so the parent folder must already
    // exist.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return;
    CreateDirectoryA(path.c_str(), nullptr);
}

// The values of one list entry before they are split over its two sections; dName doubles as the
// name of the section that holds the last three fields.
struct Entry {
    std::string dName;
    std::string name;
    int office = -1;
    std::optional<std::string> path;  // not written for the folder and e-mail entries
    int format = -1;
    std::string filePath;
    int fileFormat = 0;
    int fileKind = 0;
};

// The scan settings are keyed by dName and not by index, so an entry can move to another index
// without them, and two entries with the same dName share one set. Index 3 with dName "Word" gives
// the FName "Word|3".
void WriteEntry(const SettingsFile& file, int index, const Entry& entry) {
    const std::string section = std::to_string(index);
    file.WriteString(section, "FName", entry.dName + "|" + section);
    file.WriteString(section, "DName", entry.dName);
    file.WriteString(section, "Name", entry.name);
    file.WriteInteger(section, "Office", entry.office);
    if (entry.path) file.WriteString(section, "Path", *entry.path);
    file.WriteInteger(section, "Format", entry.format);
    file.WriteString(entry.dName, "FilePath", entry.filePath);
    file.WriteString(entry.dName, "File Format", std::to_string(entry.fileFormat));
    file.WriteString(entry.dName, "File", std::to_string(entry.fileKind));
}

// The path of a program found through its App Paths entry: the key opens and
// a file exists at its default value. The alternatives are tried in order
// while their keys do not open.
std::optional<std::string> FoundProgram(const std::vector<std::string>& executables) {
    for (const std::string& executable : executables) {
        const std::string key = kAppPathsKey + executable;
        // Only a key that does not open leads on to the next name. If the key of AcroRd32.exe
        // opens but its file is gone, the search ends with nothing and Acrobat.exe is not tried.
        if (!RegistryKeyOpens(HKEY_LOCAL_MACHINE, key)) continue;
        const RegistryText value = ReadRegistryText(HKEY_LOCAL_MACHINE, key, nullptr);
        if (value.status == ERROR_SUCCESS && FileExists(value.text)) return value.text;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> FoundPaint() {
    char system[128] = {};
    const UINT length = GetSystemDirectoryA(system, sizeof system);
    // GetSystemDirectoryA returns 0 on failure and the needed size when the buffer is too small.
    // Both cases leave the candidate empty, which FileExists rejects, so the App Paths entry is
    // tried next.
    std::string candidate = length > 0 && length < sizeof system ? std::string(system, length) + "\\mspaint.exe"
                                                                   : std::string();
    if (!FileExists(candidate)) {
        const std::string key = std::string(kAppPathsKey) + "mspaint.exe";
        if (RegistryKeyOpens(HKEY_LOCAL_MACHINE, key))
            candidate = ReadRegistryText(HKEY_LOCAL_MACHINE, key, nullptr).text;
    }
    if (FileExists(candidate)) return candidate;
    return std::nullopt;
}

// Does not test whether the application is installed; both callers open kPapyrantKey first and
// call this only when that succeeds.
Entry PapyrantEntry() {
    Entry entry;
    entry.dName = "Papyrant";
    entry.name = "Papyrant";
    entry.path = ReadRegistryText(HKEY_LOCAL_MACHINE, kPapyrantKey, "AppPath").text + "\\Quillbox.exe";
    entry.format = 1;
    entry.filePath = ReadRegistryText(HKEY_CURRENT_USER, kPapyrantKey, "Folder").text;
    entry.fileFormat = 2;
    entry.fileKind = 2;
    return entry;
}

// One row of the table of programs looked up through App Paths. The executables stand in order of
// preference, and the scan folder is absent because all rows share it.
struct FoundKind {
    std::vector<std::string> executables;
    const char* dName;
    const char* name;
    int office;
    int format;
    int fileFormat;
    int fileKind;
};

}  // namespace

std::string DefaultScanFolder(const std::string& productName, DWORD platformId) {
    std::string folder = "c:";
    if (platformId == VER_PLATFORM_WIN32_NT) {
        char pictures[MAX_PATH] = {};
        // FALSE asks for the path without creating the folder. A failed call or an empty result
        // keeps "c:" as the base.
        if (SHGetSpecialFolderPathA(nullptr, pictures, CSIDL_MYPICTURES, FALSE) && pictures[0] != '\0')
            folder = pictures;
    }
    return folder + "\\" + productName;
}

void WriteDefaultApList(const SettingsFile& file, const ApListTexts& texts, DWORD platformId) {
    const std::string scanFolder = DefaultScanFolder(texts.productName, platformId);
    EnsureFolder(scanFolder);

    // Goes up only when an entry is written, which keeps the indexes contiguous. With Paint found
    // and the document application absent, Paint is 2 and the first program found gets 3.
    int counter = 0;
    WriteEntry(file, counter++, Entry{"To File", texts.fileCaption, -1, std::nullopt, 1, scanFolder, 0, 0});
    WriteEntry(file, counter++, Entry{"Email", "Outlook Express", -1, std::nullopt, 1, scanFolder, 0, 0});

    // Paint has its own folder in the root of c:, whatever the platform, and it is made even when
    // Paint is not found.
    const std::string paintFolder = "c:\\" + texts.productName;
    EnsureFolder(paintFolder);
    if (const std::optional<std::string> paint = FoundPaint())
        WriteEntry(file, counter++, Entry{"Paint", "Microsoft Paint", -1, *paint, -1, paintFolder, 1, 1});

    if (RegistryKeyOpens(HKEY_LOCAL_MACHINE, kPapyrantKey)) {
        // The sense is inverted: 0 means found and 1 means not found. DeleteLimit and
        // IsDocumentApplicationEntry depend on this.
        file.WriteInteger("Papy", "Find", 0);
        WriteEntry(file, counter++, PapyrantEntry());
    } else {
        file.WriteInteger("Papy", "Find", 1);
    }

    // The row order decides the order of the entries in the list.
    const FoundKind programs[] = {
        {{"kodakimg.exe"}, "Imaging", "Kodak Imaging", -1, -1, 1, 2},
        {{"AcroRd32.exe", "Acrobat.exe"}, "Acrobat", "Acrobat Reader", -1, 0, 0, 0},
        {{"Photoshop.exe", "Photoshp.exe"}, "Photoshp", "Adobe Photoshop", -1, 1, 2, 2},
        {{"Winword.exe"}, "Word", "Microsoft Word", 0, -1, 1, 2},
        {{"Excel.exe"}, "Excel", "Microsoft Excel", 1, -1, 1, 2},
        {{"PowerPnt.exe"}, "PPoint", "Microsoft PowerPoint", 2, -1, 1, 2},
    };
    for (const FoundKind& program : programs) {
        if (const std::optional<std::string> path = FoundProgram(program.executables))
            WriteEntry(file, counter++,
                       Entry{program.dName, program.name, program.office, *path, program.format, scanFolder,
                             program.fileFormat, program.fileKind});
    }

    // Both numbers start equal, but InsertPapyrantEntry and DeleteEntry change ApNumber alone.
    // DefaultNumber therefore keeps the size of the list as it was first written.
    file.WriteInteger("ApInfo", "ApNumber", counter);
    file.WriteInteger("ApInfo", "DefaultNumber", counter);
    WriteDefaultCopyPresets(file);
}

// Does not look for an entry that is already there, so a caller has to check "Find" first, as
// UpdateApList does.
void InsertPapyrantEntry(const SettingsFile& file) {
    const int count = file.ReadInteger("ApInfo", "ApNumber", 3);
    if (!RegistryKeyOpens(HKEY_LOCAL_MACHINE, kPapyrantKey)) {
        file.WriteInteger("Papy", "Find", 1);
        return;
    }
    file.WriteInteger("Papy", "Find", 0);

    // Runs from the top down so that each section is read before it is overwritten. With 5
    // entries, 4 is copied to 5 and then 3 to 4; with 3 entries nothing moves, since index 3 is
    // free. The sections named by DName stay where they are.
    for (int k = count; k >= 4; --k) {
        const std::string from = std::to_string(k - 1);
        const std::string to = std::to_string(k);
        const std::string fName = file.ReadString(from, "FName", "");
        // FName ends in the entry's own index, so it has to be rebuilt for the new place instead
        // of copied: "Word|4" becomes "Word|5".
        file.WriteString(to, "FName", std::string(plat::AnsiTextBefore(fName, '|')) + "|" + to);
        file.WriteInteger(to, "Office", file.ReadInteger(from, "Office", -1));
        file.WriteString(to, "Path", file.ReadString(from, "Path", ""));
        file.WriteString(to, "DName", file.ReadString(from, "DName", ""));
        file.WriteString(to, "Name", file.ReadString(from, "Name", ""));
        file.WriteInteger(to, "Format", file.ReadInteger(from, "Format", -1));
    }

    // Entry 3, or the next free index of a shorter list, so that the list
    // stays without a gap that its readers would show as an empty entry.
    const std::string index = std::to_string(count < 3 ? (count < 0 ? 0 : count) : 3);
    const Entry papyrant = PapyrantEntry();
    file.WriteString(index, "FName", "Papyrant|" + index);
    file.WriteString(index, "DName", papyrant.dName);
    file.WriteString(index, "Name", papyrant.name);
    file.WriteInteger(index, "Office", -1);
    file.WriteString(index, "Path", *papyrant.path);
    file.WriteString(papyrant.dName, "FilePath", papyrant.filePath);
    file.WriteString(papyrant.dName, "File Format", "2");
    file.WriteString(papyrant.dName, "File", "2");
    file.WriteInteger(index, "Format", 1);
    // A negative stored count is treated as 0 here and in the choice of the index, so the list
    // then holds this one entry.
    file.WriteInteger("ApInfo", "ApNumber", (count < 0 ? 0 : count) + 1);

    for (const char* button : {"4", "5", "6"}) {
        // A missing key reads as 0 and fails the test below, so no button key is created here.
        const int entry = file.ReadInteger("BtnNo", button, 0);
        if (entry > 3) file.WriteInteger("BtnNo", button, entry + 1);
    }
}

}  // namespace destinations
