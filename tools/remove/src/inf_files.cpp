// Old driver information files and the pre-installation of new ones.
#include "driver_removal.h"
#include "win/codepage.h"
#include "win/error.h"
#include "win/files.h"
#include "win/paths.h"
#include "win/profile.h"
#include "win/setup.h"

namespace kestrune {

Leftovers DriverRemoval::DeleteOldInfFiles(const std::string& fileName, const std::string& keepName) const {
    Leftovers left;
    char windows[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryA(windows, sizeof windows);
    if (length == 0 || length >= sizeof windows) return left;
    const std::string folder = std::string(windows, length) + (IsWindows9x() ? "\\INF\\other\\" : "\\INF\\");
    const std::string pattern = folder + (IsWindows9x() ? "*.inf" : "oem*.inf");
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return left;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::string name(found.cFileName);
        if (!keepName.empty() && plat::EqualNoCaseAnsi(name, keepName)) continue;
        const std::string path = folder + name;
        char value[4] = {};
        GetPrivateProfileStringA("SourceDisksFiles", fileName.c_str(), "", value, sizeof value, path.c_str());
        if (value[0] != 0 && !DeleteFileA(path.c_str()))
            left.push_back({"driver information file " + path, FailureReason("cannot be deleted", GetLastError())});
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return left;
}

BOOL DriverRemoval::InstallInfFiles(Leftovers* left) const {
    char scanner[256] = {};
    GetPrivateProfileStringA("INSTALL", "SCANNERINF", "", scanner, sizeof scanner, installIni_.c_str());
    if (scanner[0] != 0) SetupCopyOEMInfA(scanner, nullptr, SPOST_PATH, 0, nullptr, 0, nullptr, nullptr);

    char printer[256] = {};
    GetPrivateProfileStringA("INSTALL", "PRINTERINF", "", printer, sizeof printer, installIni_.c_str());
    if (printer[0] == 0) return FALSE;
    // The new file is installed before the old ones go, so that a file that
    // cannot be installed leaves the installed ones in place. The new copy
    // (or an identical one already there) is kept.
    char destination[MAX_PATH] = {};
    LPSTR component = nullptr;
    if (!SetupCopyOEMInfA(printer, nullptr, SPOST_PATH, 0, destination, sizeof destination, nullptr, &component))
        return FALSE;
    Leftovers kept = DeleteOldInfFiles(kRenderingLibrary, component != nullptr ? component : "");
    if (left != nullptr) left->insert(left->end(), kept.begin(), kept.end());
    return TRUE;
}

}  // namespace kestrune
