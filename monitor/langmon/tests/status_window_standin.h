// A window with the status monitor's class and title in the test's own
// process, keeping the lParam of every WM_LM2SM_STATUS the language monitor
// posts to it (a post returns once the window has taken it); a test may
// look at the world at each post (the exchange file as the status monitor
// would read it).
#pragma once

#include <gtest/gtest.h>

#include <functional>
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
                                              wParam == statuslink::kFromLanguageMonitor) {
                                              posts_.push_back(lParam);
                                              if (onPost_) onPost_(lParam);
                                          }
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
    // Runs on the window's thread at each status post, before the post returns.
    void OnPost(std::function<void(LPARAM)> look) {
        std::lock_guard lock(mutex_);
        onPost_ = std::move(look);
    }
    int Closes() {
        std::lock_guard lock(mutex_);
        return closes_;
    }

private:
    std::mutex mutex_;
    std::vector<LPARAM> posts_;
    std::function<void(LPARAM)> onPost_;
    int closes_ = 0;
    plat::WindowHost host_;
};

}  // namespace langmontest
