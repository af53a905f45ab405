/*
 * Sets up registry keys and files for the tests and reads files back as raw bytes. The helpers
 * return nothing, so a failed ASSERT inside one ends that helper only and the calling test runs
 * on.
 */
#include "registry_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "destinations/ap_list.h"
#include "win/files.h"

namespace destinationstest {

void CreateRegistryKey(HKEY root, const std::string& subKey) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << subKey;
    RegCloseKey(key);
}

void SetRegistryText(HKEY root, const std::string& subKey, const std::string& valueName, const std::string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << subKey;
    // The size counts the terminating NUL, which belongs to REG_SZ data. EXPECT lets the code go
    // on after a failure, so the key is still closed.
    EXPECT_EQ(RegSetValueExA(key, valueName.empty() ? nullptr : valueName.c_str(), 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// The search starts at index 3, behind "c:\", so the drive itself is never created. Folder results
// are ignored because a level may already exist; a missing one shows when the file is opened.
void CreateEmptyFile(const std::string& windowsPath) {
    // Make each folder level of the path, then the file.
    for (std::size_t slash = windowsPath.find('\\', 3); slash != std::string::npos;
         slash = windowsPath.find('\\', slash + 1))
        CreateDirectoryA(windowsPath.substr(0, slash).c_str(), nullptr);
    HANDLE file = CreateFileA(windowsPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << windowsPath;
    CloseHandle(file);
}

void InstallProgram(const std::string& executable, const std::string& path, bool createFile) {
    SetRegistryText(HKEY_LOCAL_MACHINE, std::string(destinations::kAppPathsKey) + executable, "", path);
    // Without the file, the entry stands for a program that is registered but gone from the disk.
    if (createFile) CreateEmptyFile(path);
}

std::string ReadWholeText(const std::filesystem::path& path) {
    // Binary mode keeps the line ends as stored, which a byte comparison needs. A file that can't
    // be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace destinationstest
