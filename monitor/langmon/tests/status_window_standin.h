// A window with the status monitor's class and title in the test's own
// process, keeping the lParam of every WM_LM2SM_STATUS the language monitor
// posts to it (a post returns once the window has taken it).
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "status_link.h"
#include "win/window.h"

namespace langmontest {

class StatusWindowStandIn {
public:
    StatusWindowStandIn()
        : host_(statuslink::kWindowClass, statuslink::kWindowTitle,
                plat::WindowCallbacks{[this](UINT message, WPARAM wParam, LPARAM lParam) {
                                          std::lock_guard lock(mutex_);
                                          if (message == statuslink::WM_LM2SM_STATUS &&
                                              wParam == statuslink::kFromLanguageMonitor)
                                              posts_.push_back(lParam);
                                          else if (message == statuslink::WM_LM2SM_CLOSE)
                                              ++closes_;
                                      },
                                      nullptr}) {
        EXPECT_TRUE(host_.Valid());
    }
    std::vector<LPARAM> Take() {
        std::lock_guard lock(mutex_);
        return std::exchange(posts_, {});
    }
    int Closes() {
        std::lock_guard lock(mutex_);
        return closes_;
    }

private:
    std::mutex mutex_;
    std::vector<LPARAM> posts_;
    int closes_ = 0;
    plat::WindowHost host_;
};

}  // namespace langmontest
