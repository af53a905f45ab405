// Writes the operating system refuses: while one of these lives, this
// process cannot make any file longer than `bytes` (a write beyond fails
// with EFBIG, as on a disk that fills up in the middle of a write). Keep the
// scope to the one call under test: it holds for every file of the process.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <cstddef>

namespace mfptest {

class RefuseWritesAbove {
public:
    explicit RefuseWritesAbove(std::size_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~RefuseWritesAbove() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, oldHandler_);
    }
    RefuseWritesAbove(const RefuseWritesAbove&) = delete;
    RefuseWritesAbove& operator=(const RefuseWritesAbove&) = delete;

private:
    rlimit saved_{};
    sighandler_t oldHandler_ = SIG_DFL;
};

}  // namespace mfptest
