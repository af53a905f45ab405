// Temporary file names: "<folder>\<prefix><hex>.tmp".
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "file_common.h"
#include "files/path_resolve.h"
#include "win/codepage.h"
#include "win/error.h"
#include "win/paths.h"
#include "win/system.h"

namespace {

// At most the first three characters of the prefix, in UTF-8.
std::string ShortPrefix(std::string_view prefixUtf8) {
    size_t i = 0;
    for (int chars = 0; chars < 3 && i < prefixUtf8.size(); ++chars) {
        ++i;
        while (i < prefixUtf8.size() && (static_cast<unsigned char>(prefixUtf8[i]) & 0xC0) == 0x80) ++i;
    }
    return std::string(prefixUtf8.substr(0, i));
}

// The file's Windows name (system code page) for one number.
std::string TempName(const std::string& folderUtf8, const std::string& prefixUtf8, UINT number) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", number & 0xFFFFu);
    return plat::Utf8ToAnsi(folderUtf8 + prefixUtf8 + hex + ".tmp");
}

}  // namespace

extern "C" {

UINT WINAPI GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR tempFileName) {
    if (path == nullptr || tempFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto folder = plat::ResolveWindowsPath(path);
    std::error_code ec;
    if (!folder || !std::filesystem::is_directory(*folder, ec)) {
        SetLastError(ERROR_DIRECTORY);
        return 0;
    }
    // Work in UTF-8: a trail byte of a double-byte character may equal '\'.
    std::string folderUtf8 = plat::AnsiToUtf8(path);
    if (!folderUtf8.empty() && folderUtf8.back() != '\\' && folderUtf8.back() != '/') folderUtf8 += '\\';
    std::string prefixUtf8 = ShortPrefix(plat::AnsiToUtf8(prefix != nullptr ? prefix : ""));

    auto deliver = [&](const std::string& name) -> bool {
        if (name.size() + 1 > MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return false;
        }
        std::memcpy(tempFileName, name.c_str(), name.size() + 1);
        return true;
    };

    if (unique != 0) return deliver(TempName(folderUtf8, prefixUtf8, unique)) ? unique : 0;

    // Try numbers from the tick count on; O_EXCL makes each claim atomic, so
    // processes and threads racing for a name each get their own.
    UINT number = GetTickCount() & 0xFFFFu;
    for (UINT tries = 0; tries < 0xFFFFu; ++tries, number = (number & 0xFFFFu) + 1) {
        if ((number & 0xFFFFu) == 0) number = 1;
        std::string name = TempName(folderUtf8, prefixUtf8, number);
        if (name.size() + 1 > MAX_PATH) return deliver(name) ? number : 0;
        auto file = plat::ResolveWindowsPath(name);
        if (!file) {
            SetLastError(ERROR_DIRECTORY);
            return 0;
        }
        int fd = ::open(file->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            plat::SetLastErrorFromErrno(errno, *file);
            return 0;
        }
        ::close(fd);
        deliver(name);
        return number;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

}
