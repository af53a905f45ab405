// Internal: a job's cancel word, shared by the service and the job's owner
// through a small mapped file Root()/run/spool-job-<id>, so that the owner
// (a driver asking between drawing calls) knows of a cancel from any process
// without asking the service.
#pragma once

#include <atomic>
#include <cstdint>

#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::spool {

class JobFlag {
public:
    // The service makes the word (writable); an owner maps it read-only.
    static JobFlag Create(DWORD jobId);
    static JobFlag Map(DWORD jobId);
    JobFlag() = default;
    JobFlag(JobFlag&& other) noexcept;
    JobFlag& operator=(JobFlag&& other) noexcept;
    ~JobFlag();
    JobFlag(const JobFlag&) = delete;
    JobFlag& operator=(const JobFlag&) = delete;

    bool Valid() const { return word_ != nullptr; }
    bool Cancelled() const;
    void SetCancelled();  // service only
    // Removes the file (the service, when the job is gone).
    void Remove();

private:
    std::atomic<std::uint32_t>* word_ = nullptr;
    DWORD jobId_ = 0;
    bool owner_ = false;
};

}  // namespace plat::spool

PLAT_API_END
