// A file written through the platform's file layer under a temporary name
// beside its target and put in place only when it is complete: Commit
// replaces the target (an older file of that name stays until then); a
// file that is not committed is removed when the object goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::imaging {

class OutputFile {
public:
    explicit OutputFile(std::string target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file; false when it cannot be created.
    bool Open();
    // Each false (a write refused or cut short, a disk full) sticks: Commit
    // then fails too.
    bool Write(const void* data, std::size_t size);
    bool Read(void* data, std::size_t size, std::size_t& got);
    bool Seek(std::uint64_t position);
    std::uint64_t Position() const { return position_; }
    std::uint64_t Size() const { return size_; }
    bool Failed() const { return failed_; }

    // Closes the file and renames it to the target, replacing an older one.
    // With `flush` the data are on the disk before the rename; without, a
    // later FlushWholeFile of the target does that.
    bool Commit(bool flush = true);
    const std::string& Target() const { return target_; }
    const std::string& TemporaryName() const { return temporary_; }

private:
    void Discard();

    std::string target_;
    std::string temporary_;
    HANDLE handle_ = nullptr;
    std::uint64_t position_ = 0;
    std::uint64_t size_ = 0;
    bool failed_ = false;
};

// Writes `data` as the whole file `target` the same way.
bool WriteWholeFile(const std::string& target, const void* data, std::size_t size, bool flush = true);
// Puts what was written to the file on the disk; false when that fails.
bool FlushWholeFile(const std::string& windowsPath);
// The whole file through the platform's file layer; false when it cannot be read.
bool ReadWholeFile(const std::string& windowsPath, std::vector<BYTE>& data);

}  // namespace plat::imaging

PLAT_API_END
