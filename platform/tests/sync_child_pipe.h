// A one-way byte channel between a test and the processes it forks, for
// telling a peer "I hold it now" or "go on" without sleeping.
#pragma once

#include <poll.h>
#include <unistd.h>

namespace synctest {

class Channel {
public:
    Channel() {
        if (::pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
    }
    ~Channel() {
        for (int fd : fds_)
            if (fd >= 0) ::close(fd);
    }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    void Send(char c, int count = 1) {
        for (int i = 0; i < count; ++i)
            if (::write(fds_[1], &c, 1) != 1) return;
    }
    // The next byte, or -1 on time-out or when every writer is gone.
    int Receive(int timeoutMs = 20000) {
        pollfd p{fds_[0], POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1) return -1;
        char c = 0;
        return ::read(fds_[0], &c, 1) == 1 ? static_cast<unsigned char>(c) : -1;
    }

private:
    int fds_[2];
};

}  // namespace synctest
