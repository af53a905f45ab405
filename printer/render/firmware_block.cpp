/*
 * Loads one small binary file from the system32 folder under the Windows directory, giving an
 * empty vector for a missing, unreadable, empty or oversized file alike.
 */
#include "firmware_block.h"

#include <string>

#include "win/files.h"
#include "win/handles.h"
#include "win/paths.h"

namespace render {

std::vector<BYTE> ReadFirmwareBlock() {
    char windows[MAX_PATH] = {};
    const UINT n = GetWindowsDirectoryA(windows, MAX_PATH);
    // A result of MAX_PATH or more is the length needed, and the buffer then holds no usable path.
    if (n == 0 || n >= MAX_PATH) return {};
    const std::string path = std::string(windows) + "\\system32\\DVTQ8100.bin";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::vector<BYTE> data;
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    if (size != INVALID_FILE_SIZE && high == 0 && size > 0 && size < kFirmwareBlockLimit) {
        data.resize(size);
        DWORD read = 0;
        // A short read counts as a failure, so a partial block is not returned.
        if (!ReadFile(file, data.data(), size, &read, nullptr) || read != size) data.clear();
    }
    CloseHandle(file);
    return data;
}

}  // namespace render
