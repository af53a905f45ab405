// A fresh platform root for one test: a new temporary folder named by
// PLATFORM_ROOT while the object lives, removed afterwards (with the spooler
// service that a test started in it).
#pragma once

#include <filesystem>
#include <string>

namespace mfptest {

class TempRoot {
public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder of Windows drive C: inside the root.
    std::filesystem::path c() const { return path_ / "c"; }

private:
    std::filesystem::path path_;
    std::string previous_;
    bool hadPrevious_ = false;
};

// Folder of the built programs and libraries ($MFP_BIN_DIR, set by CTest).
std::filesystem::path BinDir();

}  // namespace mfptest
