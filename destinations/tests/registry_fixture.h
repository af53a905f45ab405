// Test helpers that set up a machine as an installer would: registry values
// and program files inside the test's root.
#pragma once

#include <filesystem>
#include <string>

#include "win/registry.h"

namespace destinationstest {

// Creates the key (and its parents) and sets one text value; an empty name
// sets the default value.
void SetRegistryText(HKEY root, const std::string& subKey, const std::string& valueName, const std::string& text);
void CreateRegistryKey(HKEY root, const std::string& subKey);

// An empty file at a Windows path of the root ("c:\x\y.exe"), folders made.
void CreateEmptyFile(const std::string& windowsPath);

// Registers an App Paths entry whose default value is `path`, and makes the
// file unless told not to.
void InstallProgram(const std::string& executable, const std::string& path, bool createFile = true);

std::string ReadWholeText(const std::filesystem::path& path);

}  // namespace destinationstest
