/*
 * Finds the program file named by an App Paths entry and stores its path in the registry when the
 * stored one leads to no file. RepairApFileName drives the work: it opens the keys, tests the
 * stored path, then passes the text from ReadAppPath through AppPathToFileName and writes the
 * outcome. The version picks both the entry and the way its text is parsed, so both calls must be
 * given the same one.
 */
#include "app_paths.h"

#include <vector>

#include "win/files.h"
#include "win/paths.h"

namespace velto {

namespace {

bool IsVersion51(const plat::SystemVersion& version) { return version.major == 5 && version.minor == 1; }

// The fields of a text between the separators, empty fields left out.
std::vector<std::string> Fields(const std::string& text, char separator) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) fields.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

// A directory does not count as a file, and neither does an empty path.
bool FileExists(const std::string& path) {
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Opens a key for reading and writing, creating it when missing; on a key
// that cannot be written, for reading only.
bool OpenFamilyKey(const char* subKey, plat::ScopedKey& key, bool& writable) {
    writable = RegCreateKeyExA(HKEY_LOCAL_MACHINE, subKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key.handle,
                               nullptr) == ERROR_SUCCESS;
    if (writable) return true;
    return RegOpenKeyExA(HKEY_LOCAL_MACHINE, subKey, 0, KEY_READ, &key.handle) == ERROR_SUCCESS;
}

}  // namespace

destinations::RegistryText ReadAppPath(const char* valueName, const plat::SystemVersion& version) {
    const std::string key = std::string("Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") +
                            (IsVersion51(version) ? "pbrush.exe" : "kodakimg.exe");
    return destinations::ReadRegistryText(HKEY_LOCAL_MACHINE, key, valueName, kAppPathMaxBytes);
}

std::string AppPathToFileName(const std::string& value, const plat::SystemVersion& version,
                              const std::string& windowsDirectory) {
    if (IsVersion51(version)) {
        // %SystemRoot%\system32\a.exe gives the fields SystemRoot and \system32\a.exe, so with
        // C:\WINDOWS the result is C:\WINDOWS\system32\a.exe. The second field brings its own
        // backslash; none is added here.
        const std::vector<std::string> fields = Fields(value, '%');
        return fields.size() >= 2 ? windowsDirectory + fields[1] : windowsDirectory;
    }
    const std::vector<std::string> fields = Fields(value, '"');
    return fields.empty() ? value : fields[0];
}

bool RepairApFileName(const plat::SystemVersion& version) {
    plat::ScopedKey family;
    bool familyWritable = false;
    OpenFamilyKey(kFamilyKey, family, familyWritable);

    plat::ScopedKey scan;
    bool scanWritable = false;
    if (!OpenFamilyKey(kFamilyScanKey, scan, scanWritable)) return false;
    const destinations::RegistryText current =
        destinations::ReadRegistryText(HKEY_LOCAL_MACHINE, kFamilyScanKey, "AP FileName");
    // False here means that nothing needed writing, so a caller cannot take it as a failure.
    if (current.status == ERROR_SUCCESS && FileExists(current.text)) return false;

    const destinations::RegistryText appPath = ReadAppPath("", version);
    if (appPath.status != ERROR_SUCCESS || appPath.text.empty()) return false;
    char windows[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryA(windows, sizeof windows);
    // GetWindowsDirectoryA returns the size it needs when the buffer is too small, so a length
    // that does not fit is treated as no directory.
    const std::string fileName =
        AppPathToFileName(appPath.text, version, length < sizeof windows ? std::string(windows, length) : "");
    if (fileName.empty() || !scanWritable) return false;
    // The size counts the terminating zero, which REG_SZ data must include.
    return RegSetValueExA(scan.handle, "AP FileName", 0, REG_SZ, reinterpret_cast<const BYTE*>(fileName.c_str()),
                          static_cast<DWORD>(fileName.size() + 1)) == ERROR_SUCCESS;
}

}  // namespace velto
