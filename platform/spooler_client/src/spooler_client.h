// Internal (client side): a printer handle, which is one connection to the
// spooler service.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "core/kernel_object.h"
#include "spooler_client/spooler_job_flag.h"
#include "spooler_client/spooler_wire.h"
#include "win/error.h"
#include "win/spooler.h"

namespace plat::spool {

class PrinterObject : public KernelObject {
public:
    explicit PrinterObject(wire::Connection connection) : connection_(std::move(connection)) {}
    // One request at a time on the handle's connection.
    std::optional<std::string> Call(const wire::Writer& request, std::string_view tail = {}) {
        std::lock_guard lock(mutex_);
        auto answer = connection_.Call(request, tail);
        if (!answer && GetLastError() == static_cast<DWORD>(ERROR_PRINT_CANCELLED)) cancelled_ = true;
        return answer;
    }
    // Known without asking the service: from the last answers and the job's
    // shared cancel word.
    bool Cancelled() {
        std::lock_guard lock(flagMutex_);
        return cancelled_ || flag_.Cancelled();
    }
    // The handle's document is the job (0: none); maps its cancel word.
    void SetJob(DWORD jobId) {
        std::lock_guard lock(flagMutex_);
        if (jobId == jobId_) return;
        jobId_ = jobId;
        cancelled_ = false;
        flag_ = jobId != 0 ? JobFlag::Map(jobId) : JobFlag();
    }

private:
    std::mutex mutex_;
    wire::Connection connection_;
    std::mutex flagMutex_;
    std::atomic<bool> cancelled_{false};
    DWORD jobId_ = 0;
    JobFlag flag_;
};

// The handle's printer object; null with ERROR_INVALID_HANDLE.
std::shared_ptr<PrinterObject> PrinterOf(HANDLE h);

}  // namespace plat::spool
