#include "temp_root.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace mfptest {

TempRoot::TempRoot() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "mfp-root-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
    if (const char* prev = std::getenv("PLATFORM_ROOT")) {
        previous_ = prev;
        hadPrevious_ = true;
    }
    ::setenv("PLATFORM_ROOT", path_.c_str(), 1);
}

TempRoot::~TempRoot() {
    if (hadPrevious_)
        ::setenv("PLATFORM_ROOT", previous_.c_str(), 1);
    else
        ::unsetenv("PLATFORM_ROOT");
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path BinDir() {
    if (const char* d = std::getenv("MFP_BIN_DIR")) return d;
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return ".";
    self[n] = '\0';
    return std::filesystem::path(self).parent_path();
}

}  // namespace mfptest
