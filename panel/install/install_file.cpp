/*
 * Replaces a file by copying to a process-specific temporary name in the target's folder and
 * renaming that copy over the target.
 */
#include "install_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace veltoinstall {

bool InstallFile(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error) {
    namespace fs = std::filesystem;
    error.clear();
    std::string name = ".";
    name += to.filename().string();
    name += ".install";
    name += std::to_string(::getpid());
    const fs::path temp = to.parent_path() / name;
    std::error_code ignored;
    // A leftover of the same name would make the copy fail, since copy_options::none refuses an
    // existing file.
    fs::remove(temp, ignored);
    if (!fs::copy_file(from, temp, fs::copy_options::none, error)) {
        fs::remove(temp, ignored);
        return false;
    }
    if (std::rename(temp.c_str(), to.c_str()) != 0) {
        // errno is taken before the remove, which may change it.
        error.assign(errno, std::generic_category());
        fs::remove(temp, ignored);
        return false;
    }
    return true;
}

}  // namespace veltoinstall
