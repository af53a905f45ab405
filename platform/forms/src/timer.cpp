/*
 * A QTimer that runs only while it is enabled and has a nonzero interval. Both setters store their
 * value and leave the decision to Restart, so they can be called in either order.
 */
#include "forms/timer.h"

#include <QTimer>

namespace plat::forms {

Timer::Timer() : timer_(std::make_unique<QTimer>()) {
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { Fire(); });
}

Timer::~Timer() = default;

void Timer::SetInterval(unsigned ms) {
    interval_ = ms;
    Restart();
}

unsigned Timer::Interval() const { return interval_; }

void Timer::SetEnabled(bool enabled) {
    enabled_ = enabled;
    Restart();
}

bool Timer::Enabled() const { return enabled_; }

void Timer::SetHandler(std::function<void()> onTimer) { handler_ = std::move(onTimer); }

void Timer::Fire() {
    // A copy: the handler may replace itself or disable the timer.
    auto handler = handler_;
    if (handler) handler();
}

void Timer::Restart() {
    // Starting a running timer begins a full interval anew. An interval of 0 means stopped,
    // whereas QTimer would fire continuously.
    if (enabled_ && interval_ > 0)
        timer_->start(static_cast<int>(std::min<unsigned>(interval_, 0x7FFFFFFF)));
    else
        timer_->stop();
}

}  // namespace plat::forms
