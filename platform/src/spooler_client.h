// Internal (client side): a printer handle, which is one connection to the
// spooler service.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "kernel_object.h"
#include "spooler_wire.h"
#include "win/error.h"
#include "win/spooler.h"

namespace plat::spool {

class PrinterObject : public KernelObject {
public:
    explicit PrinterObject(wire::Connection connection) : connection_(std::move(connection)) {}
    // One request at a time on the handle's connection.
    std::optional<std::string> Call(const wire::Writer& request) {
        std::lock_guard lock(mutex_);
        auto answer = connection_.Call(request);
        if (!answer && GetLastError() == static_cast<DWORD>(ERROR_PRINT_CANCELLED)) cancelled_ = true;
        return answer;
    }
    // Known from the last answers, without asking the service.
    bool Cancelled() const { return cancelled_; }
    void SetDocument(bool open) {
        if (open) cancelled_ = false;
    }

private:
    std::mutex mutex_;
    wire::Connection connection_;
    std::atomic<bool> cancelled_{false};
};

// The handle's printer object; null with ERROR_INVALID_HANDLE.
std::shared_ptr<PrinterObject> PrinterOf(HANDLE h);

}  // namespace plat::spool
