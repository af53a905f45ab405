// A scripted printer endpoint for the spooler's tests: a SOCK_SEQPACKET
// socket at $PLATFORM_ROOT/dev/<name> that answers each write as its script
// says (take some bytes, take none, fail, or drop the connection and refuse
// new ones a while) and keeps every byte it took, in order.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace spooltest {

struct Step {
    enum Kind { Take, Zero, Fail, Vanish } kind = Take;
    std::uint32_t most = 0xFFFFFFFFu;  // Take: at most this many bytes
    int times = 1;
};

class ScriptedPort {
public:
    ScriptedPort(const std::filesystem::path& root, const std::string& name, std::deque<Step> script = {})
        : path_(root / "dev" / name), script_(std::move(script)) {
        std::filesystem::create_directories(path_.parent_path());
        Listen();
        thread_ = std::thread([this] { Run(); });
    }
    ~ScriptedPort() {
        stop_ = true;
        thread_.join();
        if (listen_ >= 0) ::close(listen_);
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    // Changes the default answer once the script is used up: take at most `most`.
    void TakeAtMost(std::uint32_t most) { steady_ = most; }
    std::string Received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    int Writes() const { return writes_; }

private:
    void Listen() {
        listen_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
        std::error_code ec;
        std::filesystem::remove(path_, ec);
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_, 8) != 0) {
            ::close(listen_);
            listen_ = -1;
        }
    }
    void Run() {
        int client = -1;
        while (!stop_) {
            pollfd p[2] = {{listen_, POLLIN, 0}, {client, POLLIN, 0}};
            if (::poll(p, 2, 20) <= 0) continue;
            if (listen_ >= 0 && (p[0].revents & POLLIN) != 0) {
                if (client >= 0) ::close(client);
                client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                continue;
            }
            if (client < 0 || p[1].revents == 0) continue;
            std::string packet(256 * 1024, '\0');
            ssize_t n = ::recv(client, packet.data(), packet.size(), 0);
            if (n <= 0) {
                ::close(client);
                client = -1;
                continue;
            }
            packet.resize(static_cast<size_t>(n));
            std::string answer(1, '\0');
            if (packet[0] == 'W') {
                ++writes_;
                Step step{Step::Take, steady_.load()};
                if (!script_.empty()) {
                    step = script_.front();
                    if (--script_.front().times <= 0) script_.pop_front();
                }
                if (step.kind == Step::Vanish) {
                    // Unplugged: the connection ends and nobody answers for a while.
                    ::close(client);
                    client = -1;
                    ::close(listen_);
                    listen_ = -1;
                    std::error_code ec;
                    std::filesystem::remove(path_, ec);
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    Listen();
                    continue;
                }
                std::uint32_t took = 0;
                if (step.kind == Step::Fail) {
                    answer[0] = 1;
                } else if (step.kind == Step::Take) {
                    took = std::min<std::uint32_t>(step.most, static_cast<std::uint32_t>(packet.size() - 1));
                    std::lock_guard lock(mutex_);
                    received_.append(packet, 1, took);
                }
                for (int i = 0; i < 4; ++i) answer.push_back(static_cast<char>((took >> (8 * i)) & 0xFF));
            }
            ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
        }
        if (client >= 0) ::close(client);
    }

    std::filesystem::path path_;
    std::deque<Step> script_;  // used by the port's thread only
    std::atomic<std::uint32_t> steady_{0xFFFFFFFFu};
    std::atomic<bool> stop_{false};
    std::atomic<int> writes_{0};
    std::mutex mutex_;
    std::string received_;
    int listen_ = -1;
    std::thread thread_;
};

}  // namespace spooltest
