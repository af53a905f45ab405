// A fresh root for a target's process: a temporary folder named by
// PLATFORM_ROOT before the first platform call, removed at exit.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

namespace fuzz {

inline const std::filesystem::path& TheRoot() {
    static const std::filesystem::path root = [] {
        // In memory where the machine has it: targets that write files run
        // many times faster there.
        std::error_code ec;
        char shm[] = "/dev/shm/mfp-fuzz-XXXXXX";
        char tmp[] = "/tmp/mfp-fuzz-XXXXXX";
        char* pattern = std::filesystem::is_directory("/dev/shm", ec) ? shm : tmp;
        const char* made = ::mkdtemp(pattern);
        if (!made) std::abort();
        ::setenv("PLATFORM_ROOT", made, 1);
        std::filesystem::create_directories(std::filesystem::path(made) / "c" / "windows", ec);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(TheRoot(), ec);
        });
        return std::filesystem::path(made);
    }();
    return root;
}

// Writes a file of the root through a new file renamed into place, as every
// writer of the system does (a new inode, so no reader's cache keeps the old
// content).
inline void PutFile(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::path tmp = file;
    tmp += ".fuzz-new";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::rename(tmp, file);
}

inline std::string GetFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace fuzz
