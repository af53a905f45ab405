// The panel program's settings file: a profile (INI) file beside the program,
// named by the program's path with its extension replaced by ".INI". Every
// read and write opens the file afresh, so each read sees every earlier write
// of any thread or process; nothing of the file is kept between calls.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace destinations {

// "Z:\x\VELTO" -> "Z:\x\VELTO.INI"; "c:\x\velto.exe" -> "c:\x\velto.INI".
std::string SettingsFileNameFor(const std::string& programPath);

class SettingsFile {
public:
    explicit SettingsFile(std::string fileName) : fileName_(std::move(fileName)) {}

    const std::string& FileName() const { return fileName_; }
    bool Exists() const;

    // Missing keys (and, for integers, texts that are no number) give the default.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& fallback) const;
    int ReadInteger(const std::string& section, const std::string& key, int fallback) const;
    bool ReadBool(const std::string& section, const std::string& key, bool fallback) const;
    // The value, or nothing when the key is missing.
    std::optional<std::string> ReadIfPresent(const std::string& section, const std::string& key) const;

    // False when the file could not be written (it is then unchanged).
    bool WriteString(const std::string& section, const std::string& key, const std::string& value) const;
    bool WriteInteger(const std::string& section, const std::string& key, int value) const;
    bool WriteBool(const std::string& section, const std::string& key, bool value) const;

    // True once a write through this accessor or a copy of it failed.
    bool WriteFailed() const { return *writeFailed_; }

private:
    std::string fileName_;
    std::shared_ptr<bool> writeFailed_ = std::make_shared<bool>(false);
};

}  // namespace destinations
