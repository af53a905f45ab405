/*
 * Shares one cancel flag per job between processes, as an atomic word at the start of a small
 * mapped file named after the job id. The side that calls Create owns the file and may set the
 * flag or remove the file; a side that calls Map only polls it. A flag whose file could not be
 * mapped reads as not cancelled.
 */
#include "spooler_client/spooler_job_flag.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "win/root.h"

namespace plat::spool {

namespace {

constexpr size_t kSize = 4096;

std::filesystem::path FileOf(DWORD jobId) { return Root() / "run" / ("spool-job-" + std::to_string(jobId)); }

std::atomic<std::uint32_t>* MapFile(DWORD jobId, bool create) {
    const auto path = FileOf(jobId);
    int fd = create ? ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)
                    : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // The truncated file is empty, and touching a mapping past the file's end raises SIGBUS.
    // Growing it also fills it with zeros, so a new flag starts as not cancelled.
    if (create && ::ftruncate(fd, kSize) != 0) {
        ::close(fd);
        return nullptr;
    }
    void* p = ::mmap(nullptr, kSize, create ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    return p == MAP_FAILED ? nullptr : static_cast<std::atomic<std::uint32_t>*>(p);
}

}  // namespace

JobFlag JobFlag::Create(DWORD jobId) {
    JobFlag f;
    f.word_ = MapFile(jobId, true);
    f.jobId_ = jobId;
    f.owner_ = true;
    return f;
}

JobFlag JobFlag::Map(DWORD jobId) {
    JobFlag f;
    f.word_ = MapFile(jobId, false);
    f.jobId_ = jobId;
    return f;
}

JobFlag::JobFlag(JobFlag&& other) noexcept { *this = std::move(other); }

JobFlag& JobFlag::operator=(JobFlag&& other) noexcept {
    if (this != &other) {
        if (word_ != nullptr) ::munmap(word_, kSize);
        word_ = other.word_;
        jobId_ = other.jobId_;
        owner_ = other.owner_;
        // Leaves the source without a mapping, so that its destructor does not unmap the word
        // taken over here.
        other.word_ = nullptr;
    }
    return *this;
}

JobFlag::~JobFlag() {
    if (word_ != nullptr) ::munmap(word_, kSize);
}

bool JobFlag::Cancelled() const { return word_ != nullptr && word_->load() != 0; }

void JobFlag::SetCancelled() {
    // The owner test matters: Map gives a read-only page, and a store to it would crash.
    if (word_ != nullptr && owner_) word_->store(1);
}

void JobFlag::Remove() {
    if (!owner_) return;
    std::error_code ec;
    std::filesystem::remove(FileOf(jobId_), ec);
}

}  // namespace plat::spool
