/*
 * Keeps settings in an INI file through the Windows profile calls. Integers and booleans are
 * stored as text: the typed readers all go through ReadString and the typed writers through
 * WriteString, which also records a failed write in a flag that no later success here clears.
 */
#include "destinations/settings_file.h"

#include <charconv>
#include <vector>

#include "win/files.h"
#include "win/profile.h"

namespace destinations {

std::string SettingsFileNameFor(const std::string& programPath) {
    // A dot starts an extension only after the last slash, so the dot in "c:\v1.2\VELTO" stays and
    // ".INI" is appended.
    const std::size_t folderEnd = programPath.find_last_of("\\/");
    const std::size_t dot = programPath.rfind('.');
    const bool hasExtension = dot != std::string::npos && (folderEnd == std::string::npos || dot > folderEnd);
    return (hasExtension ? programPath.substr(0, dot) : programPath) + ".INI";
}

bool SettingsFile::Exists() const {
    const DWORD attributes = GetFileAttributesA(fileName_.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string SettingsFile::ReadString(const std::string& section, const std::string& key,
                                     const std::string& fallback) const {
    // The buffer grows from 512 to 2048, 8192 and so on. With 512 bytes, a length of 509 is
    // accepted and 510 asks again; at 2,097,152 bytes the loop ends whatever the length.
    std::vector<char> buffer(512);
    for (;;) {
        const DWORD length = GetPrivateProfileStringA(section.c_str(), key.c_str(), fallback.c_str(), buffer.data(),
                                                      static_cast<DWORD>(buffer.size()), fileName_.c_str());
        // A value that filled the buffer may have been cut: ask again with more room.
        if (length + 2 < buffer.size() || buffer.size() >= (1u << 20)) return std::string(buffer.data(), length);
        buffer.resize(buffer.size() * 4);
    }
}

int SettingsFile::ReadInteger(const std::string& section, const std::string& key, int fallback) const {
    const std::string text = ReadString(section, key, std::string());
    int value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // std::from_chars takes a minus sign but no plus, so a leading plus is skipped by hand.
    if (first != last && *first == '+') ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    // The whole text must be one integer that fits an int: "12ab", an empty value and an overflow
    // all give the fallback.
    if (error != std::errc() || end != last || first == last) return fallback;
    return value;
}

bool SettingsFile::ReadBool(const std::string& section, const std::string& key, bool fallback) const {
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

std::optional<std::string> SettingsFile::ReadIfPresent(const std::string& section, const std::string& key) const {
    // Two different defaults: a key that is there gives the same text for both.
    const std::string first = ReadString(section, key, "\x01");
    if (first != "\x01") return first;
    const std::string second = ReadString(section, key, "\x02");
    if (second != "\x02") return second;
    return std::nullopt;
}

bool SettingsFile::WriteString(const std::string& section, const std::string& key, const std::string& value) const {
    const bool written =
        WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), fileName_.c_str()) != FALSE;
    // The flag sits behind a pointer, which lets a const method set it.
    if (!written) *writeFailed_ = true;
    return written;
}

bool SettingsFile::WriteInteger(const std::string& section, const std::string& key, int value) const {
    return WriteString(section, key, std::to_string(value));
}

bool SettingsFile::WriteBool(const std::string& section, const std::string& key, bool value) const {
    return WriteString(section, key, value ? "1" : "0");
}

}  // namespace destinations
