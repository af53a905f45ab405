// The 16/32-bit file functions, on the handles of CreateFileA.
#include <cstdint>

#include "win/error.h"
#include "win/files.h"

namespace {

// Handles are small numbers (see the handle table), so they fit an HFILE.
HANDLE ToHandle(HFILE file) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(file)); }

// The failure value is mapped by name; other handles are narrowed to the integer type, and
// ToHandle widens them back.
HFILE ToHfile(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? HFILE_ERROR : static_cast<HFILE>(reinterpret_cast<std::intptr_t>(handle));
}

// Folds the success flag and the byte count of ReadFile into one number: the count, or HFILE_ERROR
// on failure. A result of 0 is a successful read that got nothing.
LONG ReadCount(HFILE file, LPVOID buffer, DWORD count) {
    DWORD got = 0;
    return ReadFile(ToHandle(file), buffer, count, &got, nullptr) ? static_cast<LONG>(got) : HFILE_ERROR;
}

LONG WriteCount(HFILE file, LPCSTR buffer, DWORD count) {
    DWORD put = 0;
    return WriteFile(ToHandle(file), buffer, count, &put, nullptr) ? static_cast<LONG>(put) : HFILE_ERROR;
}

}  // namespace

extern "C" {

HFILE WINAPI _lcreat(LPCSTR name, int attributes) {
    // Only the lowest attribute bit, read-only, is looked at.
    DWORD flags = (attributes & 1) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    return ToHfile(CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               CREATE_ALWAYS, flags, nullptr));
}

HFILE WINAPI _lopen(LPCSTR name, int mode) {
    // The low two bits choose the access and the sharing bits above them are masked off: 0x42 & 3
    // is 2, OF_READWRITE. Any value other than write or read-write opens for reading.
    DWORD access = (mode & 3) == OF_WRITE       ? GENERIC_WRITE
                   : (mode & 3) == OF_READWRITE ? GENERIC_READ | GENERIC_WRITE
                                                : GENERIC_READ;
    return ToHfile(CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Success is 0 here, the reverse of the BOOL that CloseHandle returns.
HFILE WINAPI _lclose(HFILE file) { return CloseHandle(ToHandle(file)) ? 0 : HFILE_ERROR; }

UINT WINAPI _lread(HFILE file, LPVOID buffer, UINT count) {
    // HFILE_ERROR, -1, reaches the caller as 0xFFFFFFFF because the return type is unsigned.
    return static_cast<UINT>(ReadCount(file, buffer, count));
}

UINT WINAPI _lwrite(HFILE file, LPCSTR buffer, UINT count) {
    return static_cast<UINT>(WriteCount(file, buffer, count));
}

LONG WINAPI _hread(HFILE file, LPVOID buffer, LONG count) {
    // A negative count has to be stopped before the cast, which would turn -1 into a request for
    // 4294967295 bytes.
    if (count < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return HFILE_ERROR;
    }
    return ReadCount(file, buffer, static_cast<DWORD>(count));
}

LONG WINAPI _hwrite(HFILE file, LPCSTR buffer, LONG count) {
    // Same rule as in _hread: the count is signed here but unsigned in WriteFile.
    if (count < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return HFILE_ERROR;
    }
    return WriteCount(file, buffer, static_cast<DWORD>(count));
}

LONG WINAPI _llseek(HFILE file, LONG offset, int origin) {
    // The origins 0, 1 and 2 have the same meaning as FILE_BEGIN, FILE_CURRENT and FILE_END, so
    // the number is passed on unchanged. With no high part the offset is signed and can move
    // backwards.
    DWORD position = SetFilePointer(ToHandle(file), offset, nullptr, static_cast<DWORD>(origin));
    return position == INVALID_SET_FILE_POINTER ? HFILE_ERROR : static_cast<LONG>(position);
}

}
