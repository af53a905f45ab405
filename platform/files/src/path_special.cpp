// The user's special folders inside the root's profile folder.
#include <cstring>
#include <string>
#include <system_error>

#include "files/path_resolve.h"
#include "win/error.h"
#include "win/paths.h"
#include "win/root.h"

namespace {

// The "user" setting, unless it is no usable folder name.
std::string UserName() {
    std::string user = plat::RootSetting("user", "User");
    // The name becomes a single path component: "a\b" would add a folder level and ".." would
    // climb out of the profile folder.
    bool usable = !user.empty() && user != "." && user != ".." &&
                  user.find_first_of("\\/:*?\"<>|") == std::string::npos;
    return usable ? user : "User";
}

bool CopyOut(const std::string& path, LPSTR buffer) {
    // The terminating zero counts, so with MAX_PATH at 260 a path of 259 characters fits and one
    // of 260 fails.
    if (path.empty() || buffer == nullptr || path.size() + 1 > MAX_PATH) return false;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

namespace plat {

// Returns the Windows path, not the resolved one; empty means an unsupported id or no folder,
// which CopyOut turns into failure.
std::string SpecialFolderPath(int csidl) {
    std::string documents = "C:\\Documents and Settings\\" + UserName() + "\\My Documents";
    std::string path;
    switch (csidl) {
        case CSIDL_PERSONAL: path = documents; break;
        case CSIDL_MYPICTURES: path = documents + "\\My Pictures"; break;
        default: return {};
    }
    auto folder = ResolveWindowsPath(path);
    std::error_code ec;
    if (!folder) return {};
    // The error code keeps this from throwing; its value is ignored because the directory check
    // below decides.
    std::filesystem::create_directories(*folder, ec);
    if (!std::filesystem::is_directory(*folder, ec)) return {};
    return path;
}

}  // namespace plat

extern "C" {

BOOL WINAPI SHGetSpecialFolderPathA(HWND, LPSTR path, int csidl, BOOL) {
    if (path != nullptr) path[0] = '\0';
    // With the flag left in, no case would match; the folder is created either way.
    if (!CopyOut(plat::SpecialFolderPath(csidl & ~CSIDL_FLAG_CREATE), path)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

HRESULT WINAPI SHGetFolderPathA(HWND, int csidl, HANDLE, DWORD, LPSTR path) {
    if (path == nullptr) return E_INVALIDARG;
    path[0] = '\0';
    int folder = csidl & ~CSIDL_FLAG_CREATE;
    // Tested first so that E_FAIL is left for folder or length failures.
    if (folder != CSIDL_PERSONAL && folder != CSIDL_MYPICTURES) return E_INVALIDARG;
    return CopyOut(plat::SpecialFolderPath(folder), path) ? S_OK : E_FAIL;
}

}
