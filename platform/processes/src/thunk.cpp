// Stand-in for the flat-thunk connection: checks that the 16-bit partner
// library is installed.
#include "win/thunk.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "files/path_resolve.h"
#include "win/error.h"
#include "win/module.h"
#include "win/paths.h"

namespace {

bool PartnerInstalled(LPCSTR library16) {
    char folder[MAX_PATH];
    const UINT length = GetSystemDirectoryA(folder, sizeof folder);
    if (length == 0 || length >= sizeof folder) return false;
    const std::string name(library16);
    // A bare file name only: the partner is looked for in the system directory.
    if (name.empty() || name.find_first_of("\\/:") != std::string::npos) return false;
    const auto path = plat::ResolveWindowsPath(std::string(folder, length) + "\\" + name);
    std::error_code ec;
    return path && std::filesystem::is_regular_file(*path, ec);
}

}  // namespace

extern "C" BOOL WINAPI ThunkConnect32(THUNK_DATA32* thunkData, LPCSTR thunkData16Name, LPCSTR library16,
                                      LPCSTR library32, HINSTANCE /*instance*/, DWORD reason) {
    if (thunkData == nullptr || thunkData16Name == nullptr || library16 == nullptr || library32 == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (reason == DLL_PROCESS_DETACH) {
        thunkData->connected = 0;
        return TRUE;
    }
    if (!PartnerInstalled(library16)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (reason == DLL_PROCESS_ATTACH) thunkData->connected = 1;
    return TRUE;
}
