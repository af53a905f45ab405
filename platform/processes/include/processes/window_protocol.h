// Internal: the wire format between a window's owner and the processes that
// find, show and post to it, and the socket names under Root()/run.
//
// One connection carries one request packet and one answer packet
// (SOCK_SEQPACKET, integers little-endian):
//   query  'Q'                              -> status, flags, u32 n, class, u32 n, title
//   post   'P', u32 message, u64 wParam, i64 lParam -> status
//   show   'S', i32 command                 -> status, flags before the command
//   front  'F'                              -> status
// status 0 is success; flags bit 0 visible, bit 1 minimised.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::window_wire {

inline constexpr std::uint8_t kQuery = 'Q';
inline constexpr std::uint8_t kPost = 'P';
inline constexpr std::uint8_t kShow = 'S';
inline constexpr std::uint8_t kForeground = 'F';
inline constexpr std::uint8_t kFlagVisible = 1;
inline constexpr std::uint8_t kFlagIconic = 2;
// Longest class or title carried; longer ones are refused at creation.
inline constexpr std::size_t kMaxName = 1024;
inline constexpr std::size_t kMaxPacket = 2 * kMaxName + 64;

struct WindowId {
    long pid = 0;
    std::uint32_t serial = 0;
};

// HWND values carry the owner's pid and its window serial, so a window is
// reached from its handle alone in any process.
HWND ToHandle(WindowId id);
std::optional<WindowId> FromHandle(HWND window);
// "win-<pid>-<serial>"; the parser refuses every other name.
std::string SocketName(WindowId id);
std::optional<WindowId> ParseSocketName(std::string_view name);
std::filesystem::path RunFolder();
std::filesystem::path SocketPath(WindowId id);

// Windows published in the run folder, in (pid, serial) order; no liveness check.
std::vector<WindowId> ListWindows();

// Little-endian packing.
void PutU32(std::string& out, std::uint32_t v);
void PutU64(std::string& out, std::uint64_t v);
bool GetU32(std::string_view& in, std::uint32_t& v);
bool GetU64(std::string_view& in, std::uint64_t& v);
void PutText(std::string& out, std::string_view text);
bool GetText(std::string_view& in, std::string& text);

// Connects to a window, sends one request and returns the answer. On
// failure sets the last error: ERROR_INVALID_WINDOW_HANDLE for a window that
// is gone (its stale socket is removed when its process has ended),
// ERROR_TIMEOUT when the owner does not answer, ERROR_ACCESS_DENIED when the
// socket belongs to another user.
std::optional<std::string> Exchange(WindowId id, std::string_view request);

struct QueryAnswer {
    std::string className;
    std::string title;
    bool visible = false;
    bool iconic = false;
};
std::optional<QueryAnswer> Query(WindowId id);
// The answer to a query; nothing (ERROR_INVALID_WINDOW_HANDLE) for a failed
// or broken one.
std::optional<QueryAnswer> ParseQueryAnswer(std::string_view answer);

}  // namespace plat::window_wire

PLAT_API_END
