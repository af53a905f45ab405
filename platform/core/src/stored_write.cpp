#include "core/stored_write.h"

#include <cerrno>

#include "win/root.h"

namespace plat {

bool AtomicWriteFile(const std::filesystem::path& path, std::string_view content) {
    if (RootSettingInt("disk.full", 0) == 1) {
        errno = ENOSPC;
        return false;
    }
    return AtomicReplaceFile(path, content);
}

}  // namespace plat
