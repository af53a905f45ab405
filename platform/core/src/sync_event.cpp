// Events of one process. Waiters queue in arrival order; setting or pulsing
// hands the wake-up to the waiters queued at that moment, so a pulse never
// reaches a thread that starts waiting after it.
#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <string>

#include "core/kernel_object.h"
#include "win/sync.h"
#include "win/testing/sync.h"

namespace plat {

namespace {

class EventObject : public KernelObject {
public:
    EventObject(bool manualReset, bool signalled, std::string name)
        : manual_(manualReset), signalled_(signalled), name_(std::move(name)) {}
    ~EventObject() override;

    DWORD Wait(DWORD timeoutMs) override {
        std::unique_lock lock(mutex_);
        if (signalled_) {
            if (!manual_) signalled_ = false;
            return kWaitObject0;
        }
        if (timeoutMs == 0) return kWaitTimeout;
        Waiter self;
        auto place = waiters_.insert(waiters_.end(), &self);
        auto released = [&self] { return self.released; };
        if (timeoutMs == INFINITE) {
            wake_.wait(lock, released);
        } else if (!wake_.wait_for(lock, std::chrono::milliseconds(timeoutMs), released)) {
            waiters_.erase(place);
            return kWaitTimeout;
        }
        return kWaitObject0;
    }

    void Set() {
        std::lock_guard lock(mutex_);
        if (manual_) {
            signalled_ = true;
            ReleaseAll();
        } else if (!waiters_.empty()) {
            ReleaseFirst();  // the released waiter takes the signal
        } else {
            signalled_ = true;
        }
    }

    void Reset() {
        std::lock_guard lock(mutex_);
        signalled_ = false;
    }

    void Pulse() {
        std::lock_guard lock(mutex_);
        if (manual_)
            ReleaseAll();
        else if (!waiters_.empty())
            ReleaseFirst();
        signalled_ = false;
    }

    std::size_t Waiters() {
        std::lock_guard lock(mutex_);
        return waiters_.size();
    }

private:
    struct Waiter {
        bool released = false;
    };

    // Both run under mutex_; a released waiter leaves the queue here.
    void ReleaseAll() {
        for (Waiter* w : waiters_) w->released = true;
        waiters_.clear();
        wake_.notify_all();
    }
    void ReleaseFirst() {
        waiters_.front()->released = true;
        waiters_.pop_front();
        wake_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::list<Waiter*> waiters_;
    const bool manual_;
    bool signalled_;
    const std::string name_;
};

// Named events of this process.
struct EventNames {
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<EventObject>> events;
};

EventNames& Names() {
    static EventNames* names = new EventNames;  // outlives static destructors of other modules
    return *names;
}

EventObject::~EventObject() {
    if (name_.empty()) return;
    auto& n = Names();
    std::lock_guard lock(n.mutex);
    auto it = n.events.find(name_);
    if (it != n.events.end() && it->second.expired()) n.events.erase(it);
}

std::shared_ptr<EventObject> LookupEvent(HANDLE handle) {
    auto event = LookupHandleAs<EventObject>(handle);
    if (!event) SetLastError(ERROR_INVALID_HANDLE);
    return event;
}

}  // namespace

namespace test {

std::size_t EventWaiters(HANDLE event) {
    auto object = LookupHandleAs<EventObject>(event);
    return object ? object->Waiters() : 0;
}

}  // namespace test

}  // namespace plat

extern "C" {

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
    using plat::EventObject;
    if (name == nullptr || *name == '\0') {
        HANDLE h = plat::InsertHandle(std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE, ""));
        SetLastError(ERROR_SUCCESS);
        return h;
    }
    auto& n = plat::Names();
    std::shared_ptr<EventObject> event;
    bool existed = false;
    {
        std::lock_guard lock(n.mutex);
        auto& slot = n.events[name];
        event = slot.lock();
        existed = event != nullptr;
        if (!existed) {
            event = std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE, name);
            slot = event;
        }
    }
    HANDLE h = plat::InsertHandle(std::move(event));
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

BOOL WINAPI SetEvent(HANDLE event) {
    auto object = plat::LookupEvent(event);
    if (!object) return FALSE;
    object->Set();
    return TRUE;
}

BOOL WINAPI ResetEvent(HANDLE event) {
    auto object = plat::LookupEvent(event);
    if (!object) return FALSE;
    object->Reset();
    return TRUE;
}

BOOL WINAPI PulseEvent(HANDLE event) {
    auto object = plat::LookupEvent(event);
    if (!object) return FALSE;
    object->Pulse();
    return TRUE;
}

}
