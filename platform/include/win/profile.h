// Profile (INI) files: sections of "key=value" lines, read and written key by
// key. A bare file name lies in the Windows directory (C:\WINDOWS); the
// ...Profile... calls without a file use win.ini there. Section and key names
// match without regard to case; blanks around names and values and one pair
// of quotes around a value are dropped when reading. Every call reads the
// file afresh; writes take the file's lock and replace the file whole, so
// concurrent writers in several processes lose nothing and no reader sees
// half a file. Narrow texts are bytes of the system code page and stay as
// they are; a file that starts with a UTF-16 mark is read and kept as UTF-16.
#pragma once

#include <span>

#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

extern "C" {
// The value (or the default without its trailing blanks), cut to size - 1
// bytes without cutting a character in two. With a null key: the section's
// key names; with a null section: the section names; both as "a\0b\0\0",
// cut to size - 2 when they do not fit (the result is then size - 2).
DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                                      LPCSTR fileName);
// The value's leading decimal number (sign allowed, 0 when there is none);
// the default when the key is missing or empty.
UINT WINAPI GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);
// A null value deletes the key, a null key the whole section. The first write
// makes the file (not its folder); a new section goes at the end, a new key
// at the end of its section, an existing key is rewritten in place. FALSE
// with the error when the folder is missing (ERROR_PATH_NOT_FOUND), the file
// is read-only or unreadable (ERROR_ACCESS_DENIED), another writer holds it
// too long (ERROR_SHARING_VIOLATION) or the write fails (ERROR_WRITE_FAULT);
// the file is then unchanged.
BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);
DWORD WINAPI GetPrivateProfileSectionNamesA(LPSTR buffer, DWORD size, LPCSTR fileName);
// The section's lines as "key=value\0...\0\0", with the same cut as above.
DWORD WINAPI GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR fileName);

UINT WINAPI GetProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue);
DWORD WINAPI GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size);
BOOL WINAPI WriteProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value);

// Wide forms. Sizes count UTF-16 units; a surrogate pair is never cut. An
// existing file keeps its encoding (texts outside the system code page
// become '?' in an 8-bit file); a file made by WritePrivateProfileStringW is
// UTF-16, so that no character is lost.
DWORD WINAPI GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                                      LPCWSTR fileName);
UINT WINAPI GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName);
BOOL WINAPI WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);
}

namespace plat {

// Several keys of one file written as one: the effect of a
// WritePrivateProfileStringA for each (a null value deletes the key, a null
// key the section), in order, under the file's lock and with one
// replacement of the file, none when no value changes. It stands in for the
// system's caching of profile writes, which makes a burst of key writes one
// write of the file. FALSE with the error as WritePrivateProfileStringA
// (ERROR_INVALID_PARAMETER for a null section); the file is then unchanged.
struct ProfileKeyA {
    LPCSTR section;
    LPCSTR key;
    LPCSTR value;
};
BOOL WritePrivateProfileKeysA(std::span<const ProfileKeyA> keys, LPCSTR fileName);
// The same for wide texts: the effect of a WritePrivateProfileStringW for
// each, with one replacement of the file.
struct ProfileKeyW {
    LPCWSTR section;
    LPCWSTR key;
    LPCWSTR value;
};
BOOL WritePrivateProfileKeysW(std::span<const ProfileKeyW> keys, LPCWSTR fileName);

}  // namespace plat

PLAT_API_END
