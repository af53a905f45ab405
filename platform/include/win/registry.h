// The registry: keys and values of HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER
// (HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\Software\Classes), kept for every
// process of the root in $PLATFORM_ROOT/registry.reg (REGEDIT4 text, names
// and strings in the system code page). Every call sees what other processes
// wrote before it.
#pragma once

#include <string_view>

#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

using REGSAM = DWORD;
using LSTATUS = LONG;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u));

// Value types.
#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u

// Access rights of a key handle.
#ifndef DELETE
#define DELETE 0x00010000u
#endif
#ifndef READ_CONTROL
#define READ_CONTROL 0x00020000u
#endif
#ifndef WRITE_DAC
#define WRITE_DAC 0x00040000u
#endif
#ifndef WRITE_OWNER
#define WRITE_OWNER 0x00080000u
#endif
#ifndef MAXIMUM_ALLOWED
#define MAXIMUM_ALLOWED 0x02000000u
#endif
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_READ 0x00020019u
#define KEY_EXECUTE 0x00020019u
#define KEY_WRITE 0x00020006u
#define KEY_ALL_ACCESS 0x000F003Fu

// RegCreateKeyExA options and dispositions.
#define REG_OPTION_NON_VOLATILE 0u
#define REG_OPTION_VOLATILE 1u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

extern "C" {
// Results are error codes (ERROR_SUCCESS on success). A key that does not
// exist gives ERROR_FILE_NOT_FOUND from the open; a value that does not exist
// gives ERROR_FILE_NOT_FOUND from the query on an open key; an operation on
// a handle whose key was deleted gives ERROR_KEY_DELETED. A key made read-only
// (plat::SetRegistryKeyReadOnly) refuses write access with ERROR_ACCESS_DENIED.
// A damaged registry file (a line that cannot be read as REGEDIT4) reads as
// the keys and values in it that can be read, is reported once on standard
// error with the file and its first bad line, and refuses every write with
// ERROR_BADDB until it is mended, so that nothing stored in it is overwritten.
// A file without the REGEDIT4 header, or that cannot be read, reads as empty.
LONG WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result);
// Keeps to Windows' limits: a key's own name of at most 255 characters, at
// most 512 levels below the hive's root (HKEY_CLASSES_ROOT is two levels
// down); a longer name or a deeper key is refused with ERROR_INVALID_PARAMETER.
LONG WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM desired,
                            LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
// With a null data buffer and a size pointer: the size needed. A buffer too
// small: ERROR_MORE_DATA and the size needed. Strings are given as stored (a
// REG_SZ set with its NUL counts the NUL); when the buffer has room beyond a
// string stored without one, a NUL is added there (not counted).
LONG WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                             LPDWORD dataSize);
LONG WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);
// Subkeys in the order of their names without regard to case. nameSize: in,
// the buffer size with room for the NUL; out, the name's length without it.
LONG WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPSTR keyClass,
                          LPDWORD classSize, PFILETIME lastWriteTime);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise).
LONG WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey);
LONG WINAPI RegCloseKey(HKEY key);
}

namespace plat {

// Makes a key and everything below it read-only (as HKEY_LOCAL_MACHINE is to
// a standard user) or writable again, for every process of the root. The key
// need not exist. Kept in $PLATFORM_ROOT/registry.readonly, one full key
// name per line, in upper case ("HKEY_LOCAL_MACHINE\SOFTWARE\...").
bool SetRegistryKeyReadOnly(HKEY root, std::string_view subKey, bool readOnly);

// An open key closed when the holder goes; `handle` is filled by the open call.
struct ScopedKey {
    HKEY handle = nullptr;
    ScopedKey() = default;
    ScopedKey(const ScopedKey&) = delete;
    ScopedKey& operator=(const ScopedKey&) = delete;
    ~ScopedKey() {
        if (handle) RegCloseKey(handle);
    }
};

}  // namespace plat

PLAT_API_END
