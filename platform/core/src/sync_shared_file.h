// Internal: named shared memory with the lifetime of a Windows kernel object,
// the storage behind named mutexes and shared sections.
//
// Each object is a file <dir>/<file name> mapped by every process that holds
// it open. Every holder keeps a shared flock on the file, so the kernel ends
// a holder's share when its process ends, however it ends. Opening, creating
// and the last close run under an exclusive lock on <dir>/guard.lock: an
// opener that can lock the file exclusively knows that nobody holds it (it
// was left behind by processes that ended) and starts a fresh object, and
// the last closer removes the file. So no state outlives its last holder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// File name for a kernel object name: "Global\" or "Local\" dropped, every
// byte other than ASCII letters, digits, '_' and '-' written as %XX (so no
// name can reach outside the folder or meet another's file). Nothing, with
// the last error set, for an empty name or one too long for a file name.
std::optional<std::string> ObjectFileName(std::string_view name);

class SharedFile {
public:
    enum class Mode { CreateOrOpen, OpenExisting };
    // Runs once on the zeroed memory of a new object, before any other
    // process can open it; false abandons the creation.
    using Initializer = std::function<bool(void* memory)>;

    // Opens the object, creating it (zero-filled, size bytes) when the mode
    // allows. Null with the last error set on failure: ERROR_FILE_NOT_FOUND
    // (OpenExisting and nobody holds it), ERROR_INVALID_DATA (an existing
    // object of another size), ERROR_DISK_FULL, ERROR_ACCESS_DENIED...
    static std::unique_ptr<SharedFile> Open(const std::filesystem::path& dir, const std::string& fileName,
                                            std::size_t size, Mode mode, const Initializer& init, bool* created);
    // Ends this holder's share; the last holder removes the object.
    ~SharedFile();
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;

    void* data() const { return memory_; }
    std::size_t size() const { return size_; }
    // Leaves the memory mapped after the close (for a lock that a thread of
    // this process still holds: the kernel's list of robust locks that the
    // thread holds points into it).
    void KeepMappedAfterClose() { keepMapped_ = true; }

    // Fork support: a forked child takes a share of its own in every object
    // it inherited, so that its parent's close does not end the child's use.
    void TakeShareInChild();

private:
    SharedFile() = default;

    std::filesystem::path dir_;
    std::string path_;
    int fd_ = -1;
    int holderPid_ = 0;  // the process whose share fd_ carries
    void* memory_ = nullptr;
    std::size_t size_ = 0;
    bool keepMapped_ = false;
};

}  // namespace plat
