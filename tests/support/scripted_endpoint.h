// A device endpoint of a test's own: a SOCK_SEQPACKET socket that takes the
// host's request packets ('W' data, 'R' u32 most, 'C' u32 code, u32 most,
// input) one connection at a time and sends back what the test's answering
// logic returns for each. The helpers below build and read the packets.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace mfptest {

class ScriptedEndpoint {
public:
    using Bytes = std::vector<std::uint8_t>;
    // The answer to one request packet; nothing closes the connection.
    using Answer = std::function<std::optional<Bytes>(const Bytes& request)>;

    // Listens on `path` (its folder is made) until destroyed. `connected`, if
    // given, runs at each new connection before its first request.
    ScriptedEndpoint(const std::filesystem::path& path, Answer answer, std::function<void()> connected = {});
    ~ScriptedEndpoint();
    ScriptedEndpoint(const ScriptedEndpoint&) = delete;
    ScriptedEndpoint& operator=(const ScriptedEndpoint&) = delete;

private:
    void Run();
    void Serve(int fd);

    Answer answer_;
    std::function<void()> connected_;
    std::string path_;
    int listener_ = -1;
    std::mutex mutex_;
    int connection_ = -1;
    std::thread thread_;
};

// <root>/dev/<name>, the place of the endpoint called name.
std::filesystem::path DevicePath(const std::string& name);

// A little-endian u32, as the packets carry it.
ScriptedEndpoint::Bytes Le32(std::uint32_t v);
std::uint32_t Le32At(const ScriptedEndpoint::Bytes& b, std::size_t at);

// Answers: a write that took n bytes (status 0), and a status byte followed
// by data.
ScriptedEndpoint::Bytes Accepted(std::uint32_t n);
ScriptedEndpoint::Bytes WithStatus(std::uint8_t status, const ScriptedEndpoint::Bytes& data = {});

}  // namespace mfptest
