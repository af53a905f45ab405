// The Windows, system, temporary and current directories.
#include <system_error>

#include "file_common.h"
#include "files/path_resolve.h"
#include "path_buffer.h"
#include "win/error.h"
#include "win/paths.h"
#include "win/root.h"

namespace {

// Answers the Win32 queries for the well-known folders and gets or sets the current one. The
// Windows, system and temporary folders are fixed names that CopyFolder copies out as char or
// char16_t, while the current folder is the real one of the process, translated to or from a
// Windows path. The queries share CopyOrNeeded, so they have the same rule for a buffer that is
// too small.
constexpr std::string_view kWindowsDirectory = "C:\\WINDOWS";
constexpr std::string_view kSystemDirectory = "C:\\WINDOWS\\system32";
// Ends in a backslash, unlike the two above, as callers of GetTempPath append a file name
// directly.
constexpr std::string_view kTempPath = "C:\\WINDOWS\\TEMP\\";

// The folders are made with the root; this makes sure the root exists first.
template <class Char>
UINT CopyFolder(std::string_view folder, Char* buffer, UINT size) {
    // Called for its effect alone, and even when the caller only asks for the length.
    plat::Root();
    if constexpr (sizeof(Char) == 1) {
        return plat::CopyOrNeeded<char>(folder, buffer, size);
    } else {
        // Widening byte by byte is correct only while the folder names are pure ASCII.
        std::u16string wide(folder.begin(), folder.end());  // ASCII
        return plat::CopyOrNeeded<char16_t>(wide, buffer, size);
    }
}

}  // namespace

extern "C" {

// The text has 10 characters: a buffer of 11 or more gets it and the result is 10, a smaller or
// null one gets nothing and the result is 11.
UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size) { return CopyFolder(kWindowsDirectory, buffer, size); }
UINT WINAPI GetWindowsDirectoryW(LPWSTR buffer, UINT size) { return CopyFolder(kWindowsDirectory, buffer, size); }
UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size) { return CopyFolder(kSystemDirectory, buffer, size); }
UINT WINAPI GetSystemDirectoryW(LPWSTR buffer, UINT size) { return CopyFolder(kSystemDirectory, buffer, size); }
DWORD WINAPI GetTempPathA(DWORD size, LPSTR buffer) { return CopyFolder(kTempPath, buffer, size); }

DWORD WINAPI GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    std::string windows = plat::ToWindowsPath(cwd);
    // The length is counted in bytes of the ANSI text, so a double-byte character counts as two.
    return plat::CopyOrNeeded<char>(windows, buffer, size);
}

BOOL WINAPI SetCurrentDirectoryA(LPCSTR path) {
    auto target = plat::ResolveFileName(path);
    if (!target) return FALSE;
    std::error_code ec;
    // Existence is tested apart from being a folder, so that a missing name and a plain file get
    // different errors.
    if (!std::filesystem::exists(*target, ec)) {
        SetLastError(plat::MissingNameError(*target));
        return FALSE;
    }
    if (!std::filesystem::is_directory(*target, ec)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    // This changes the folder of the whole process, and with it how later relative names resolve
    // in every thread.
    std::filesystem::current_path(*target, ec);
    // The target was just seen to be a folder, so a failure at this point is reported as denied
    // access.
    if (ec) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

}
