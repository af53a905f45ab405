// Two printing clients on different displays, for the tests that check that
// a program started for a job sees its own job's owner's display: what each
// client's environment holds (a value, or unset) and what a program started
// for its job must see of the display variables.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mfptest {

struct DisplayClient {
    const char* what;
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    std::map<std::string, std::string> seen;
};

inline const std::array<DisplayClient, 2>& DisplayClients() {
    static const std::array<DisplayClient, 2> clients{{
        {"a client on :77 alone",
         {{"DISPLAY", ":77"}, {"WAYLAND_DISPLAY", std::nullopt}, {"XDG_RUNTIME_DIR", std::nullopt},
          {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}},
         {{"DISPLAY", ":77"}}},
        {"a client with a whole desktop session",
         {{"DISPLAY", ":78"}, {"WAYLAND_DISPLAY", "wayland-78"}, {"XDG_RUNTIME_DIR", "/run/user/78"},
          {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/78/bus"}},
         {{"DISPLAY", ":78"}, {"WAYLAND_DISPLAY", "wayland-78"}, {"XDG_RUNTIME_DIR", "/run/user/78"},
          {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/78/bus"}}},
    }};
    return clients;
}

}  // namespace mfptest
