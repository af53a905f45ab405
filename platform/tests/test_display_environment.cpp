// The display a started program gets: this process's outside a display
// scope; inside one, the scope's display variables and none of this
// process's, per thread, the innermost scope holding.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "processes/display_environment.h"
#include "scoped_environment.h"

namespace {

using plat::process::ChildEnvironment;
using plat::process::DisplayEnvironment;
using plat::process::DisplayScope;

// The child's environment by name.
std::map<std::string, std::string> Child() {
    std::map<std::string, std::string> vars;
    for (const std::string& e : ChildEnvironment()) {
        // Splits at the first '=', so a value may hold more of them: "A=b=c" gives A and "b=c". An
        // entry without one becomes a name with an empty value. If a name came twice, emplace
        // would keep the first.
        const auto eq = e.find('=');
        vars.emplace(e.substr(0, eq), eq == std::string::npos ? "" : e.substr(eq + 1));
    }
    return vars;
}

// The display variables of the child's environment.
std::map<std::string, std::string> ChildDisplay() {
    // Filters by the platform's own idea of a display variable, so one that slips through shows up
    // here even if no test names it.
    std::map<std::string, std::string> display;
    for (const auto& [name, value] : Child())
        if (plat::process::IsDisplayVariable(name)) display.emplace(name, value);
    return display;
}

using Map = std::map<std::string, std::string>;

// Pins the display variables, so the expected maps hold on whatever desktop or build machine runs
// the tests. MFP_OTHER is the control: it is no display variable and must reach the child whatever
// happens to the display.
class DisplayEnvironmentTest : public ::testing::Test {
protected:
    // This process: on display :1 with a runtime folder, no Wayland, no bus.
    mfptest::ScopedEnvironment env_{{{"DISPLAY", ":1"},
                                     {"XDG_RUNTIME_DIR", "/run/own"},
                                     {"WAYLAND_DISPLAY", std::nullopt},
                                     {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                                     {"MFP_OTHER", "kept"}}};
};

TEST_F(DisplayEnvironmentTest, OutsideAScopeAChildGetsThisProcesssEnvironment) {
    EXPECT_EQ(ChildDisplay(), (Map{{"DISPLAY", ":1"}, {"XDG_RUNTIME_DIR", "/run/own"}}));
    // Variables that are unset are missing from the list, not present with an empty value.
    EXPECT_EQ(plat::process::OwnDisplayEnvironment(),
              (DisplayEnvironment{{"DISPLAY", ":1"}, {"XDG_RUNTIME_DIR", "/run/own"}}));
    EXPECT_EQ(Child().at("MFP_OTHER"), "kept");
}

TEST_F(DisplayEnvironmentTest, AScopeReplacesEveryDisplayVariableAndNothingElse) {
    // display is what the scope is given, seen what the child must then have. An empty scope
    // differs from no scope: the first case expects no display at all, not :1. In the last case
    // the length 4 keeps the NUL inside the string; an environment entry ends at its first NUL, so
    // the value could only arrive cut to ":5", and the variable is dropped instead.
    struct Case {
        const char* what;
        DisplayEnvironment display;
        Map seen;
    } cases[] = {
        {"no display at all: this process's are unset", {}, {}},
        {"another display, no runtime folder", {{"DISPLAY", ":77"}}, {{"DISPLAY", ":77"}}},
        {"all four",
         {{"DISPLAY", ":2"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_RUNTIME_DIR", "/run/user/7"},
          {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/7/bus"}},
         {{"DISPLAY", ":2"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_RUNTIME_DIR", "/run/user/7"},
          {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/7/bus"}}},
        {"an empty value is a value", {{"DISPLAY", ""}}, {{"DISPLAY", ""}}},
        {"a value with '=' in it", {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/b,guid=1"}},
         {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/b,guid=1"}}},
        {"the first of a name holds", {{"DISPLAY", ":3"}, {"DISPLAY", ":4"}}, {{"DISPLAY", ":3"}}},
        {"a value with a NUL is left out", {{"DISPLAY", std::string(":5\0x", 4)}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The block ends the scope before the check after it, which shows that leaving a scope
            // brings back :1 and /run/own, even after a case that unset them.
            const DisplayScope scope(c.display);
            EXPECT_EQ(ChildDisplay(), c.seen);
            EXPECT_EQ(Child().at("MFP_OTHER"), "kept");
        }
        EXPECT_EQ(ChildDisplay(), (Map{{"DISPLAY", ":1"}, {"XDG_RUNTIME_DIR", "/run/own"}}));
    }
}

// Only display variables travel with a scope: whatever else a request
// carries never reaches the child.
TEST_F(DisplayEnvironmentTest, AScopeSetsNoOtherVariable) {
    // DISPLAY is in the list to show that the scope as a whole still works: the other two names
    // are passed over one by one, and MFP_OTHER keeps this process's value.
    const DisplayScope scope(DisplayEnvironment{{"LD_PRELOAD", "/tmp/evil.so"}, {"MFP_OTHER", "changed"}, {"DISPLAY", ":9"}});
    const auto child = Child();
    EXPECT_EQ(child.count("LD_PRELOAD"), 0u);
    EXPECT_EQ(child.at("MFP_OTHER"), "kept");
    EXPECT_EQ(ChildDisplay(), (Map{{"DISPLAY", ":9"}}));
}

TEST_F(DisplayEnvironmentTest, ScopesNestAndBelongToTheirThread) {
    const DisplayScope outer(DisplayEnvironment{{"DISPLAY", ":10"}});
    {
        // The inner scope replaces the outer one and is not merged with it, so DISPLAY :10 is gone
        // while it lasts.
        const DisplayScope inner(DisplayEnvironment{{"WAYLAND_DISPLAY", "wayland-1"}});
        EXPECT_EQ(ChildDisplay(), (Map{{"WAYLAND_DISPLAY", "wayland-1"}}));
        Map other;
        // A new thread starts outside any scope, though its creator is inside two, so it sees this
        // process's :1. The join comes before other is read, so the two threads never touch it at
        // once.
        std::thread([&] { other = ChildDisplay(); }).join();
        EXPECT_EQ(other, (Map{{"DISPLAY", ":1"}, {"XDG_RUNTIME_DIR", "/run/own"}}));
    }
    EXPECT_EQ(ChildDisplay(), (Map{{"DISPLAY", ":10"}}));
}

TEST_F(DisplayEnvironmentTest, AServiceDropsItsOwnDisplay) {
    // No scope is involved here: the process gives up its own display, so a child started outside
    // any scope gets none either.
    plat::process::DropOwnDisplay();
    EXPECT_EQ(ChildDisplay(), Map{});
    EXPECT_TRUE(plat::process::OwnDisplayEnvironment().empty());
    EXPECT_EQ(Child().at("MFP_OTHER"), "kept");
}

}  // namespace
