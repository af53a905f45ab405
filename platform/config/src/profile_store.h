// Internal: profile files on disk and the operations of the profile calls,
// for callers whose texts are in the system code page (the ...A calls) or in
// UTF-8 (the ...W calls, converted at their edge).
#pragma once

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "profile_document.h"
#include "win/error.h"
#include "win/types.h"

namespace plat::profile {

// The file a profile name stands for: a bare name lies in the Windows
// directory, any other name is a Windows path; null means win.ini. Null for
// a name that cannot be mapped.
std::shared_ptr<const std::filesystem::path> ProfilePath(std::optional<std::string_view> name, Encoding caller);

// Reads give nothing when the file, section or key is missing or the file
// cannot be read. Texts are in the caller's encoding.
std::optional<std::string> ReadValue(const std::filesystem::path& file, Encoding caller, std::string_view section,
                                     std::string_view key);
std::vector<std::string> ReadSectionNames(const std::filesystem::path& file, Encoding caller);
std::optional<std::vector<std::string>> ReadKeyNames(const std::filesystem::path& file, Encoding caller,
                                                     std::string_view section);
std::optional<std::vector<std::string>> ReadSectionLines(const std::filesystem::path& file, Encoding caller,
                                                         std::string_view section);

// Each entry sets a key (value given), deletes a key (no value) or a whole
// section (no key); the entries are applied in order, under the file's lock
// and with one replacement of the file (none when nothing changes). Returns
// ERROR_SUCCESS or the error: the folder missing, the file read-only or
// unreadable, the lock not obtained in time, the write failed. On an error
// the file is as it was. A file made by a wide call is UTF-16; an existing
// file keeps its encoding.
struct Entry {
    std::string section;
    std::optional<std::string> key, value;
};
DWORD WriteEntries(const std::filesystem::path& file, Encoding caller, std::span<const Entry> entries);

// The several-keys write of either caller (ProfileKeyA or ProfileKeyW):
// `text` turns one of its texts into the caller's encoding, nothing for
// null. FALSE with the last error set for a null section (nothing written)
// or when the write fails.
template <typename Key, typename Text>
BOOL WriteKeys(std::span<const Key> keys, const std::optional<std::string>& fileName, Encoding caller, Text text) {
    std::vector<Entry> entries;
    entries.reserve(keys.size());
    for (const Key& k : keys) {
        if (k.section == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        entries.push_back({*text(k.section), text(k.key), text(k.value)});
    }
    auto file = ProfilePath(fileName, caller);
    const DWORD rc = file ? WriteEntries(*file, caller, entries) : ERROR_PATH_NOT_FOUND;
    if (rc != ERROR_SUCCESS) {
        SetLastError(rc);
        return FALSE;
    }
    return TRUE;
}

// The leading decimal number of a value (sign allowed; 0 when there is none).
UINT ProfileInt(std::string_view value);
// GetPrivateProfileInt of either caller: the number of the value, or the
// default when there is no file name, section or key, or the value is
// missing or empty.
UINT ReadInt(std::optional<std::string_view> fileName, Encoding caller, std::optional<std::string_view> section,
             std::optional<std::string_view> key, INT defaultValue);

// Copies text into a caller's buffer of `size` characters: cut to size - 1
// characters (never in the middle of a character), NUL-terminated. Returns
// the number of characters copied.
template <typename Char, typename Fit>
DWORD DeliverText(const std::basic_string<Char>& text, Char* buffer, DWORD size, Fit fit) {
    if (buffer == nullptr || size == 0) return 0;
    size_t n = std::min<size_t>(text.size(), size - 1);
    if (n < text.size()) n = fit(text, n);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
    return static_cast<DWORD>(n);
}

// Copies names as "a\0b\0\0". When they do not fit, the list is cut to
// size - 2 characters, closed with two NULs, and size - 2 is returned.
template <typename Char, typename Fit>
DWORD DeliverList(const std::vector<std::basic_string<Char>>& items, Char* buffer, DWORD size, Fit fit) {
    if (buffer == nullptr || size == 0) return 0;
    std::basic_string<Char> all;
    for (const auto& item : items) {
        all += item;
        all += Char(0);
    }
    if (all.empty()) {
        buffer[0] = 0;
        if (size > 1) buffer[1] = 0;
        return 0;
    }
    if (all.size() + 1 <= size) {
        std::copy_n(all.data(), all.size(), buffer);
        buffer[all.size()] = 0;
        return static_cast<DWORD>(all.size());
    }
    if (size < 2) {
        buffer[0] = 0;
        return 0;
    }
    size_t n = fit(all, size - 2);
    std::copy_n(all.data(), n, buffer);
    std::fill(buffer + n, buffer + size, Char(0));
    return size - 2;
}

}  // namespace plat::profile
