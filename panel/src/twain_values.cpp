/*
 * Stores and fetches values under the TWAIN registry key and moves to an INI file when a registry
 * write fails. A failed write turns the fallback on, and the file is chosen if no SAVEPATH can be
 * read; reads then take their result from it. A later successful write turns the fallback off. The
 * mutex guards the flag and the file name and is not held during registry calls.
 */
#include "twain_values.h"

#include <cstring>

#include "driver_binding/twain_key.h"
#include "win/files.h"
#include "win/profile.h"
#include "win/registry.h"

namespace velto {

namespace {

// The data as the text the fallback file holds.
std::string DataAsText(const void* data, DWORD length, int kind) {
    if (kind == kTwainNumber) {
        DWORD value = 0;
        // Copies at most four bytes; shorter data leaves the rest of the value zero.
        std::memcpy(&value, data, length < sizeof value ? length : sizeof value);
        return std::to_string(value);
    }
    const char* text = static_cast<const char*>(data);
    // Stops at the null that `length` may include, or at `length` when there is none.
    return std::string(text, strnlen(text, length));
}

}  // namespace

bool TwainValues::TwainFileFallback() const {
    std::lock_guard lock(mutex_);
    return fallback_ != 0;
}

std::string TwainValues::TwainFileName() const {
    std::lock_guard lock(mutex_);
    return fileName_;
}

int TwainValues::WriteTwainValue(const char* name, const void* data, DWORD length, int kind) {
    bool written = false;
    {
        plat::ScopedKey key;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kTwainKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key.handle,
                            nullptr) == ERROR_SUCCESS) {
            const DWORD type = kind == kTwainNumber ? REG_DWORD : REG_EXPAND_SZ;
            // A number is written as four bytes whatever `length` says, so `data` must hold that
            // many.
            const DWORD size = kind == kTwainNumber ? sizeof(DWORD) : length;
            written = RegSetValueExA(key.handle, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
        }
    }
    std::unique_lock lock(mutex_);
    if (written) {
        // fileName_ keeps its old text here, which is why readers test fallback_ as well.
        fallback_ = 0;
        return 1;
    }
    if (fallback_ == 0) {
        fileName_.clear();
        fallback_ = 1;
        // ReadTwainValue takes the same non-recursive mutex, so holding it here would deadlock.
        // The file name was cleared first, so this read answers from the registry and not from the
        // file.
        lock.unlock();
        char savePath[50] = {};
        ReadTwainValue("SAVEPATH", savePath, sizeof savePath, kTwainText);
        lock.lock();
        if (savePath[0] == '\0') {
            CreateDirectoryA(kTwainFallbackFolder, nullptr);
            fileName_ = kTwainFallbackFile;
            WritePrivateProfileStringA("TWAIN", "SAVEPATH", "c:\\temp\\", kTwainFallbackFile);
        }
    }
    if (fileName_ == kTwainFallbackFile)
        WritePrivateProfileStringA("TWAIN", name, DataAsText(data, length, kind).c_str(), kTwainFallbackFile);
    return 0;
}

int TwainValues::ReadTwainValue(const char* name, void* buffer, DWORD size, int kind) {
    std::memset(buffer, 0, size);
    bool read = false;
    {
        plat::ScopedKey key;
        LONG opened = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kTwainKey, 0, nullptr, 0, KEY_READ, nullptr, &key.handle,
                                      nullptr);
        // Opening alone can still succeed where the create call is refused.
        if (opened != ERROR_SUCCESS) opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kTwainKey, 0, KEY_READ, &key.handle);
        if (opened == ERROR_SUCCESS) {
            DWORD got = size;
            read = RegQueryValueExA(key.handle, name, nullptr, nullptr, static_cast<LPBYTE>(buffer), &got) ==
                   ERROR_SUCCESS;
            // A failed query, for instance with too small a buffer, may leave bytes behind.
            if (!read) std::memset(buffer, 0, size);
        }
    }
    std::lock_guard lock(mutex_);
    if (fallback_ == 1 && fileName_ == kTwainFallbackFile) {
        std::memset(buffer, 0, size);
        if (kind == kTwainText) {
            // Text from the file is cut to 59 characters and a null, even in a larger buffer.
            const DWORD room = size < 60 ? size : 60;
            if (room > 0) GetPrivateProfileStringA("TWAIN", name, "", static_cast<char*>(buffer), room, kTwainFallbackFile);
        } else if (size >= sizeof(DWORD)) {
            const DWORD value = GetPrivateProfileIntA("TWAIN", name, 0, kTwainFallbackFile);
            std::memcpy(buffer, &value, sizeof value);
        }
    }
    // Speaks of the registry alone, even when the buffer now holds the file's value.
    return read ? 1 : 0;
}

}  // namespace velto
