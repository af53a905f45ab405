// A timer of a form: fires its handler on the UI thread every Interval()
// milliseconds while enabled.
#pragma once

#include <functional>
#include <memory>
#include "win/export.h"

PLAT_API_BEGIN

class QTimer;

namespace plat::forms {

class Timer {
public:
    // Disabled, interval 1000 ms. Create and use it on the UI thread.
    Timer();
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Changing the interval or enabling the timer starts a new full interval.
    // An interval of 0 never fires.
    void SetInterval(unsigned ms);
    unsigned Interval() const;
    void SetEnabled(bool enabled);
    bool Enabled() const;
    void SetHandler(std::function<void()> onTimer);
    // Runs the handler now, as a tick would (for tests and for "tick at once").
    void Fire();

private:
    void Restart();

    std::unique_ptr<QTimer> timer_;
    std::function<void()> handler_;
    unsigned interval_ = 1000;
    bool enabled_ = false;
};

}  // namespace plat::forms

PLAT_API_END
