// The standard folders of the Windows namespace (all inside the root),
// temporary file names, the current directory, the user's special folders and
// the file name of a loaded module.
//
// Root setting read here:
//   user   the user name in "C:\Documents and Settings\<user>" (default "User")
#pragma once

#include <string>

#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

#ifndef ERROR_BUFFER_OVERFLOW
#define ERROR_BUFFER_OVERFLOW 111L
#endif
#ifndef ERROR_DIRECTORY
#define ERROR_DIRECTORY 267L
#endif

using HRESULT = LONG;
#ifndef S_OK
#define S_OK static_cast<HRESULT>(0)
#endif
#ifndef E_FAIL
#define E_FAIL static_cast<HRESULT>(0x80004005u)
#endif
#ifndef E_INVALIDARG
#define E_INVALIDARG static_cast<HRESULT>(0x80070057u)
#endif

#define CSIDL_PERSONAL 0x0005
#define CSIDL_MYPICTURES 0x0027
#define CSIDL_FLAG_CREATE 0x8000
#define SHGFP_TYPE_CURRENT 0u

extern "C" {
// Directory queries: on success the length without the NUL; when the buffer
// is too small, the size needed including the NUL (the buffer is untouched).
UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size);  // "C:\WINDOWS"
UINT WINAPI GetWindowsDirectoryW(LPWSTR buffer, UINT size);
UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size);  // "C:\WINDOWS\system32"
UINT WINAPI GetSystemDirectoryW(LPWSTR buffer, UINT size);
DWORD WINAPI GetTempPathA(DWORD size, LPSTR buffer);  // "C:\WINDOWS\TEMP\"
DWORD WINAPI GetCurrentDirectoryA(DWORD size, LPSTR buffer);
BOOL WINAPI SetCurrentDirectoryA(LPCSTR path);

// "<path>\<up to 3 characters of prefix><hex number>.tmp" into a buffer of
// MAX_PATH bytes. With unique 0 a free number is chosen and the empty file is
// created (atomically, so two processes never get the same name); otherwise
// the name is only formed. Returns the number used, 0 on failure
// (ERROR_DIRECTORY when the folder does not exist).
UINT WINAPI GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR tempFileName);

// A module's real location as "Z:\..." (or "C:\..." inside the root); a null
// module is the program. A name that does not fit is cut (still NUL-terminated),
// the size is returned and the last error is ERROR_INSUFFICIENT_BUFFER.
DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

// CSIDL_PERSONAL "C:\Documents and Settings\<user>\My Documents" and
// CSIDL_MYPICTURES "...\My Documents\My Pictures" into a MAX_PATH buffer.
// The folders of a user's profile exist as on Windows: they are made when
// first asked for, whatever the create flag says.
BOOL WINAPI SHGetSpecialFolderPathA(HWND owner, LPSTR path, int csidl, BOOL create);
HRESULT WINAPI SHGetFolderPathA(HWND owner, int csidl, HANDLE token, DWORD flags, LPSTR path);
}

namespace plat {

// The Windows form of a special folder (CSIDL_* without flags), made when
// missing; empty for an unknown folder or when it cannot be made.
std::string SpecialFolderPath(int csidl);

}  // namespace plat

PLAT_API_END
